#pragma once

// Where the program keeps its state: the application name, the
// data directory, the place of the icon and the help texts, and the active
// database file chosen once at start from the pointer file.
//
// The paths are not computed by static initialisers: `main` calls
// load_app_paths() once and hands the resulting AppPaths value down. Nothing
// here holds mutable global state, and loading creates nothing on disk.

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

namespace vaspen {

// "Vaspen": window title, welcome tab, message-box titles.
inline constexpr char APP_NAME[] = "Vaspen";
// The environment variable that overrides the data directory.
inline constexpr char DATA_DIR_ENV[] = "VASPEN_DATA_DIR";
// The database used when the pointer names no other.
inline constexpr char DEFAULT_DATABASE_FILENAME[] = "vaspen.db";
// The pointer file's name inside the data directory.
inline constexpr char ACTIVE_DATABASE_POINTER_FILENAME[] = "active_database.txt";
// The icon file's name beside the executable.
inline constexpr char APP_ICON_FILENAME[] = "Vaspen.ico";
// The record of a rename of the active database file that is under way,
// inside the data directory beside the pointer file.
inline constexpr char PENDING_RENAME_FILENAME[] = "pending_rename.txt";
// The single-instance lock file's name inside the data directory.
inline constexpr char INSTANCE_LOCK_FILENAME[] = ".vaspen-instance.lock";
// The lock's settings: no staleness by age, one attempt of at most 100 ms.
inline constexpr int INSTANCE_LOCK_STALE_TIME_MS = 0;
inline constexpr int INSTANCE_LOCK_TIMEOUT_MS = 100;

// The paths fixed at start; none of them changes while the program runs (a
// later rename changes the pointer file and the Database's own path, never
// DATABASE_PATH).
struct AppPaths {
    // The executable's directory, resolved (absolute, links followed).
    std::filesystem::path SOURCE_DIRECTORY;
    // SOURCE_DIRECTORY joined with "Vaspen.ico".
    std::filesystem::path APP_ICON_PATH;
    // get_data_directory(), computed once.
    std::filesystem::path DATA_DIRECTORY;
    // DATA_DIRECTORY joined with "active_database.txt".
    std::filesystem::path ACTIVE_DATABASE_POINTER;
    // get_active_database_path(DATA_DIRECTORY), computed once.
    std::filesystem::path DATABASE_PATH;
};

// The callback shape with which a rename hands on the database's new path.
using RememberPath = std::function<void(const std::filesystem::path&)>;

// Computes every path for this process: the executable's directory, the data
// directory from the environment and the active database from the pointer
// file. Raises what get_data_directory and platform::executable_directory
// raise (for example InvalidValueError for a "~" that cannot be expanded).
AppPaths load_app_paths();

// Builds the paths from a given executable directory and data directory
// (taken as they are) and reads the pointer file there. Used by
// load_app_paths and by tests.
AppPaths make_app_paths(const std::filesystem::path& source_directory,
                        const std::filesystem::path& data_directory);

// The data directory:
// 1. VASPEN_DATA_DIR when set and not empty, with a leading "~" expanded and
//    resolved (absolute, links followed; need not exist);
// 2. otherwise platform::local_app_data() joined with "vaspen", not resolved
//    (LOCALAPPDATA when set, even empty; on Windows else the home folder's
//    AppData\Local; on Linux else $XDG_DATA_HOME or ~/.local/share).
// Raises InvalidValueError for a "~" that cannot be expanded and RuntimeError
// when the home folder is needed and unknown.
std::filesystem::path get_data_directory();

// The active database file in `data_directory`: the name held by the pointer
// file there when it is acceptable, else "vaspen.db". Never raises for a
// missing, unreadable, undecodable or unacceptable pointer; the named file
// need not exist.
std::filesystem::path get_active_database_path(const std::filesystem::path& data_directory);

// True when the trimmed pointer text names a bare file (no "/" or "\"
// separator, no drive such as "C:") whose extension is ".db" in any letter
// case; ".db" alone has no extension.
bool is_acceptable_pointer_name(const QString& name);

// Makes the pointer file in `data_directory` name the file of `path`:
// `path` gets a leading "~" expanded and is resolved; it must lie directly in
// the resolved data directory (compared as the platform compares paths) and
// its extension, in lower case, must be ".db". Then the data directory is
// created; "vaspen.db" (exact letter case) deletes the pointer (a missing one
// is no error); any other name is written with the platform's line end, as
// UTF-8, into the temporary sibling ".active_database.txt.<32 hex>.tmp" which
// is renamed over the pointer atomically. The temporary file never remains.
// Raises InvalidValueError "The active database must remain in the
// application data directory." or "The active database filename must end in
// .db." before anything is written, and the file-system kinds of creating,
// writing, renaming or deleting (the old pointer then stays as it was).
void remember_active_database(const std::filesystem::path& data_directory,
                              const std::filesystem::path& path);

// remember_active_database bound to `paths.DATA_DIRECTORY`, for use as the
// remember_path callback of a rename.
RememberPath remember_active_database_callback(const AppPaths& paths);

// A rename of the database file `from` to `to` (in the same folder) that
// has begun and whose pointer is not yet written.
struct PendingRename {
    std::filesystem::path from;
    std::filesystem::path to;
};

// Records durably, in the folder of `from`, that the database file is about
// to move from `from` to `to`: their two bare file names, one per line, as
// UTF-8, written into the temporary sibling ".pending_rename.txt.<32 hex>.tmp",
// flushed to disk and renamed over "pending_rename.txt" in one atomic step.
// Raises the file-system kinds; the temporary file never remains.
void record_pending_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The rename recorded in `folder`, as full paths there; nothing when there
// is no record, or it cannot be read or does not hold two acceptable
// database file names (see is_acceptable_pointer_name).
std::optional<PendingRename> read_pending_rename(const std::filesystem::path& folder);

// Removes the record in `folder`; a missing one is no error. Raises the
// file-system kinds.
void clear_pending_rename(const std::filesystem::path& folder);

// True for the hidden temporary names that the pointer file and the pending
// rename record are written under (".active_database.txt.<32 hex>.tmp",
// ".pending_rename.txt.<32 hex>.tmp").
bool is_temporary_pointer_name(const QString& name);

// DATA_DIRECTORY joined with ".vaspen-instance.lock".
std::filesystem::path instance_lock_path(const std::filesystem::path& data_directory);

}  // namespace vaspen
