#pragma once

#include <QString>

namespace vaspen::test {

// Full path of one of the helper programs built from tests/support/bin.
inline QString helper_program(const QString& name) {
    return QStringLiteral(VASPEN_TEST_BIN_DIR "/") + name;
}

}  // namespace vaspen::test
