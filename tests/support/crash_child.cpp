/*
 * Runs the crash_child helper as its own process with the operation, the two paths and the kill
 * plan as arguments, hands it the secrets on standard input, waits for it, and reads its standard
 * output into a ChildOutcome. The report lines "step NAME MICROS", "done MICROS" and "failed: ..."
 * fill in the steps, completed and elapsed, and failure; an end by a signal counts as killed.
 */
#include "support/crash_child.h"

#include <QProcess>
#include <algorithm>

#include "platform/platform.h"
#include "support/helper_programs.h"

namespace vaspen::test {
namespace {

void read_report(const QByteArray& output, ChildOutcome& outcome) {
    // Each line is matched on its prefix alone, and any other line, including the empty piece
    // after the final line feed, is skipped. For example, "step open 120" adds {"open", 120 µs}.
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QStringLiteral("step ")))
            outcome.steps.push_back(
                {line.section(u' ', 1, 1),
                 std::chrono::microseconds(line.section(u' ', 2, 2).toLongLong())});
        else if (line.startsWith(QStringLiteral("done "))) {
            outcome.completed = true;
            outcome.elapsed = std::chrono::microseconds(line.mid(5).toLongLong());
        } else if (line.startsWith(QStringLiteral("failed: ")))
            outcome.failure = line;
    }
}

}  // namespace

bool ChildOutcome::reached(const QString& step) const {
    return std::any_of(steps.begin(), steps.end(),
                       [&](const ReachedStep& reached) { return reached.name == step; });
}

QString ChildOutcome::last_step() const {
    return steps.empty() ? QStringLiteral("(none)") : steps.back().name;
}

ChildOutcome run_crash_child(const QString& operation, const std::filesystem::path& database,
                             const std::filesystem::path& other, const QString& kill,
                             const QStringList& secrets) {
    ChildOutcome outcome;
    QProcess process;
    process.setProgram(helper_program(QStringLiteral("crash_child")));
    process.setArguments(
        {operation, platform::to_qstring(database), platform::to_qstring(other), kill});
    process.start();
    if (!process.waitForStarted(HELPER_WAIT_MS)) {
        outcome.failure = QStringLiteral("did not start: ") + process.errorString();
        return outcome;
    }
    // Each secret ends with a line feed because the child reads a line at a time. Closing the
    // channel afterwards gives the child end of input.
    for (const QString& secret : secrets) process.write(secret.toUtf8() + '\n');
    process.closeWriteChannel();
    // A hung child is killed and then reaped, but what it printed before that is still read below.
    if (!process.waitForFinished(HELPER_WAIT_MS)) {
        process.kill();
        process.waitForFinished(HELPER_WAIT_MS);
        outcome.failure = QStringLiteral("hung");
    }
    read_report(process.readAllStandardOutput(), outcome);
    // CrashExit covers a SIGKILL the child sent itself and also the kill above after a hang.
    outcome.killed = process.exitStatus() == QProcess::CrashExit;
    // A nonzero exit code is reported only when nothing else is recorded and the child was not
    // killed, so an earlier "hung" or start failure is kept.
    if (outcome.failure.isEmpty() && !outcome.killed && process.exitCode() != 0)
        outcome.failure = QStringLiteral("exit status %1: %2")
                              .arg(process.exitCode())
                              .arg(QString::fromUtf8(process.readAllStandardError()));
    return outcome;
}

}  // namespace vaspen::test
