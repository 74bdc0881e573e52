// Validation and health check: the messages as one table of
// fixtures, the error families, and check_health of an unlocked store.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "schema.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;

// An edit of a current-schema file through its connection.
using Edit = std::function<void(Connection&)>;

// The SQL pointer is captured, not copied; every caller passes a string literal, which lives for
// the whole program.
Edit script(const char* sql) {
    return [sql](Connection& c) { c.execute_script(QString::fromUtf8(sql)); };
}
// The value is bound as text exactly as given, so forms such as " 8", "+7" or "" reach the version
// check unchanged.
Edit version(const char* value) {
    return [value](Connection& c) {
        c.execute(QStringLiteral("UPDATE app_metadata SET value = ? WHERE key = 'schema_version'"),
                  {value});
    };
}
// Runs a and then b on the same connection; nesting both combines three edits, as in the "below
// version 5" case.
Edit both(Edit a, Edit b) {
    return [a, b](Connection& c) {
        a(c);
        b(c);
    };
}
// Inserts one notes_events row with a fixed entry date; status may be a null Value, which the
// table of cases treats as valid.
Edit insert_note(const char* main, const char* note, const Value& status) {
    return [=](Connection& c) {
        c.execute(
            QStringLiteral("INSERT INTO notes_events (ne_entryDate, ne_mainCategory, "
                           "ne_eventNote, ne_status) VALUES ('2026-01-01 00:00:00', ?, ?, ?)"),
            {main, note, status});
    };
}
// The insert trigger is dropped first, so a blank key gets past the schema's own guard and must be
// caught by validation.
Edit insert_vaspen_key(const Value& key, const char* notes = "n") {
    return both(script("DROP TRIGGER vaspen_required_fields_insert;"), [=](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                                 "vp_value, vp_notes) VALUES ('Bank', 'Main', ?, 'v', ?)"),
                  {key, notes});
    });
}
// Rebuilds notes_events with the same columns but no checks, so invalid rows can be inserted and
// only validation can refuse them.
const Edit NOTES_WITHOUT_CHECKS = script(
    "DROP TABLE notes_events; CREATE TABLE notes_events (ne_ID INTEGER PRIMARY KEY, "
    "ne_entryDate DATETIME, ne_mainCategory TEXT, ne_subCategory TEXT, ne_eventNote TEXT, "
    "ne_deadline DATE, ne_status TEXT);");

// passes expects no throw; message expects exactly the program's text with result code 0;
// library_error expects the SQLite text to appear inside the message.
enum class Outcome { passes, message, library_error };

struct ValidationCase {
    const char* name;
    Edit edit;  // applied to a fresh current-schema file
    Outcome outcome;
    const char* message = "";  // the exact message, or a part of the library's text
    // When set, page 2 of the file is damaged on disk after the edit is committed; the legacy run
    // skips such cases.
    bool damage_page_on_disk = false;
};

const QString INVALID_NOTES =
    QStringLiteral("The database contains invalid Notes and Events rows.");

