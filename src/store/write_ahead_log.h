#pragma once

// The write-ahead log beside a database file, looked at as bytes: what the
// store must know of it before any connection may read it into the file.

#include <QString>
#include <filesystem>

namespace vaspen::store {

// "<database>-wal".
std::filesystem::path log_path(const std::filesystem::path& database);

// "<database>-shm": the index SQLite makes of the log for the connections
// that share it.
std::filesystem::path index_path(const std::filesystem::path& database);

// Whether a log file lies beside `database`, whatever it holds.
bool log_exists(const std::filesystem::path& database);

// Whether the index of a log lies beside `database`.
bool index_exists(const std::filesystem::path& database);

// Whether a log beside `database` holds more than its header: pages that a
// connection reads in place of the file's own.
bool log_holds_frames(const std::filesystem::path& database);

// False when the log beside `database` holds a first page of another file:
// SQLCipher keeps a file's salt, in the clear, in the first 16 bytes of its
// first page, in the log as in the file. True where there is no log, where it
// holds no first page, and where it cannot be read.
bool log_belongs_to(const std::filesystem::path& database);

// SQLite reads a log up to the first frame of its current part whose
// checksum fails, and takes the rest for the last write torn by a crash.
// With every commit synced before the next transaction begins, a whole
// commit after that point means the log was damaged there instead: true in
// that case; false where the log reads whole, only its last transaction is
// torn, or it is no log SQLite would read at all.
bool log_damaged_before_a_commit(const std::filesystem::path& database);

// What the user is told of a log beside `database` whose pages its password
// does not read while the file's own do.
QString log_failure_message(const std::filesystem::path& database);

}  // namespace vaspen::store
