// The one-time migration of a legacy plaintext file into the encrypted
// format, and the copy of a legacy file's content into a new encrypted file
// that the migration, the legacy restore and set-password share.
#include <sqlite3.h>

#include "schema.h"
#include "sqlite_helper.h"
#include "store/repeated_statement.h"
#include "store/working_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString UPSERT_METADATA = QStringLiteral(
    "INSERT INTO app_metadata (key, value) VALUES (?, ?)\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value");

const QString SELECT_KEYS_AND_VALUES = QStringLiteral(
    "SELECT vp_ID, vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3,\n"
    "       vp_key, vp_value, vp_notes, vp_created, vp_updated, vp_status\n"
    "FROM vaspen ORDER BY vp_ID");
const QString INSERT_KEYS_AND_VALUES = QStringLiteral(
    "INSERT INTO vaspen (vp_ID, vp_mainCategory, vp_subCategory1, vp_subCategory2,\n"
    "    vp_subCategory3, vp_key, vp_value, vp_notes, vp_created, vp_updated, vp_status)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

const QString HAS_NOTES_EVENTS = QStringLiteral(
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'notes_events' COLLATE NOCASE");
const QString SELECT_NOTES_EVENTS = QStringLiteral(
    "SELECT ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline,\n"
    "       ne_status\n"
    "FROM notes_events ORDER BY ne_ID");
// A note stored without an entry date gets the column's default, as an
// omitted date does.
const QString INSERT_NOTES_EVENTS = QStringLiteral(
    "INSERT INTO notes_events (ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory,\n"
    "    ne_eventNote, ne_deadline, ne_status)\n"
    "VALUES (?, COALESCE(?, CURRENT_TIMESTAMP), ?, ?, ?, ?, ?)");

// Metadata that belongs to the legacy file alone: its password configuration
// and its schema version (the new file records its own).
bool stays_behind(const Value& key) {
    const QString name = key.text();
    if (name == QStringLiteral("schema_version")) return true;
    for (const auto security_key : SECURITY_METADATA_KEYS)
        if (name == security_key) return true;
    return false;
}

void copy_metadata(LegacyConnection& source, SqlCipherConnection& target) {
    for (const auto& row : source.query(QStringLiteral("SELECT key, value FROM app_metadata"))) {
        if (stays_behind(row[0])) continue;
        target.execute(UPSERT_METADATA, {row[0], row[1]});
    }
}

// Every column but the three texts keeps its storage class (an all-digit
// time stays an integer, a null stays null).
void copy_keys_and_values(LegacyConnection& source, SqlCipherConnection& target,
                          const Database::DecryptValue& decrypt_value) {
    RepeatedStatement insert(target, INSERT_KEYS_AND_VALUES);
    for (const auto& row : source.query(SELECT_KEYS_AND_VALUES)) {
        // One call at a time: key, then value, then notes.
        QString key = decrypt_value(row[5].text());
        QString value = decrypt_value(row[6].text());
        QString notes = decrypt_value(row[7].text());
        insert.execute({row[0], row[1], row[2], row[3], row[4], std::move(key), std::move(value),
                        std::move(notes), row[8], row[9], row[10]});
    }
}

// Notes and events are never enciphered; a null status is the empty one, a
// null entry date the time of the copy.
void copy_notes_and_events(LegacyConnection& source, SqlCipherConnection& target) {
    if (!source.query_one(HAS_NOTES_EVENTS)) return;
    RepeatedStatement insert(target, INSERT_NOTES_EVENTS);
    for (const auto& row : source.query(SELECT_NOTES_EVENTS)) {
        const Value status = row[6].is_null() ? Value(QString()) : row[6];
        insert.execute({row[0], row[1], row[2], row[3], row[4], row[5], status});
    }
}

// The plain safety copy, checked before anything is converted and named
// only once it is whole.
void make_safety_copy(LegacyConnection& legacy, const fs::path& copy_path) {
    store::build_then_name(copy_path, [&](const fs::path& path) {
        LegacyConnection copy(path, OpenMode::create);
        store::copy_pages(legacy, copy);
        const auto first = copy.query_one(QStringLiteral("PRAGMA integrity_check"));
        if (!first || !(*first)[0].is_text() || (*first)[0].text() != QStringLiteral("ok"))
            throw LegacySqliteDatabaseError(
                QStringLiteral("The migration safety backup failed its integrity check."));
        copy.commit();
        copy.close();
    });
}

}  // namespace

fs::path Database::migrate_legacy_active(const QString& password,
                                         const DecryptValue& decrypt_value) {
    _kept_beside.clear();
    if (!is_legacy_plaintext())
        throw InvalidValueError(QStringLiteral("The active database is not a legacy database."));
    const fs::path safety_copy = _legacy_safety_copy_path();
    const store::TemporaryFileGuard temporary(_temporary_path(QStringLiteral("migration")));
    {
        // Closed by its destructor when a step fails.
        LegacyConnection legacy = _open_legacy(_path);
        _validate_legacy_connection(legacy);
        make_safety_copy(legacy, safety_copy);
        _reach_step(Step::legacy_copied);
        _build_encrypted_from_legacy(legacy, temporary.path(), password, decrypt_value);
        legacy.close();
    }
    _reach_step(Step::legacy_built);
    _replace_active_file(temporary.path(), true);
    _unlock(_password_bytes(password));
    return safety_copy;
}

void Database::_build_encrypted_from_legacy(LegacyConnection& source, const fs::path& destination,
                                            const QString& password,
                                            const DecryptValue& decrypt_value,
                                            const std::optional<QString>& display_name) {
    // Closing without a commit (its destructor, on any failure) rolls the copy back.
    SqlCipherConnection target = _open_encrypted(destination, password, OpenMode::create);
    target.execute_script(SCHEMA);
    target.execute(QStringLiteral("BEGIN"));
    copy_metadata(source, target);
    copy_keys_and_values(source, target, decrypt_value);
    copy_notes_and_events(source, target);
    if (display_name)
        _write_database_name(target, *display_name);
    else
        _ensure_database_name(target);
    // The cipher check reads the file itself, which holds an open transaction's
    // pages only in part (and zeros in between) once they spill from the cache:
    // the copy is validated as committed, and is dropped with its temporary
    // name when that fails.
    target.commit();
    store::end_in_write_ahead_log_mode(target);
    _validate_connection(target);
    target.close();
}

}  // namespace vaspen