// Some of the rules shown: the version is trimmed of spaces and may carry a plus sign, the
// newer-version message wins over missing columns, versions below 5 may lack notes_events, and
// keys made only of spaces count as blank.
std::vector<ValidationCase> cases() {
    return {
        {"current schema", [](Connection&) {}, Outcome::passes},
        {"flipped byte in page 2", [](Connection&) {}, Outcome::message,
         "The encrypted database failed its cipher integrity check.", true},
        {"NOT NULL broken behind the schema",
         [](Connection& c) { test::break_sqlite_integrity(c); }, Outcome::message,
         "The encrypted database failed its SQLite integrity check."},
        {"only vaspen", script("DROP TABLE app_metadata; DROP TABLE notes_events;"),
         Outcome::message, "The file is not a valid Vaspen database. Missing tables: app_metadata"},
        {"neither table", script("DROP TABLE app_metadata; DROP TABLE vaspen;"), Outcome::message,
         "The file is not a valid Vaspen database. Missing tables: app_metadata, vaspen"},
        {"vaspen without vp_status and vp_ID",
         script(
             "DROP TABLE vaspen; CREATE TABLE vaspen (vp_mainCategory TEXT, vp_subCategory1 TEXT, "
             "vp_subCategory2 TEXT, vp_subCategory3 TEXT, vp_key TEXT, vp_value TEXT, vp_notes "
             "TEXT, vp_created DATETIME, vp_updated DATETIME);"),
         Outcome::message, "The Vaspen database is missing required columns: vp_ID, vp_status"},
        {"column names are case-sensitive",
         script(
             "DROP TABLE vaspen; CREATE TABLE vaspen (vp_id INTEGER PRIMARY KEY, vp_mainCategory, "
             "vp_subCategory1, vp_subCategory2, vp_subCategory3, vp_key, vp_value, vp_notes, "
             "vp_created, vp_updated, vp_status);"),
         Outcome::message, "The Vaspen database is missing required columns: vp_ID"},
        {"version row missing", script("DELETE FROM app_metadata WHERE key = 'schema_version';"),
         Outcome::message, "The Vaspen schema version is missing."},
        {"version abc", version("abc"), Outcome::message, "The Vaspen schema version is invalid."},
        {"version empty", version(""), Outcome::message, "The Vaspen schema version is invalid."},
        {"version null",
         script("DROP TABLE app_metadata; CREATE TABLE app_metadata (key TEXT PRIMARY KEY, value "
                "TEXT);"
                "INSERT INTO app_metadata VALUES ('schema_version', NULL);"),
         Outcome::message, "The Vaspen schema version is invalid."},
        {"version 8", version("8"), Outcome::message,
         "This database was created by a newer Vaspen schema (version 8)."},
        {"version ' 8'", version(" 8"), Outcome::message,
         "This database was created by a newer Vaspen schema (version 8)."},
        {"version +7", version("+7"), Outcome::passes},
        {"version ' 7 '", version(" 7 "), Outcome::passes},
        {"version 4 without notes_events", both(version("4"), script("DROP TABLE notes_events;")),
         Outcome::passes},
        {"version -1 without notes_events", both(version("-1"), script("DROP TABLE notes_events;")),
         Outcome::passes},
        {"version 5 without notes_events", both(version("5"), script("DROP TABLE notes_events;")),
         Outcome::message, "The Vaspen database is missing the notes_events table."},
        {"version 5, notes_events without ne_status",
         both(version("5"),
              script("DROP TABLE notes_events; CREATE TABLE notes_events (ne_ID INTEGER "
                     "PRIMARY KEY, ne_entryDate, ne_mainCategory, ne_subCategory, "
                     "ne_eventNote, ne_deadline);")),
         Outcome::message, "The notes_events table is missing required columns: ne_status"},
        {"newer version and missing notes columns",
         both(version("9"), script("DROP TABLE notes_events; CREATE TABLE notes_events (x);")),
         Outcome::message, "This database was created by a newer Vaspen schema (version 9)."},
        {"vaspen key null", insert_vaspen_key(nullptr), Outcome::message,
         "The Vaspen database contains records with missing required values."},
        {"vaspen key empty", insert_vaspen_key(QString()), Outcome::message,
         "The Vaspen database contains records with missing required values."},
        {"vaspen key spaces", insert_vaspen_key("   "), Outcome::message,
         "The Vaspen database contains records with missing required values."},
        {"vaspen notes empty", insert_vaspen_key("key", ""), Outcome::passes},
        // Only spaces are trimmed, and every byte of the value counts.
        {"vaspen key blob of spaces", insert_vaspen_key(QByteArray("  ")), Outcome::message,
         "The Vaspen database contains records with missing required values."},
        {"vaspen key tab", insert_vaspen_key("\t"), Outcome::passes},
        {"vaspen key spaces and a null character", insert_vaspen_key(QString::fromUtf8("  \0x", 4)),
         Outcome::passes},
        {"vaspen key number 0", insert_vaspen_key(0), Outcome::passes},
        {"note with status Done", both(NOTES_WITHOUT_CHECKS, insert_note("m", "n", "Done")),
         Outcome::message, "The database contains invalid Notes and Events rows."},
        {"note with empty main category", both(NOTES_WITHOUT_CHECKS, insert_note(" ", "n", "")),
         Outcome::message, "The database contains invalid Notes and Events rows."},
        {"note with empty text", both(NOTES_WITHOUT_CHECKS, insert_note("m", "", "Complete")),
         Outcome::message, "The database contains invalid Notes and Events rows."},
        {"note with null status", both(NOTES_WITHOUT_CHECKS, insert_note("m", "n", nullptr)),
         Outcome::passes},
        {"note with status in other letter case",
         both(NOTES_WITHOUT_CHECKS, insert_note("m", "n", "complete")), Outcome::message,
         "The database contains invalid Notes and Events rows."},
        {"note with text of a tab", both(NOTES_WITHOUT_CHECKS, insert_note("m", "\t", "")),
         Outcome::passes},
        {"bad note below version 5",
         both(version("4"), both(NOTES_WITHOUT_CHECKS, insert_note("m", "n", "Done"))),
         Outcome::message, "The database contains invalid Notes and Events rows."},
        {"version 4, notes_events lacking ne_status",
         both(version("4"),
              script(
                  "DROP TABLE notes_events; CREATE TABLE notes_events (ne_ID INTEGER PRIMARY KEY, "
                  "ne_mainCategory, ne_eventNote);")),
         Outcome::library_error, "no such column: ne_status"},
        {"extra tables and columns",
         script("CREATE TABLE extra (x); ALTER TABLE vaspen ADD COLUMN vp_extra TEXT; "
                "ALTER TABLE notes_events ADD COLUMN ne_extra TEXT;"),
         Outcome::passes},
    };
}

class ValidationTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const {
        return fs::path(dir.path().toStdString()) / name;
    }
    QTemporaryDir dir;
};

TEST_F(ValidationTest, EncryptedFilesAgainstTheTableOfMessages) {
    int n = 0;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own numbered file, so no edit from one case leaks into the next.
        const fs::path path = file("enc" + std::to_string(n++) + ".db");
        {
            // The creating connection lives only in this block, so it is closed and committed
            // before the page is damaged and the file is reopened.
            SqlCipherConnection create =
                Database::_open_encrypted(path, FIXTURE_PASSWORD, OpenMode::create);
            create.execute_script(SCHEMA);
            c.edit(create);
            create.commit();
        }
        if (c.damage_page_on_disk) test::damage_page(path, 2);

        SqlCipherConnection connection = Database::_open_encrypted(path, FIXTURE_PASSWORD);
        try {
            Database::_validate_connection(connection);
            EXPECT_EQ(c.outcome, Outcome::passes) << "validation passed";
        } catch (const SqlCipherDatabaseError& error) {
            if (c.outcome == Outcome::message) {
                EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
                // A result code of 0 tells the program's own message apart from a SQLite error
                // with a matching text.
                EXPECT_EQ(error.result_code(), 0);  // the program's own message
            } else {
                // Any other SqlCipherDatabaseError is accepted only for a library_error case whose
                // text it contains; an exception of any other type fails the test outright.
                EXPECT_EQ(c.outcome, Outcome::library_error) << error.what();
                EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.what();
            }
        }
    }
}

// The same table on plaintext files: every message must come as a LegacySqliteDatabaseError, and
// only the integrity-check wording differs.
TEST_F(ValidationTest, LegacyFilesRaiseThePlainSqliteFamily) {
    int n = 0;
    for (const auto& c : cases()) {
        if (c.damage_page_on_disk) continue;  // no cipher layer on plaintext files
        SCOPED_TRACE(c.name);
        const fs::path path = file("plain" + std::to_string(n++) + ".db");
        // A legacy file carrying the current schema, then the same edit.
        {
            LegacyConnection create(path, OpenMode::create);
            create.execute_script(SCHEMA);
            c.edit(create);
            create.commit();
        }
        LegacyConnection connection = Database::_open_legacy(path);
        try {
            Database::_validate_legacy_connection(connection);
            EXPECT_EQ(c.outcome, Outcome::passes) << "validation passed";
        } catch (const LegacySqliteDatabaseError& error) {
            QString expected = QString::fromUtf8(c.message);
            // Only this one message has a legacy form; every other expected text is used as it
            // stands.
            expected.replace(
                QStringLiteral("The encrypted database failed its SQLite integrity check."),
                QStringLiteral("The legacy database failed its integrity check."));
            if (c.outcome == Outcome::message) {
                EXPECT_EQ(error.message(), expected);
            } else {
                EXPECT_EQ(c.outcome, Outcome::library_error) << error.what();
                EXPECT_TRUE(error.message().contains(expected)) << error.what();
            }
        }
    }
}

