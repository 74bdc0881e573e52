// Display name and last-backup metadata.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "schema.h"
#include "sqlite_helper.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;

// Each test gets a fresh temporary folder. The two helpers write and delete app_metadata rows
// directly, so tests can change stored values without going through the Database's own setters.
class MetadataTest : public ::testing::Test {
protected:
    // The folder is owned by the fixture, so files built here live only as long as one test.
    fs::path file(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
    // An upsert. Putting a key that already exists overwrites its value instead of failing on the
    // key conflict, so a test can set the same key many times.
    static void put(Database& db, QStringView key, const QString& value) {
        db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) ON "
                                  "CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {key, value});
    }
    static void remove(Database& db, QStringView key) {
        db.execute(QStringLiteral("DELETE FROM app_metadata WHERE key = ?"), {key});
    }
    QTemporaryDir dir;
};

// Neither database ever holds a session, so the answers are the defaults. The default name comes
// from the file name: Family_Accounts.db gives "Family Accounts", with the underscore turned into
// a space. vaspen.db gives "Vaspen". The second database is not even initialized.
TEST_F(MetadataTest, NewDatabaseAnswersItsDefaults) {
    Database plain(file("vaspen.db"));
    plain.initialize();
    EXPECT_EQ(plain.display_name(), QStringLiteral("Vaspen"));
    EXPECT_EQ(plain.last_backup_at(), std::nullopt);
    Database family(file("Family_Accounts.db"));
    EXPECT_EQ(family.display_name(), QStringLiteral("Family Accounts"));
}

// With a session held, reads come from the stored rows, and each good answer is kept as a copy.
// The two keys treat bad rows differently. A blank or deleted name leaves the copy as it was. A
// blank backup value reads as an empty QString, and a deleted backup row resets the copy to
// nullopt.
TEST_F(MetadataTest, UnlockedReadsAndTheirAsymmetricRules) {
    const fs::path path = file("Family_Accounts.db");
    test::make_encrypted_store(path);
    Database db(path);
    DatabaseTestAccess::hold_session(db);

    // No stored name: the copy (the default) stays.
    EXPECT_EQ(db.display_name(), QStringLiteral("Family Accounts"));
    put(db, DATABASE_NAME_METADATA_KEY, QStringLiteral("  Our Money \t"));
    EXPECT_EQ(db.display_name(), QStringLiteral("Our Money"));
    // A blank stored name never replaces the copy, nor does a missing one.
    put(db, DATABASE_NAME_METADATA_KEY, QStringLiteral(" \u00a0 "));
    EXPECT_EQ(db.display_name(), QStringLiteral("Our Money"));
    remove(db, DATABASE_NAME_METADATA_KEY);
    EXPECT_EQ(db.display_name(), QStringLiteral("Our Money"));

    // Spaces around the value are trimmed on read, as with the name.
    put(db, LAST_BACKUP_METADATA_KEY, QStringLiteral(" 2026-08-24 14:03:07 "));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2026-08-24 14:03:07"));
    // A blank value is the empty text; a missing row clears the copy.
    put(db, LAST_BACKUP_METADATA_KEY, QStringLiteral("  "));
    EXPECT_EQ(db.last_backup_at(), QString());
    put(db, LAST_BACKUP_METADATA_KEY, QStringLiteral("2026-08-24 14:03:07"));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2026-08-24 14:03:07"));
    remove(db, LAST_BACKUP_METADATA_KEY);
    EXPECT_EQ(db.last_backup_at(), std::nullopt);

    // After the session ends the copies answer.
    put(db, LAST_BACKUP_METADATA_KEY, QStringLiteral("2026-01-01 00:00:00"));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2026-01-01 00:00:00"));
    // Once the session is released, no query runs, and both reads return the copies from the last
    // unlocked reads.
    DatabaseTestAccess::release(db);
    EXPECT_EQ(db.display_name(), QStringLiteral("Our Money"));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2026-01-01 00:00:00"));
}

// Library errors during a read are caught, and the copies answer instead. A Database holding only
// the password, with no session, throws DatabaseLockedError rather than falling back to its
// copies.
TEST_F(MetadataTest, LibraryErrorsDuringReadsAreSwallowedLockedSessionErrorsAreNot) {
    const fs::path path = file("errors.db");
    test::make_encrypted_store(path);
    Database db(path);
    DatabaseTestAccess::hold_session(db);
    put(db, DATABASE_NAME_METADATA_KEY, QStringLiteral("Kept"));
    put(db, LAST_BACKUP_METADATA_KEY, QStringLiteral("2026-01-01 00:00:00"));
    EXPECT_EQ(db.display_name(), QStringLiteral("Kept"));
    EXPECT_TRUE(db.last_backup_at());
    // Renaming the table makes every later metadata query fail, while the session itself stays
    // open.
    db.execute(QStringLiteral("ALTER TABLE app_metadata RENAME TO gone"));
    EXPECT_EQ(db.display_name(), QStringLiteral("Kept"));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2026-01-01 00:00:00"));

    DatabaseTestAccess::hold_password_only(db, FIXTURE_PASSWORD);
    EXPECT_THROW(db.display_name(), DatabaseLockedError);
    EXPECT_THROW(db.last_backup_at(), DatabaseLockedError);
}

