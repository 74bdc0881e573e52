#pragma once

// Pieces both crash-safety tests use: how many timed kills to run and a
// digest of every record, to compare a file's content before and after.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtGlobal>

#include "store/connection.h"

namespace vaspen::test {

// VASPEN_CRASH_TRIALS when set to a positive number, else `fallback`.
inline int timed_trials(int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VASPEN_CRASH_TRIALS", &ok);
    return ok && value > 0 ? value : fallback;
}

// Every row of the metadata and both record tables, in order, with its
// storage class and content.
inline QByteArray content_digest(Connection& connection) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* query :
         {"SELECT * FROM app_metadata ORDER BY key", "SELECT * FROM vaspen ORDER BY vp_ID",
          "SELECT * FROM notes_events ORDER BY ne_ID"}) {
        for (const Row& row : connection.query(QString::fromLatin1(query))) {
            for (const Value& value : row.values()) {
                hash.addData(QByteArray::number(static_cast<int>(value.storage().index())));
                hash.addData(value.text().toUtf8());
                hash.addData("\x1f");
            }
            hash.addData("\x1e");
        }
    }
    return hash.result();
}

}  // namespace vaspen::test
