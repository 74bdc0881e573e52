// Restore of an encrypted backup over the active database, after a safety
// backup of what the active file holds.
#include "common/path_text.h"
#include "platform/platform.h"
#include "schema.h"
#include "sqlite_helper.h"
#include "store/working_files.h"
#include "store/write_ahead_log.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString RESTORE_INCOMPLETE = QStringLiteral(
    "The backup is now the active database, but the restore did not complete. The database is "
    "locked. Unlock it using the restored database password.");

// A backup opened to be read as it stands, so that nothing beside it is
// written, played, merged or made, on a read-only medium too: the file alone
// where no log with pages lies beside it (a journal is never read), else a
// private copy of the file and its log, beside the active database under a
// temporary name that goes with the reader.
class BackupReader {
public:
    BackupReader(const fs::path& backup, const QString& password, const fs::path& private_copy) {
        if (!store::log_holds_frames(backup)) {
            _connection.emplace(Database::_open_encrypted(backup, password, OpenMode::file_alone));
            return;
        }
        _copy.emplace(private_copy);
        platform::copy_file_to_disk(backup, private_copy);
        platform::copy_file_to_disk(store::log_path(backup), store::log_path(private_copy));
        try {
            _connection.emplace(Database::_open_encrypted(private_copy, password));
        } catch (const UnreadLogError& error) {
            throw UnreadLogError(store::log_failure_message(backup), error.result_code(),
                                 std::current_exception());
        }
    }
    SqlCipherConnection& connection() { return *_connection; }
    void close() { _connection->close(); }

private:
    // Declared first, so that it goes after the connection.
    std::optional<store::TemporaryFileGuard> _copy;
    std::optional<SqlCipherConnection> _connection;
};

// Opening with the password and validating prove the backup before anything
// is written; a log beside it is read, never merged into it.
void check_backup(const fs::path& backup, const QString& password, const fs::path& private_copy) {
    BackupReader reader(backup, password, private_copy);
    Database::_checked_as_proven([&] {
        Database::_check_through_log(reader.connection(), backup,
                                     Database::_password_bytes(password));
        Database::_validate_connection(reader.connection());
    });
    reader.close();
}

// The backup's pages under its own password, brought to the current schema,
// in write-ahead-log mode.
void build_restored_copy(const fs::path& backup, const fs::path& copy_path, const QString& password,
                         const fs::path& private_copy) {
    BackupReader source(backup, password, private_copy);
    SqlCipherConnection copy = Database::_open_encrypted(copy_path, password, OpenMode::create);
    store::copy_pages(source.connection(), copy);
    Database::_reach_step(Database::Step::restore_copied);
    Database::_upgrade_schema(copy);
    copy.execute_script(SCHEMA);
    copy.commit();
    store::end_in_write_ahead_log_mode(copy);
    Database::_validate_connection(copy);
    copy.close();
    source.close();
}