// The second constructor argument is the clock, fixed here at 900 ms past a whole second. This
// shows that the fraction is dropped, not rounded up to the next second.
TEST_F(MetadataTest, RecordSuccessfulBackupTruncatesSecondsAndUsesTheClock) {
    const fs::path path = file("backup.db");
    test::make_encrypted_store(path);
    const QDateTime now(QDate(2026, 8, 24), QTime(14, 3, 7, 900));
    Database db(path, [now] { return now; });

    // Locked: the locked error, nothing changes.
    EXPECT_THROW(db.record_successful_backup(), DatabaseLockedError);
    EXPECT_EQ(db.last_backup_at(), std::nullopt);

    DatabaseTestAccess::hold_session(db);
    EXPECT_EQ(db.record_successful_backup(), QStringLiteral("2026-08-24 14:03:07"));
    // The raw row is read back to show the value reached the table, not only the copy.
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"),
                           {LAST_BACKUP_METADATA_KEY})
                  .value()[0]
                  .text(),
              QStringLiteral("2026-08-24 14:03:07"));
    // An explicit time overrides the clock, and its 999 ms are dropped the same way.
    EXPECT_EQ(db.record_successful_backup(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 999))),
              QStringLiteral("2025-01-02 03:04:05"));
    DatabaseTestAccess::release(db);
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2025-01-02 03:04:05"));

    // A database error rolls back and keeps the copy: one raised at the
    // test step just before the write, then a real one.
    DatabaseTestAccess::hold_session(db);
    {
        // While this scoped FailAt lives, the recording_time step raises a SqlCipherDatabaseError.
        // The write it precedes rolls back.
        test::FailAt fail(Database::Step::recording_time);
        EXPECT_THROW(db.record_successful_backup(QDateTime(QDate(2027, 1, 1), QTime(0, 0))),
                     SqlCipherDatabaseError);
    }
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2025-01-02 03:04:05"));
    // Dropping the table makes the write itself fail. The copy still holds the earlier value
    // afterwards, so it changes only after a write succeeds.
    db.execute(QStringLiteral("DROP TABLE app_metadata"));
    EXPECT_THROW(db.record_successful_backup(), SqlCipherDatabaseError);
    DatabaseTestAccess::release(db);
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2025-01-02 03:04:05"));
}

TEST_F(MetadataTest, LegacyFilesLoadTheirCopiesAtInitialize) {
    const fs::path path = file("old_store.db");
    test::make_legacy_plaintext(path, test::LegacyOptions()
                                          .metadata("database_name", " Old Store ")
                                          .metadata("last_backup_at", "2020-02-02 02:02:02"));
    Database db(path);
    // The default is derived from the path alone, before initialize. The underscore becomes a
    // space and the letters keep their case.
    EXPECT_EQ(db._default_display_name(path), QStringLiteral("old store"));
    db.initialize();
    // Deletes the name row through a separate legacy connection, without the Database knowing.
    test::edit_legacy(path, [](LegacyConnection& c) {
        c.execute(QStringLiteral("DELETE FROM app_metadata WHERE key = 'database_name'"));
    });
    // The copy loaded at initialize stays: a missing name never replaces it.
    EXPECT_EQ(db.display_name(), QStringLiteral("Old Store"));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2020-02-02 02:02:02"));

    // Without app_metadata both properties answer their copies without error.
    const fs::path bare = file("bare_legacy.db");
    // A legacy file with no app_metadata table. Initialize must not fail, the name falls back to
    // the file-name default, and the backup copy stays empty.
    test::make_legacy_plaintext(bare, test::LegacyOptions().without_app_metadata());
    Database without(bare);
    without.initialize();
    EXPECT_EQ(without.display_name(), QStringLiteral("bare legacy"));
    EXPECT_EQ(without.last_backup_at(), std::nullopt);
}

// Drives the low-level helpers on a connection the test opens itself, with the schema applied, so
// each write can be read straight back. _ensure_database_name writes the file-name default only
// when the stored name is missing or blank. _write_database_name stores its argument as given.
TEST_F(MetadataTest, EnsureAndWriteDatabaseName) {
    const fs::path path = file("My_Vault.db");
    SqlCipherConnection c = Database::_open_encrypted(path, FIXTURE_PASSWORD, OpenMode::create);
    c.execute_script(SCHEMA);
    Database db(path);
    const auto stored = [&] {
        const auto row = c.query_one(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"),
                                     {DATABASE_NAME_METADATA_KEY});
        return row ? (*row)[0].text() : QStringLiteral("<none>");
    };
    // There is no name row yet, so the default derived from My_Vault.db is written.
    db._ensure_database_name(c);
    EXPECT_EQ(stored(), QStringLiteral("My Vault"));
    Database::_write_database_name(c, QStringLiteral("  spaced  "));
    EXPECT_EQ(stored(), QStringLiteral("  spaced  "));  // written without trimming
    // A name with only spaces around it is not blank, so ensure leaves it alone.
    db._ensure_database_name(c);
    EXPECT_EQ(stored(), QStringLiteral("  spaced  "));
    // A blank name counts as missing, so the next ensure call replaces it with the default.
    Database::_write_database_name(c, QStringLiteral(" "));
    db._ensure_database_name(c);
    EXPECT_EQ(stored(), QStringLiteral("My Vault"));
    EXPECT_TRUE(c.in_transaction());  // the callers own the transaction
    c.commit();

    // This Database never opened a session, so its copy picks up the committed name only through
    // _refresh_caches.
    db._refresh_caches(c);
    EXPECT_EQ(db.display_name(), QStringLiteral("My Vault"));
}

}  // namespace
}  // namespace vaspen
