#include "security_service.h"

#include "sqlite_helper.h"

namespace vaspen {

SecurityService::SecurityService(Database& database) : _database(database) {}

bool SecurityService::is_configured() const { return _database.is_configured(); }

bool SecurityService::is_unlocked() const { return _database.is_unlocked(); }

void SecurityService::require_unlocked() const {
    if (!is_configured())
        throw SecurityLockedError(
            QStringLiteral("Set an encryption password before storing data."));
    if (!is_unlocked())
        throw SecurityLockedError(
            QStringLiteral("Unlock the encryption password before accessing data."));
}

}  // namespace vaspen
