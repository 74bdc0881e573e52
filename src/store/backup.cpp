// Backup of the unlocked store to a file of the user's choice, and reset.
#include <sqlite3.h>

#include <system_error>

#include "common/path_text.h"
#include "platform/platform.h"
#include "sqlite_helper.h"
#include "store/working_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

// "backup" and "backup.txt" become "backup.db"; "backup.DB" stays.
fs::path with_database_suffix(fs::path path) {
    if (path.filename().empty() && path.has_relative_path()) path = path.parent_path();
    if (store::file_suffix(path).toLower() == QStringLiteral(".db")) return path;
    return path.parent_path() / platform::to_path(store::file_stem(path) + QStringLiteral(".db"));
}

}  // namespace

void store::copy_pages(Connection& source, Connection& copy) {
    sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!backup) copy.raise(sqlite3_extended_errcode(copy.handle()));
    sqlite3_backup_step(backup, -1);
    const int result = sqlite3_backup_finish(backup);
    if (result != SQLITE_OK) copy.raise(result);
}

fs::path Database::backup_target(const fs::path& destination) {
    return platform::resolve_path(with_database_suffix(platform::expand_user(destination)));
}

fs::path Database::backup(const fs::path& destination) {
    _require_password();
    const fs::path target = backup_target(destination);
    const fs::path active = platform::resolve_path(_path);
    if (platform::paths_equal(target, active) || platform::same_file(target, active))
        throw InvalidValueError(
            QStringLiteral("The backup destination cannot replace the active database."));
    // Known before the copy: the finished file could never take a folder's place.
    std::error_code error;
    if (fs::is_directory(target, error))
        throw InvalidValueError(QStringLiteral("The backup destination is a folder: ") +
                                path_text(target));
    store::create_folder(target.parent_path());
    // Outside the data folder no start-up clears what a killed backup left.
    store::remove_stale_backup_temporaries(target);

    const store::TemporaryFileGuard temporary(
        store::temporary_sibling(target, QStringLiteral("backup")));
    {
        SqlCipherConnection& source = _session_connection();
        // Keyed with the held password itself: no other copy of it is made.
        SqlCipherConnection copy = _open_encrypted(temporary.path(), *_password, OpenMode::create);
        store::copy_pages(source, copy);
        _reach_step(Step::backup_copied);
        _validate_connection(copy);
        copy.commit();
        copy.close();
    }
    _reach_step(Step::backup_built);
    // A log left beside the destination belongs to the file being replaced.
    _remove_sidecar_files(target);
    platform::replace_file(temporary.path(), target);
    return target;
}

void Database::reset() {
    if (is_unlocked()) _checkpoint_active_database();
    lock();
    _reach_step(Step::resetting);
    _remove_sidecar_files(_path);
    std::error_code error;
    fs::remove(_path, error);
    if (error) throw_filesystem_error(error, _path);
    _last_backup_cache.reset();
    _damage.reset();
}

}  // namespace vaspen
