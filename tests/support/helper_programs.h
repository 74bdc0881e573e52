#pragma once

#include <QString>

namespace vaspen::test {

// How long a test waits for a helper program to start, to answer or to end.
// Each does so within a second or two; the wait only keeps a hung one from
// blocking the run, so it leaves room for the slowest, busiest machine.
inline constexpr int HELPER_WAIT_MS = 10 * 60 * 1000;

// Full path of one of the helper programs built from tests/support/bin.
inline QString helper_program(const QString& name) {
    return QStringLiteral(VASPEN_TEST_BIN_DIR "/") + name;
}

}  // namespace vaspen::test
