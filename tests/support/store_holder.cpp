/*
 * Starts the store_holder helper with the database path and a mode word, sends the password on its
 * standard input and waits for a "ready" line before counting the file as held. release closes
 * that input so the helper can finish, and kills it if it does not end in time.
 */
#include "support/store_holder.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/helper_programs.h"

namespace vaspen::test {

StoreHolder::StoreHolder(const std::filesystem::path& database, const QString& password,
                         Mode mode) {
    process_.setProgram(helper_program(QStringLiteral("store_holder")));
    const QString mode_word = mode == Mode::read    ? QStringLiteral("read")
                              : mode == Mode::write ? QStringLiteral("write")
                                                    : QStringLiteral("commit");
    process_.setArguments({platform::to_qstring(database), mode_word});
    process_.start();
    if (!process_.waitForStarted(HELPER_WAIT_MS)) {
        ADD_FAILURE() << "store_holder did not start: " << process_.errorString().toStdString();
        return;
    }
    process_.write(password.toUtf8() + '\n');
    QByteArray answer;
    // Reads until a whole line has arrived or a wait times out, since the answer may come in
    // several pieces.
    while (!answer.contains('\n') && process_.waitForReadyRead(HELPER_WAIT_MS))
        answer += process_.readAll();
    holding_ = answer.trimmed() == "ready";
    if (!holding_) ADD_FAILURE() << "store_holder: " << answer.toStdString();
}

StoreHolder::~StoreHolder() { release(); }

void StoreHolder::release() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(HELPER_WAIT_MS)) {
        process_.kill();
        process_.waitForFinished(HELPER_WAIT_MS);
    }
    holding_ = false;
}

}  // namespace vaspen::test
