// Display name and last-backup metadata.
#include "common/text.h"
#include "sqlite_helper.h"

namespace vaspen {
namespace {

// Yields at most one row; a missing key gives no row, which callers treat as absent.
const QString READ_METADATA = QStringLiteral("SELECT value FROM app_metadata WHERE key = ?");
const QString UPSERT_METADATA = QStringLiteral(
    "INSERT INTO app_metadata (key, value) VALUES (?, ?)\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value");

// The trimmed stored name when it is not blank.
std::optional<QString> usable_name(const std::optional<Row>& row) {
    if (!row) return std::nullopt;
    QString name = text::trim((*row)[0].text());
    // A stored value of blanks alone, such as "  ", trims to empty and counts as no name.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace

QString Database::display_name() {
    if (is_unlocked()) {
        try {
            // Only a usable name replaces the cache; a blank or missing stored name keeps the
            // previous one.
            if (auto name = usable_name(fetch_one(READ_METADATA, {DATABASE_NAME_METADATA_KEY})))
                _display_name_cache = std::move(*name);
        } catch (const SqlCipherError&) {
            // The copy stays as it was.
        }
    } else if (is_legacy_plaintext()) {
        // Without an unlocked session only a legacy plaintext file is read; any other locked file
        // returns the cached name.
        _load_legacy_caches();
    }
    return _display_name_cache;
}

std::optional<QString> Database::last_backup_at() {
    if (is_unlocked()) {
        try {
            const auto row = fetch_one(READ_METADATA, {LAST_BACKUP_METADATA_KEY});
            // Unlike the name, a missing backup key clears the cache, while a blank stored value
            // stays as an empty string.
            _last_backup_cache =
                row ? std::optional<QString>(text::trim((*row)[0].text())) : std::nullopt;
        } catch (const SqlCipherError&) {
            // The copy stays as it was.
        }
    } else if (is_legacy_plaintext()) {
        _load_legacy_caches();
    }
    return _last_backup_cache;
}

QString Database::record_successful_backup(std::optional<QDateTime> completed_at) {
    // Computed once, so the stored value, the cache and the result agree.
    const QString stamp = format_local_timestamp(completed_at ? *completed_at : _clock());
    connect([&](SqlCipherConnection& connection) {
        _reach_step(Step::recording_time);
        connection.execute(UPSERT_METADATA, {LAST_BACKUP_METADATA_KEY, stamp});
    });
    // If connect throws, this is skipped and the cache keeps its old value.
    _last_backup_cache = stamp;
    return stamp;
}

void Database::_refresh_caches(Connection& connection) {
    if (auto name = usable_name(connection.query_one(READ_METADATA, {DATABASE_NAME_METADATA_KEY})))
        _display_name_cache = std::move(*name);
    const auto backup = connection.query_one(READ_METADATA, {LAST_BACKUP_METADATA_KEY});
    _last_backup_cache =
        backup ? std::optional<QString>(text::trim((*backup)[0].text())) : std::nullopt;
}

void Database::_load_legacy_caches() {
    // Open or read failures are swallowed, so both caches keep their earlier values.
    try {
        LegacyConnection connection = _open_legacy(_path);
        _refresh_caches(connection);
    } catch (const FileSystemError&) {
    } catch (const LegacySqliteError&) {
    }
}

void Database::_ensure_database_name(Connection& connection) {
    if (!usable_name(connection.query_one(READ_METADATA, {DATABASE_NAME_METADATA_KEY})))
        _write_database_name(connection, _default_display_name(_path));
}

void Database::_write_database_name(Connection& connection, const QString& display_name) {
    connection.execute(UPSERT_METADATA, {DATABASE_NAME_METADATA_KEY, display_name});
}

}  // namespace vaspen
