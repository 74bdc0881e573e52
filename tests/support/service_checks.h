#pragma once

// Checks the record services' tests share.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "security_service.h"
#include "support/unlocked_store.h"

namespace vaspen::test {

// Expects create_entry and update_entry of record 1 both to refuse `values`
// with an error of kind E carrying `message`.
template <typename E, typename Service, typename Values>
void expect_writes_refused(Service& service, const Values& values, const char* message) {
    const QString expected = QString::fromUtf8(message);
    try {
        service.create_entry(values);
        ADD_FAILURE() << message;
    } catch (const E& error) {
        EXPECT_EQ(error.message(), expected);
    }
    try {
        service.update_entry(1, values);
        ADD_FAILURE() << message;
    } catch (const E& error) {
        EXPECT_EQ(error.message(), expected);
    }
}

// Named calls of a service, each of which needs the unlocked store.
using NamedOperations = std::vector<std::pair<const char*, std::function<void()>>>;

// Locks `store` and expects every operation to refuse with the locked
// message, then, once the file is gone, with the not-configured one.
inline void expect_refused_until_unlocked(UnlockedStore& store, const NamedOperations& operations) {
    const QString locked = QStringLiteral("Unlock the encryption password before accessing data.");
    const QString unset = QStringLiteral("Set an encryption password before storing data.");
    store.lock();
    for (const auto& expected : {locked, unset}) {
        if (expected == unset) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(store.path.string())));
        }
        for (const auto& [name, operation] : operations) {
            try {
                operation();
                ADD_FAILURE() << name;
            } catch (const SecurityLockedError& error) {
                EXPECT_EQ(error.message(), expected) << name;
            }
        }
    }
}

}  // namespace vaspen::test
