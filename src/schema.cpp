/*
 * Builds the SQL scripts that create the current schema and upgrade schema-5 and schema-6 files,
 * and parses stored version texts as decimal integers of any size. The creation script guards
 * every table and trigger with IF NOT EXISTS and ends by upserting the version row. Each upgrade
 * script rebuilds notes_events inside one BEGIN IMMEDIATE … COMMIT, copying its rows and
 * recreating its triggers. Database::_upgrade_schema reads the stored version, runs a script only
 * for exactly 5 or 6, and rolls back an open transaction before rethrowing a failure. The scripts
 * are built once when the program starts.
 */
#include "schema.h"

#include <QStringList>

#include "common/text.h"
#include "sqlite_helper.h"
#include "store/connection.h"

namespace vaspen {
namespace {

// Must stay above SCHEMA and the upgrade scripts, because namespace-scope constants in one file
// are initialized in order and version_upsert reads it.
const QString VERSION_TEXT = QString::number(SCHEMA_VERSION);

// The argument is either "IF NOT EXISTS " with its trailing space, or empty; empty makes the
// CREATE fail if a notes_events table still exists.
QString notes_events_table(const QString& if_not_exists) {
    return QStringLiteral(
               "CREATE TABLE %1notes_events (\n"
               "    ne_ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
               "    ne_entryDate DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
               "    ne_mainCategory TEXT,\n"
               "    ne_subCategory TEXT,\n"
               "    ne_eventNote TEXT,\n"
               "    ne_deadline DATE,\n"
               "    ne_status TEXT NOT NULL DEFAULT '' CHECK (ne_status IN ('', 'Not Complete', "
               "'In Progress', 'Complete', 'Cancelled'))\n"
               ");\n")
        .arg(if_not_exists);
}

// Each column is trimmed with NULL counted as '', and the tests are joined with OR, so any one
// blank column aborts. For columns {a, b} the WHEN reads "TRIM(COALESCE(NEW.a, '')) = '' OR
// TRIM(COALESCE(NEW.b, '')) = ''". The message goes inside single quotes unescaped, so it must
// contain no apostrophe.
QString required_fields_trigger(const QString& if_not_exists, const QString& name,
                                const QString& event, const QString& table,
                                const QStringList& columns, const QString& message) {
    QStringList tests;
    for (const auto& column : columns)
        tests << QStringLiteral("TRIM(COALESCE(NEW.%1, '')) = ''").arg(column);
    return QStringLiteral(
               "CREATE TRIGGER %1%2\n"
               "BEFORE %3 ON %4\n"
               "WHEN %5\n"
               "BEGIN\n"
               "    SELECT RAISE(ABORT, '%6');\n"
               "END;\n")
        .arg(if_not_exists, name, event, table, tests.join(QStringLiteral("\n  OR ")), message);
}

const QStringList VASPEN_REQUIRED = {QStringLiteral("vp_mainCategory"),
                                     QStringLiteral("vp_subCategory1"), QStringLiteral("vp_key"),
                                     QStringLiteral("vp_value")};
const QStringList NOTES_REQUIRED = {QStringLiteral("ne_mainCategory"),
                                    QStringLiteral("ne_eventNote")};
const QString VASPEN_MESSAGE =
    QStringLiteral("Entity, Main Category, Key, and Value are required.");
const QString NOTES_MESSAGE = QStringLiteral("Main Category and Event / Note are required.");

QString notes_insert_trigger(const QString& if_not_exists) {
    return required_fields_trigger(
        if_not_exists, QStringLiteral("notes_events_required_fields_insert"),
        QStringLiteral("INSERT"), QStringLiteral("notes_events"), NOTES_REQUIRED, NOTES_MESSAGE);
}

QString notes_update_trigger(const QString& if_not_exists) {
    return required_fields_trigger(
        if_not_exists, QStringLiteral("notes_events_required_fields_update"),
        QStringLiteral("UPDATE"), QStringLiteral("notes_events"), NOTES_REQUIRED, NOTES_MESSAGE);
}

// The creation script and both upgrade scripts end with this, so a file handled by any of them
// reads back as SCHEMA_VERSION.
QString version_upsert() {
    return QStringLiteral(
               "INSERT INTO app_metadata (key, value) VALUES ('schema_version', '%1')\n"
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value;\n")
        .arg(VERSION_TEXT);
}

// Running it on an existing file leaves present tables and triggers as they are and only adds what
// is missing.
QString build_schema() {
    const QString ine = QStringLiteral("IF NOT EXISTS ");
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS app_metadata (\n"
               "    key TEXT PRIMARY KEY,\n"
               "    value TEXT NOT NULL\n"
               ");\n"
               "CREATE TABLE IF NOT EXISTS vaspen (\n"
               "    vp_ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
               "    vp_mainCategory TEXT,\n"
               "    vp_subCategory1 TEXT,\n"
               "    vp_subCategory2 TEXT,\n"
               "    vp_subCategory3 TEXT,\n"
               "    vp_key TEXT,\n"
               "    vp_value TEXT,\n"
               "    vp_notes TEXT,\n"
               "    vp_created DATETIME,\n"
               "    vp_updated DATETIME,\n"
               "    vp_status CHAR\n"
               ");\n") +
           notes_events_table(ine) +
           required_fields_trigger(ine, QStringLiteral("vaspen_required_fields_insert"),
                                   QStringLiteral("INSERT"), QStringLiteral("vaspen"),
                                   VASPEN_REQUIRED, VASPEN_MESSAGE) +
           notes_insert_trigger(ine) + notes_update_trigger(ine) +
           required_fields_trigger(ine, QStringLiteral("vaspen_required_fields_update"),
                                   QStringLiteral("UPDATE"), QStringLiteral("vaspen"),
                                   VASPEN_REQUIRED, VASPEN_MESSAGE) +
           version_upsert();
}

// IDs are copied as they stand. A NULL status becomes '' so the row passes the new NOT NULL column
// and its CHECK.
QString build_v5_upgrade() {
    return QStringLiteral(
               "BEGIN IMMEDIATE;\n"
               "DROP TRIGGER IF EXISTS notes_events_required_fields_insert;\n"
               "DROP TRIGGER IF EXISTS notes_events_required_fields_update;\n"
               "ALTER TABLE notes_events RENAME TO notes_events_schema_v5;\n") +
           notes_events_table(QString()) +
           QStringLiteral(
               "INSERT INTO notes_events (ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, "
               "ne_eventNote, ne_deadline, ne_status)\n"
               "SELECT ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, "
               "ne_deadline, COALESCE(ne_status, '')\n"
               "FROM notes_events_schema_v5;\n"
               "DROP TABLE notes_events_schema_v5;\n") +
           notes_insert_trigger(QString()) + notes_update_trigger(QString()) + version_upsert() +
           QStringLiteral("COMMIT;\n");
}

// replace changes every occurrence of the temporary name: the RENAME, the SELECT … FROM and the
// DROP.
QString build_v6_upgrade() {
    QString script = build_v5_upgrade();
    script.replace(QStringLiteral("notes_events_schema_v5"),
                   QStringLiteral("notes_events_schema_v6"));
    return script;
}

bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

const QString SCHEMA = build_schema();
const QString SCHEMA_V5_TO_CURRENT = build_v5_upgrade();
const QString SCHEMA_V6_TO_CURRENT = build_v6_upgrade();

int SchemaVersion::compare(std::int64_t other) const {
    const bool other_negative = other < 0;
    // Magnitude of `other` as decimal digits (no overflow for INT64_MIN).
    const QString other_digits =
        QString::number(other_negative ? -(static_cast<unsigned long long>(other))
                                       : static_cast<unsigned long long>(other));
    // A stored "-0" has negative set but digits "0", so it counts as zero and is not negative.
    const bool self_negative = negative && digits != QStringLiteral("0");
    if (self_negative != other_negative) return self_negative ? -1 : 1;
    int magnitude = 0;
    // With no leading zeros, more digits means a larger magnitude; for equal lengths, text order
    // equals numeric order. Example: "12" against 9 gives 1 on length, and -12 against -9 gives -1
    // once the sign flips it.
    if (digits.size() != other_digits.size())
        magnitude = digits.size() < other_digits.size() ? -1 : 1;
    else
        magnitude = digits < other_digits ? -1 : (digits == other_digits ? 0 : 1);
    return self_negative ? -magnitude : magnitude;
}

QString SchemaVersion::to_string() const {
    // Drops the sign of negative zero, so "-0" is reported as "0".
    if (negative && digits != QStringLiteral("0")) return QStringLiteral("-") + digits;
    return digits;
}

std::optional<SchemaVersion> parse_schema_version(const Value& stored) {
    if (stored.is_null()) return std::nullopt;
    const QString text = text::trim(stored.text());
    qsizetype i = 0;
    SchemaVersion version;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        version.negative = text[i] == u'-';
        ++i;
    }
    // An empty text, or a sign with no digits after it, gives nothing.
    if (i == text.size()) return std::nullopt;
    // Only ASCII digits count, so other Unicode digits make the text invalid.
    for (qsizetype j = i; j < text.size(); ++j)
        if (!is_ascii_digit(text[j])) return std::nullopt;
    while (i + 1 < text.size() && text[i] == u'0') ++i;
    version.digits = text.mid(i);
    return version;
}

// Database::_upgrade_schema lives with the scripts it runs.
void Database::_upgrade_schema(Connection& connection) {
    const auto row = connection.query_one(
        QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_version'"));
    // A file with no version row, or with one that does not parse, is left unchanged, as is any
    // version other than 5 or 6.
    if (!row) return;
    const auto version = parse_schema_version((*row)[0]);
    if (!version) return;
    const QString* script = nullptr;
    if (version->compare(5) == 0) script = &SCHEMA_V5_TO_CURRENT;
    if (version->compare(6) == 0) script = &SCHEMA_V6_TO_CURRENT;
    if (!script) return;
    try {
        connection.execute_script(*script);
    } catch (...) {
        // The script can fail before its BEGIN or after its COMMIT, so a rollback is tried only
        // while a transaction is open.
        if (connection.in_transaction()) {
            try {
                connection.rollback();
            } catch (...) {
                // The script's error is the one that passes on.
            }
        }
        throw;
    }
}

}  // namespace vaspen
