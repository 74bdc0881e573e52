#pragma once

// The one gate between the program's flows and the store for everything that
// concerns the password and the locked or unlocked state. Every record
// service asks `require_unlocked` before it reads or changes records.

#include <QString>
#include <filesystem>
#include <optional>

#include "common/errors.h"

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
    // Unlocks the store.
    void unlock(const QString& password);
    // Re-keys the store and leaves it unlocked under the new password.
    void change_password(const QString& current_password, const QString& new_password);
    // Locks the store; harmless when already locked.
    void lock();
    // Returns when the store is usable, raises SecurityLockedError otherwise.
    void require_unlocked() const;

    // The safety copy made by the latest unlock that migrated a legacy file,
    // or by a set-password that replaced a legacy file; nothing otherwise.
    const std::optional<std::filesystem::path>& last_migration_backup() const {
        return _last_migration_backup;
    }

    // The password rules: InvalidValueError on the first one broken.
    static void _validate_new_password(const QString& password);

private:
    Database& _database;
    std::optional<std::filesystem::path> _last_migration_backup;
};

}  // namespace vaspen
