#pragma once

// Drives the crash_child helper program: one file operation of the store in
// another process, killed with SIGKILL at a named step or after a delay.

#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <vector>

namespace vaspen::test {

// A step the operation reached, and when (from the operation's start).
struct ReachedStep {
    QString name;
    std::chrono::microseconds at{};
};

// What the child reported before it ended.
struct ChildOutcome {
    bool killed = false;                  // ended by a signal
    bool completed = false;               // the operation returned
    std::vector<ReachedStep> steps;       // in order
    std::chrono::microseconds elapsed{};  // how long a completed operation took
    QString failure;                      // an error, a usage problem or a hang; empty when none

    bool reached(const QString& step) const;
    // The last step reached, or "(none)".
    QString last_step() const;
};

// Runs `operation` on `database` and `other` (its second file, such as a
// backup's destination), killed as `kill` says ("none", "step:NAME",
// "step:NAME+MICROSECONDS" or "after:MICROSECONDS"); `secrets` go to the
// child's standard input, one per line.
ChildOutcome run_crash_child(const QString& operation, const std::filesystem::path& database,
                             const std::filesystem::path& other, const QString& kill,
                             const QStringList& secrets);

}  // namespace vaspen::test