// Whether the backup still passes the check it passed before the restore:
// a backup replaced since fails it, one that is unchanged does not.
bool still_passes(const Database::CheckBackup& check_backup, const fs::path& backup) {
    try {
        check_backup(backup);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// "<stem>_pre_restore_<yyyy-MM-dd_HHmmss>.db" beside the active file.
fs::path pre_restore_name(const fs::path& active, const QDateTime& now) {
    const QString name = store::file_stem(active) + QStringLiteral("_pre_restore_") +
                         format_file_timestamp(now) + QStringLiteral(".db");
    return active.parent_path() / platform::to_path(name);
}

}  // namespace

fs::path Database::_validate_restore_source(const fs::path& source) const {
    const fs::path backup_path = platform::resolve_path(platform::expand_user(source));
    std::error_code error;
    if (!fs::is_regular_file(backup_path, error))
        throw FileNotFoundError(QStringLiteral("The selected backup does not exist: ") +
                                path_text(backup_path));
    const fs::path active = platform::resolve_path(_path);
    if (platform::paths_equal(backup_path, active) || platform::same_file(backup_path, active))
        throw InvalidValueError(
            QStringLiteral("The active database cannot be restored over itself."));
    return backup_path;
}

std::optional<SafetyBackup> Database::_create_pre_restore_backup(UnverifiedCopy unverified_copy) {
    if (!is_configured()) {
        // A legacy file without its password keys still holds records.
        if (!is_legacy_plaintext()) return std::nullopt;
        const fs::path copy = _available_path(pre_restore_name(_path, _clock()));
        store::copy_legacy_database(_path, copy);
        return SafetyBackup{platform::resolve_path(copy)};
    }
    if (is_unlocked()) {
        // A session on a file found damaged may still hold every page in
        // memory: a backup from it, verified, keeps what the session holds.
        try {
            return SafetyBackup{backup(_available_path(pre_restore_name(_path, _clock())))};
        } catch (const Error&) {
            if (!_damage) throw;
        }
    } else if (!_damage && unverified_copy == UnverifiedCopy::refused) {
        throw DatabaseLockedError(
            QStringLiteral("Unlock the current database before restoring a backup."));
    }
    // No password opens a damaged file, and a backup can still take its place.
    return _keep_unverified_copy();
}

SafetyBackup Database::_keep_unverified_copy() {
    // While unlocked, the session's own pages in its log belong in the copy;
    // a file that no longer takes them keeps the log as it is, copied too.
    _checkpoint_where_the_file_takes_it();
    // The log under a name of its own: beside the copy as its log, one that
    // no password proved could keep the copy from being restored.
    const store::KeptAsItIs kept = store::keep_as_it_is(_path, pre_restore_name(_path, _clock()),
                                                        store::log_holds_frames(_path));
    return SafetyBackup{kept.file, true, kept.log};
}

std::optional<SafetyBackup> Database::restore_encrypted(const fs::path& source,
                                                        const QString& source_password,
                                                        UnverifiedCopy unverified_copy) {
    return restore_checked_backup(check_restore_backup(source, source_password), source_password,
                                  unverified_copy);
}

fs::path Database::check_restore_backup(const fs::path& source,
                                        const QString& source_password) const {
    const fs::path backup_path = _validate_restore_source(source);
    check_backup(backup_path, source_password, _temporary_path(QStringLiteral("copy")));
    return backup_path;
}

std::optional<SafetyBackup> Database::restore_checked_backup(const fs::path& backup_path,
                                                             const QString& source_password,
                                                             UnverifiedCopy unverified_copy) {
    _kept_beside.clear();
    const std::optional<SafetyBackup> safety_backup = _create_pre_restore_backup(unverified_copy);
    _restore_after_safety_backup(safety_backup, [&] {
        // The backup may have gone while the safety backup was made.
        _validate_restore_source(backup_path);
        const store::TemporaryFileGuard temporary(_temporary_path(QStringLiteral("restore")));
        _read_checked_backup(
            backup_path,
            [&](const fs::path& backup) {
                check_backup(backup, source_password, _temporary_path(QStringLiteral("copy")));
            },
            [&] {
                build_restored_copy(backup_path, temporary.path(), source_password,
                                    _temporary_path(QStringLiteral("copy")));
            });
        _reach_step(Step::restore_built);
        _replace_active_file(temporary.path(), safety_backup.has_value());
    });
    _unlock_restored(source_password, safety_backup);
    return safety_backup;
}

void Database::_restore_after_safety_backup(const std::optional<SafetyBackup>& safety_backup,
                                            const std::function<void()>& steps) {
    try {
        steps();
    } catch (const Error& error) {
        if (!safety_backup) throw;
        throw RestoreFailedError(error.message(), safety_backup, std::current_exception());
    } catch (const std::exception& error) {
        if (!safety_backup) throw;
        throw RestoreFailedError(QString::fromUtf8(error.what()), safety_backup,
                                 std::current_exception());
    }
}

void Database::_read_checked_backup(const fs::path& backup_path, const CheckBackup& check_backup,
                                    const std::function<void()>& read) {
    try {
        read();
    } catch (const Error& error) {
        // Our own sentences say what failed; the library's words name no file.
        const bool library_failure = dynamic_cast<const SqlCipherError*>(&error) != nullptr ||
                                     dynamic_cast<const LegacySqliteError*>(&error) != nullptr;
        if (!library_failure || still_passes(check_backup, backup_path)) throw;
        throw FileSystemError(
            QStringLiteral("The selected backup could not be read: ") + path_text(backup_path),
            std::current_exception());
    }
}

void Database::_unlock_restored(const QString& source_password,
                                const std::optional<SafetyBackup>& safety_backup) {
    try {
        _reach_step(Step::restore_placed);
        lock();
        _unlock(_password_bytes(source_password));
    } catch (...) {
        // The previous password no longer opens the active file: the caller
        // must not report that nothing was restored.
        const std::exception_ptr cause = std::current_exception();
        try {
            lock();
        } catch (...) {
            // The password is wiped either way; the first failure is the one to report.
        }
        throw RestoreIncompleteError(RESTORE_INCOMPLETE, safety_backup, cause);
    }
}

}  // namespace vaspen