TEST_F(ValidationTest, SchemaCheckRaisesTheFamilyItIsGiven) {
    const fs::path path = file("family.db");
    // The newer-version file fails schema validation, so only the family argument decides which
    // error type comes out.
    test::make_newer_version_store(path);
    SqlCipherConnection connection = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    EXPECT_THROW(Database::_validate_schema(connection, SqlFamily::legacy_sqlite),
                 LegacySqliteDatabaseError);
    EXPECT_THROW(Database::_validate_schema(connection, SqlFamily::sqlcipher),
                 SqlCipherDatabaseError);
}

TEST_F(ValidationTest, HealthOfAnUnlockedStore) {
    const fs::path path = file("health.db");
    test::make_encrypted_store(path);
    test::add_keys_and_values(path, 50);
    Database db(path);
    DatabaseTestAccess::hold_session(db);
    // A healthy store passes the check, and the check leaves no transaction open on the session.
    EXPECT_EQ(db.check_health(), (HealthResult{true, "SQLCipher integrity check passed."}));
    EXPECT_FALSE(db._session_connection().in_transaction());

    // A schema failure shows the schema message.
    db.execute(QStringLiteral("UPDATE app_metadata SET value = '8' WHERE key = 'schema_version'"));
    EXPECT_EQ(
        db.check_health(),
        (HealthResult{false, "This database was created by a newer Vaspen schema (version 8)."}));
    db.execute(QStringLiteral("UPDATE app_metadata SET value = '7' WHERE key = 'schema_version'"));
    EXPECT_TRUE(db.check_health().ok);

    // A page damaged on disk fails the cipher check of the session.
    auto& session = db._session_connection();
    // The checkpoint copies the write-ahead log into the main file and truncates the log, so
    // damaging page 2 changes pages the session must read from the main file.
    session.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    test::damage_page(path, 2);
    EXPECT_EQ(db.check_health(),
              (HealthResult{false, "The encrypted database failed its cipher integrity check."}));

    // A password without a session reports the locked error's text.
    DatabaseTestAccess::hold_password_only(db, FIXTURE_PASSWORD);
    EXPECT_EQ(db.check_health(),
              (HealthResult{false, "The encrypted database session is not available."}));
    // Locked, the damage it found is still reported: nothing can look again.
    DatabaseTestAccess::release(db);
    EXPECT_EQ(db.check_health(),
              (HealthResult{false, "The encrypted database failed its cipher integrity check."}));
}

TEST_F(ValidationTest, UnlockedBlankRequiredValueFixtureFailsHealth) {
    const fs::path path = file("blank.db");
    test::make_encrypted_store(path);
    // The fixture leaves a record with a blank required value; the unlocked health check must
    // report it with the validation message.
    test::add_blank_required_value(path);
    Database db(path);
    DatabaseTestAccess::hold_session(db);
    EXPECT_EQ(db.check_health(),
              (HealthResult{false,
                            "The Vaspen database contains records with missing required values."}));
}

}  // namespace
}  // namespace vaspen

namespace vaspen {
namespace {

TEST(ValidationCacheTest, TheValidationLeavesThePageCacheSettingAsItWas) {
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "cache.db";
    test::make_encrypted_store(path);
    // Two thousand rows give the file enough pages for the cache setting to matter during
    // validation.
    test::add_keys_and_values(path, 2000);
    SqlCipherConnection connection = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    // Both forms are tried: a negative value sets the cache in KiB, a positive one in pages, and
    // each must read back as the same text.
    for (const char* setting : {"-2000", "10", "-50000"}) {
        connection.execute(QStringLiteral("PRAGMA cache_size = %1").arg(setting));
        Database::_validate_connection(connection);
        EXPECT_EQ(connection.query_one(QStringLiteral("PRAGMA cache_size")).value()[0].text(),
                  QString::fromUtf8(setting));
    }
    // Also when the validation fails.
    connection.execute(QStringLiteral("PRAGMA cache_size = 10"));
    // Version 9 makes validation throw, so this shows the cache setting is put back on the failing
    // path as well.
    connection.execute(
        QStringLiteral("UPDATE app_metadata SET value = '9' WHERE key = 'schema_version'"));
    EXPECT_THROW(Database::_validate_connection(connection), SqlCipherDatabaseError);
    EXPECT_EQ(connection.query_one(QStringLiteral("PRAGMA cache_size")).value()[0].text(),
              QStringLiteral("10"));
}

}  // namespace
}  // namespace vaspen
