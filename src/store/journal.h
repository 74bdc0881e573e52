#pragma once

// The rollback journal beside a database file, looked at as bytes.

#include <filesystem>

namespace vaspen::store {

// "<database>-journal".
std::filesystem::path journal_path(const std::filesystem::path& database);

// Whether a journal lies beside `database` that SQLite would play into it at
// the first read of any connection, before a password is proven: a regular
// file whose first byte is not zero. The store's encrypted files are always
// in write-ahead-log mode, so no journal there is the store's own.
bool journal_is_hot(const std::filesystem::path& database);

}  // namespace vaspen::store
