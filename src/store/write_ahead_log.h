#pragma once

// The write-ahead log beside a database file, looked at as bytes: what the
// store must know of it before any connection may read it into the file.

#include <QString>
#include <filesystem>

namespace vaspen::store {

// "<database>-wal".
std::filesystem::path log_path(const std::filesystem::path& database);

// Whether a log beside `database` holds more than its header: pages that a
// connection reads in place of the file's own.
bool log_holds_frames(const std::filesystem::path& database);

// False when the log beside `database` holds a first page of another file:
// SQLCipher keeps a file's salt, in the clear, in the first 16 bytes of its
// first page, in the log as in the file. True where there is no log, where it
// holds no first page, and where it cannot be read.
bool log_belongs_to(const std::filesystem::path& database);

// SQLite makes an index of a log ("<database>-shm") for every connection
// that reads the file through it. Where none was there when it was made,
// this removes, when it goes, the index that the connections closed by then
// left behind, unless kept: an attempt that was refused, or that only read,
// leaves nothing new beside the file. Made before the connections of the
// attempt, so that it goes after them.
class IndexLeftAsFound {
public:
    explicit IndexLeftAsFound(const std::filesystem::path& database);
    ~IndexLeftAsFound();
    IndexLeftAsFound(const IndexLeftAsFound&) = delete;
    IndexLeftAsFound& operator=(const IndexLeftAsFound&) = delete;

    // A connection of the attempt stays open and uses the index.
    void keep() { _index.clear(); }

private:
    // The index to remove, or the empty path.
    std::filesystem::path _index;
};

// What the user is told of a log beside `database` whose pages its password
// does not read while the file's own do.
QString log_failure_message(const std::filesystem::path& database);

}  // namespace vaspen::store
