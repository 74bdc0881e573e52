#pragma once

// Small helpers shared by the store's file operations: file-name parts and
// the guard that removes a temporary database file and its side files.

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

namespace vaspen {
class Connection;
}

namespace vaspen::store {

// The file name without its last suffix; a suffix starts at a point that is
// neither the first nor the last character of the name.
QString file_stem(const std::filesystem::path& path);
// The last suffix with its point, or the empty text.
QString file_suffix(const std::filesystem::path& path);
// Creates `folder` with its missing parents; an existing folder is fine.
void create_folder(const std::filesystem::path& folder);

// Copies all pages of the source's main database into `copy` in one pass of
// the online backup. Both must be keyed with the same password, or neither.
void copy_pages(Connection& source, Connection& copy);

// Puts the file of `connection`, every transaction committed, in
// write-ahead-log mode, as a file that takes the active file's place must
// be: its first unlock then switches no mode there, which would make a
// journal beside the active file.
void end_in_write_ahead_log_mode(Connection& connection);

// Copies the write-ahead log of `connection` into its file and empties it.
// Raises the operational error of the connection's family ("The database is
// currently busy and cannot be replaced.") when another connection keeps the
// checkpoint from finishing.
void truncate_log(Connection& connection);

// A hidden sibling of `target`: ".", its file name, ".", 32 lower-case hex
// digits of a new random UUID, "." and `purpose`. Creates nothing.
std::filesystem::path temporary_sibling(const std::filesystem::path& target,
                                        const QString& purpose);

// True for a name that temporary_sibling gives a database file (a target
// name ending in ".db" in any letter case, and a purpose word the store uses:
// create, restore, migration, legacy_restore, backup or copy), alone or
// followed by "-journal", "-wal" or "-shm".
bool is_temporary_database_name(const QString& name);

// Removes what a backup to `target` that was killed while writing left in
// its folder: regular files named as temporary_sibling(target, "backup")
// names them, alone or followed by "-journal", "-wal" or "-shm". Nothing
// else is touched, and a file that cannot be removed is left as it is.
void remove_stale_backup_temporaries(const std::filesystem::path& target);

// Makes the new file `to` through `build`, which writes it at the path it is
// given: a hidden sibling of `to` (purpose "copy") that is renamed to `to`
// only once `build` has returned, and never over an existing file. So a file
// under `to` is always whole; the temporary file goes in every case.
void build_then_name(const std::filesystem::path& to,
                     const std::function<void(const std::filesystem::path&)>& build);

// Where keep_as_it_is put a file's bytes and its log's.
struct KeptAsItIs {
    std::filesystem::path file;
    std::optional<std::filesystem::path> log;
};

// Copies the database file `file` byte for byte under the first free name of
// `wanted` (a ".db" name) and, where `with_log`, its log under the same name
// with ".wal", where no library reads it as the copy's log. Each copy is
// written under a working name and named only once whole; the log's goes
// again when the file's fails. Returns both, resolved.
KeptAsItIs keep_as_it_is(const std::filesystem::path& file, const std::filesystem::path& wanted,
                         bool with_log);

// A plain copy of the legacy plaintext file `from` as a new file `to`, made
// through the library so that a write-ahead log left beside `from` is part
// of it, and named `to` only when complete. An existing file under `to` is
// never overwritten.
void copy_legacy_database(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a temporary database file and its "-journal", "-wal" and "-shm"
// when it goes out of scope, whether the operation that built the file
// succeeded or not.
// A file that is already gone (renamed into place) is no error; a removal
// that fails is left for the error, or the success, that ends the operation.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(std::filesystem::path path) : _path(std::move(path)) {}
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace vaspen::store
