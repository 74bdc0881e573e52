// Restore of a legacy plaintext backup: its content is converted into a new
// encrypted file that takes the active file's place. The backup is only read.
#include "sqlite_helper.h"
#include "store/working_files.h"

namespace vaspen {

std::optional<SafetyBackup> Database::restore_legacy(const std::filesystem::path& source,
                                                     const QString& source_password,
                                                     const DecryptValue& decrypt_value,
                                                     const CheckBackup& check_backup,
                                                     UnverifiedCopy unverified_copy) {
    _kept_beside.clear();
    const std::filesystem::path backup_path = _validate_restore_source(source);
    const std::optional<SafetyBackup> safety_backup = _create_pre_restore_backup(unverified_copy);
    _restore_after_safety_backup(safety_backup, [&] {
        // The backup may have gone while the safety backup was made.
        _validate_restore_source(backup_path);
        const store::TemporaryFileGuard temporary(
            _temporary_path(QStringLiteral("legacy_restore")));
        _read_checked_backup(backup_path, check_backup, [&] {
            // Closed by its destructor when a step fails.
            LegacyConnection legacy = _open_legacy(backup_path);
            _validate_legacy_connection(legacy);
            _build_encrypted_from_legacy(legacy, temporary.path(), source_password, decrypt_value);
            legacy.close();
        });
        _replace_active_file(temporary.path(), safety_backup.has_value());
    });
    _unlock_restored(source_password, safety_backup);
    return safety_backup;
}

}  // namespace vaspen
