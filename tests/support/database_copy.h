#pragma once

// Compares a safety copy made through the library's online backup with the
// bytes of the file it was made from.

#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>

#include "support/store_fixtures.h"

namespace vaspen::test {

// The online backup writes its own change counter, schema cookie and version
// numbers into the header; every other byte of the copy is the original's.
inline QByteArray without_header_counters(QByteArray file) {
    if (file.size() >= 100) {
        for (const auto& [offset, size] : {std::pair{24, 4}, std::pair{40, 4}, std::pair{92, 8}})
            file.replace(offset, size, QByteArray(size, '\0'));
    }
    return file;
}

inline void expect_same_database(const std::filesystem::path& copy, const QByteArray& original) {
    EXPECT_EQ(without_header_counters(read_file(copy)), without_header_counters(original));
}

}  // namespace vaspen::test
