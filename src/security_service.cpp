#include "security_service.h"

#include <sqlite3.h>

#include "common/text.h"
#include "platform/platform.h"
#include "sqlite_helper.h"
#include "store/connection.h"

namespace vaspen {
namespace {

// A file that another connection keeps busy, a full disk, an I/O or open
// failure or a read-only file says so in the library's own words, a file
// that opened with the password and then failed a check is named damaged,
// and one of a newer schema named so: none of them says anything against
// the password. A wrong key, a file that is not a database (its first page
// unreadable with the password) and a broken locking protocol still read as
// a wrong password.
bool says_nothing_about_the_password(const SqlCipherDatabaseError& error) {
    if (dynamic_cast<const DatabaseDamagedError*>(&error) ||
        dynamic_cast<const NewerSchemaError*>(&error))
        return true;
    const int code = error.result_code();
    return is_operational_result(code) && (code & 0xFF) != SQLITE_PROTOCOL;
}

}  // namespace

SecurityService::SecurityService(Database& database) : _database(database) {}

bool SecurityService::is_configured() const { return _database.is_configured(); }

bool SecurityService::is_unlocked() const { return _database.is_unlocked(); }

void SecurityService::_validate_new_password(const QString& password) {
    // Counted in place: a UCS-4 copy would leave the password in freed memory.
    if (text::code_point_length(password) < MIN_PASSWORD_LENGTH)
        throw InvalidValueError(QStringLiteral("Password must contain at least %1 characters.")
                                    .arg(MIN_PASSWORD_LENGTH));
    if (password.contains(QChar(u'\0')))
        throw InvalidValueError(QStringLiteral("The password cannot contain a null character."));
    // It has no UTF-8 form: passwords differing only there would take one key.
    if (text::has_unpaired_surrogate(password))
        throw InvalidValueError(
            QStringLiteral("The password cannot contain an unpaired surrogate character."));
}

void SecurityService::set_password(const QString& password) {
    if (is_configured())
        throw PasswordAlreadyConfiguredError(
            QStringLiteral("An encryption password has already been configured."));
    _validate_new_password(password);
    _last_migration_backup = _database.create_encrypted(password);
}

void SecurityService::unlock(const QString& password) {
    _last_migration_backup.reset();
    if (_database.is_legacy_plaintext()) {
        _unlock_legacy(password);
        return;
    }
    try {
        _database.unlock(password);
    } catch (const SqlCipherDatabaseError& error) {
        if (says_nothing_about_the_password(error)) throw;
        throw InvalidPasswordError(QStringLiteral("The password is incorrect."),
                                   std::current_exception());
    }
}

void SecurityService::change_password(const QString& current_password,
                                      const QString& new_password) {
    _validate_new_password(new_password);
    if (current_password == new_password)
        throw InvalidValueError(
            QStringLiteral("The new password must be different from the current password."));
    if (_database.is_legacy_plaintext()) unlock(current_password);
    // Failures once the re-key has begun arrive as SecurityError and pass on.
    try {
        _database.change_password(current_password, new_password);
    } catch (const SqlCipherDatabaseError& error) {
        if (says_nothing_about_the_password(error)) throw;
        throw InvalidPasswordError(QStringLiteral("The current password is incorrect."),
                                   std::current_exception());
    }
}

void SecurityService::lock() { _database.lock(); }

std::optional<SafetyBackup> SecurityService::restore_backup(const std::filesystem::path& source,
                                                            const QString& source_password,
                                                            UnverifiedCopy unverified_copy) {
    const std::filesystem::path path = platform::resolve_path(platform::expand_user(source));
    // No error of the legacy path is converted.
    if (Database::is_legacy_database(path))
        return _restore_legacy_backup(path, source_password, unverified_copy);
    std::filesystem::path backup;
    try {
        backup = _database.check_restore_backup(path, source_password);
    } catch (const SqlCipherDatabaseError& error) {
        if (says_nothing_about_the_password(error)) throw;
        throw InvalidPasswordError(
            QStringLiteral("The backup password is incorrect or the backup is invalid."),
            std::current_exception());
    }
    // The backup has opened and passed its checks: whatever fails from here
    // on (the safety backup, closing the active store, the swap) is no fault
    // of the password and passes on in its own words.
    return _database.restore_checked_backup(backup, source_password, unverified_copy);
}

void SecurityService::require_unlocked() const {
    if (!is_configured())
        throw SecurityLockedError(
            QStringLiteral("Set an encryption password before storing data."));
    if (!is_unlocked())
        throw SecurityLockedError(
            QStringLiteral("Unlock the encryption password before accessing data."));
}

}  // namespace vaspen
