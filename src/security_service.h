#pragma once

// The one gate between the program's flows and the store for everything that
// concerns the password and the locked or unlocked state. Every record
// service asks `require_unlocked` before it reads or changes records.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "common/errors.h"
#include "common/secret_bytes.h"
#include "legacy_format.h"

namespace vaspen {

class Database;

// The least number of characters (code points) of a new password.
inline constexpr int MIN_PASSWORD_LENGTH = 8;

class SecurityService {
public:
    explicit SecurityService(Database& database);

    bool is_configured() const;
    bool is_unlocked() const;

    // Sets the first password and leaves the store unlocked.
    void set_password(const QString& password);
    // Unlocks the store. A wrong password and a file whose first page does
    // not read with it raise InvalidPasswordError; a file that opened with the
    // password and then failed a check or a read passes on as
    // DatabaseDamagedError, one of a newer schema as NewerSchemaError; a busy
    // or locked file, a full disk, an I/O or open failure and a read-only file
    // pass on as the library's operational error (the same holds for
    // change_password and for the backup of restore_backup).
    void unlock(const QString& password);
    // Re-keys the store and leaves it unlocked under the new password.
    void change_password(const QString& current_password, const QString& new_password);
    // Locks the store; harmless when already locked.
    void lock();
    // Puts the backup `source` ("~" expanded, made absolute, links resolved)
    // in place of the active database; the store ends unlocked under
    // `source_password`. Returns the safety backup of the previous database,
    // or nothing when none was made. A wrong password or a file that is not an
    // encrypted backup raises InvalidPasswordError, a backup that opens with
    // its password and fails its checks DatabaseDamagedError (NewerSchemaError
    // for a newer schema); once the backup has passed its
    // checks, every failure passes on in its own words (after the safety
    // backup as the store's RestoreFailedError, once the backup is in place
    // as its RestoreIncompleteError), except that a backup changed since its
    // checks is named as the backup that could not be read.
    // `unverified_copy` allows a locked store's file to be kept as it is in
    // place of the verified safety backup (Database::restore_encrypted).
    std::optional<SafetyBackup> restore_backup(
        const std::filesystem::path& source, const QString& source_password,
        UnverifiedCopy unverified_copy = UnverifiedCopy::refused);
    // Returns when the store is usable, raises SecurityLockedError otherwise.
    void require_unlocked() const;

    // The safety copy made by the latest unlock that migrated a legacy file,
    // or by a set-password that replaced a legacy file; nothing otherwise.
    const std::optional<std::filesystem::path>& last_migration_backup() const {
        return _last_migration_backup;
    }

    // The password rules: InvalidValueError on the first one broken.
    static void _validate_new_password(const QString& password);

    // ---- The legacy password scheme (security_legacy.cpp) --------------------

    // The 64 bytes of key material of the legacy file at `database_path`, once
    // `password` is proven right. Raises, whatever the password: SecurityError
    // when the configuration cannot be read or is invalid,
    // PasswordNotConfiguredError when a key is missing; then
    // InvalidPasswordError for a wrong password. The caller wipes the result.
    static SecretBytes _verified_legacy_key_material(const QString& password,
                                                     const std::filesystem::path& database_path);
    // The plaintext of one stored text under `key` (the 32-byte AES key), or
    // the text unchanged when it is not enciphered.
    static QString _decrypt_legacy_value(const QString& value, std::span<const unsigned char> key);
    // HMAC-SHA256 of the verifier message under bytes 32 to 63 of `key_material`.
    static QByteArray _password_verifier(std::span<const unsigned char> key_material);
    // PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes, 64 bytes. Counts below
    // 1 or above what the derivation accepts raise InvalidValueError.
    static SecretBytes _derive_key_material(const QString& password, QByteArrayView salt,
                                            std::int64_t iterations);
    // Lenient URL-safe base64 decoding; InvalidValueError "The encrypted value
    // contains invalid encoded data." for text outside ASCII or broken groups.
    static QByteArray _decode(QStringView value);

private:
    // Verifies the legacy password of the active file and migrates it; no
    // error is converted (security_legacy.cpp).
    void _unlock_legacy(const QString& password);
    // Verifies the legacy backup's password and restores it; no error is
    // converted (security_legacy.cpp).
    std::optional<SafetyBackup> _restore_legacy_backup(const std::filesystem::path& backup,
                                                       const QString& source_password,
                                                       UnverifiedCopy unverified_copy);

    Database& _database;
    std::optional<std::filesystem::path> _last_migration_backup;
};

}  // namespace vaspen
