#pragma once

// Checks the record services' tests share.

#include <gtest/gtest.h>

#include <QString>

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

}  // namespace vaspen::test
