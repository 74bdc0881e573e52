// Create, unlock, lock and the in-place password change.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/platform.h"
#include "sqlite_helper.h"
#include "support/database_copy.h"
#include "support/released_secrets.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FailAt;
using test::FIXTURE_PASSWORD;
using test::opens_with;
using test::ReleasedSecrets;

const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("new password");

// Counts the rows of the vaspen table in the open session.
std::int64_t row_count(Database& db) {
    return db.fetch_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))->at(0).integer().value();
}

// Every call inserts the same row again, so the count rises by one per call.
void add_row(Database& db) {
    db.execute(
        QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                       "vp_value) VALUES ('Bank', 'Main', 'pin', '1234')"));
}

class LifecycleTest : public ::testing::Test {
protected:
    fs::path file(const QString& name) const {
        return platform::to_path(dir.path()) / platform::to_path(name);
    }
    // Names in the folder other than the active file and its side files.
    std::vector<std::string> strays(const Database& db) const {
        std::vector<std::string> names;
        const std::string active = db.path().filename().string();
        for (const auto& entry : fs::directory_iterator(platform::to_path(dir.path()))) {
            const std::string name = entry.path().filename().string();
            if (name != active && name != active + "-wal" && name != active + "-shm")
                names.push_back(name);
        }
        return names;
    }
    QTemporaryDir dir;
};

// ---- create_encrypted ----------------------------------------------------------

TEST_F(LifecycleTest, CreateOverAnEmptyFileEndsUnlockedAndLeavesNoTemporaryFile) {
    Database db(file("Family_Accounts.db"));
    // A zero-byte file already sits at the path, so create has to accept an existing empty file.
    test::write_file(db.path(), {});
    // nullopt means no safety copy was made, since the empty file holds nothing to keep.
    EXPECT_EQ(db.create_encrypted(FIXTURE_PASSWORD), std::nullopt);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_TRUE(db.is_configured());
    EXPECT_FALSE(db.is_legacy_plaintext());
    // The stored name comes from the file name: "Family_Accounts.db" is expected to read back as
    // "Family Accounts".
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT value FROM app_metadata WHERE key = "
                                          "'database_name'"))
                  ->at(0)
                  .text(),
              QStringLiteral("Family Accounts"));
    EXPECT_TRUE(strays(db).empty());
    db.lock();
    EXPECT_TRUE(opens_with(db.path(), FIXTURE_PASSWORD));
}

TEST_F(LifecycleTest, CreateInAMissingFolderMakesTheFolder) {
    // Two missing folder levels below the temporary directory.
    Database db(file("a/b/vaspen.db"));
    db.create_encrypted(FIXTURE_PASSWORD);
    EXPECT_TRUE(db.is_unlocked());
}

TEST_F(LifecycleTest, CreateOnAConfiguredStoreChangesNothing) {
    // Two configured kinds are tried: an encrypted store and a legacy plaintext file.
    for (const auto& make : std::vector<std::function<void(const fs::path&)>>{
             [](const fs::path& p) { test::make_encrypted_store(p); },
             [](const fs::path& p) { test::make_legacy_plaintext(p); }}) {
        // Each kind gets its own scratch folder so the two runs never share a file.
        QTemporaryDir scratch;
        Database db(platform::to_path(scratch.path()) / "vaspen.db");
        make(db.path());
        const QByteArray before = test::read_file(db.path());
        try {
            db.create_encrypted(QStringLiteral("another password"));
            ADD_FAILURE() << "no error";
        } catch (const FileExistsError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The database has already been created."));
        }
        // A refused create leaves the bytes untouched and the store locked.
        EXPECT_EQ(test::read_file(db.path()), before);
        EXPECT_FALSE(db.is_unlocked());
    }
}

TEST_F(LifecycleTest, AFailedBuildLeavesThePathAndNoTemporaryFile) {
    Database db(file("vaspen.db"));
    test::write_file(db.path(), {});
    {
        // Forces a failure once the new database is built. The scope ends the forcing before the
        // checks below.
        FailAt fail(Database::Step::create_built);
        EXPECT_THROW(db.create_encrypted(FIXTURE_PASSWORD), SqlCipherDatabaseError);
    }
    // The original empty file keeps its size of zero, and no temporary file remains.
    EXPECT_EQ(fs::file_size(db.path()), 0u);
    EXPECT_TRUE(strays(db).empty());
    EXPECT_FALSE(db.is_unlocked());
}

TEST_F(LifecycleTest, CreateOverAnUnconfiguredLegacyFileKeepsAPlainCopyFirst) {
    const QDateTime now(QDate(2026, 8, 24), QTime(14, 3, 7));
    Database db(file("vaspen.db"), [now] { return now; });
    // Legacy data that has not yet been given a password, so create must first keep a plain copy
    // of it.
    test::make_legacy_plaintext(db.path(), test::LegacyOptions().keys(2));
    const QByteArray legacy = test::read_file(db.path());
    // The first name is taken by an earlier copy made in the same second.
    test::write_file(file("vaspen_pre_sqlcipher_2026-08-24_140307.db"), "earlier");

    const auto copy = db.create_encrypted(FIXTURE_PASSWORD);
    ASSERT_TRUE(copy);
    // The base name was taken, so the copy takes the first free suffix, "_1".
    EXPECT_EQ(*copy, file("vaspen_pre_sqlcipher_2026-08-24_140307_1.db"));
    // The copy must hold the same database as the legacy bytes read before create.
    test::expect_same_database(*copy, legacy);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_FALSE(db.is_legacy_plaintext());
}

TEST_F(LifecycleTest, NoSafetyCopyMeansNoReplacementOfTheLegacyFile) {
    const QDateTime now(QDate(2026, 8, 24), QTime(14, 3, 7));
    Database db(file("vaspen.db"), [now] { return now; });
    test::make_legacy_plaintext(db.path(), test::LegacyOptions().keys(0));
    const QByteArray legacy = test::read_file(db.path());
    // The base name and every suffix from "_1" to "_999" are occupied, and create is expected to
    // fail with FileExistsError.
    test::write_file(file("vaspen_pre_sqlcipher_2026-08-24_140307.db"), "taken");
    for (int n = 1; n <= 999; ++n)
        test::write_file(
            file(QStringLiteral("vaspen_pre_sqlcipher_2026-08-24_140307_%1.db").arg(n)), "taken");

    EXPECT_THROW(db.create_encrypted(FIXTURE_PASSWORD), FileExistsError);
    // Without a safety copy the legacy file keeps its exact bytes, and the store stays locked.
    EXPECT_EQ(test::read_file(db.path()), legacy);
    EXPECT_FALSE(db.is_unlocked());
}

// ---- unlock and lock -------------------------------------------------------------

TEST_F(LifecycleTest, UnlockRefusesWhatItCannotOpen) {
    // A store whose file does not exist is reported as not yet created.
    Database missing(file("missing.db"));
    try {
        missing.unlock(FIXTURE_PASSWORD);
        ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The database has not been created."));
    }
    // A legacy plaintext file is refused with DatabaseLockedError until it is migrated.
    Database legacy(file("legacy.db"));
    test::make_legacy_plaintext(legacy.path());
    try {
        legacy.unlock(FIXTURE_PASSWORD);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseLockedError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The legacy database must be migrated before it can unlock."));
    }
}

TEST_F(LifecycleTest, AFailedUnlockKeepsTheCurrentSessionWorking) {
    Database db(file("vaspen.db"));
    db.create_encrypted(FIXTURE_PASSWORD);
    add_row(db);
    // A wrong password throws, yet the earlier session keeps serving reads and writes.
    EXPECT_THROW(db.unlock(QStringLiteral("wrong password")), SqlCipherDatabaseError);
    EXPECT_TRUE(db.is_unlocked());
    add_row(db);
    EXPECT_EQ(row_count(db), 2);

    // The same password again replaces the session.
    db.unlock(FIXTURE_PASSWORD);
    // The rows seen after the second unlock are the two written before it.
    EXPECT_EQ(row_count(db), 2);
}

TEST_F(LifecycleTest, UnlockUpgradesOldFilesAndRefusesNewerOnes) {
    Database old_file(file("old.db"));
    // A schema-version-6 store is upgraded on unlock, and its stored schema_version then reads
    // "7".
    test::make_old_schema_store(old_file.path(), 6, {});
    old_file.unlock(FIXTURE_PASSWORD);
    EXPECT_EQ(old_file
                  .fetch_one(QStringLiteral("SELECT value FROM app_metadata WHERE key = "
                                            "'schema_version'"))
                  ->at(0)
                  .text(),
              QStringLiteral("7"));

    Database newer(file("newer.db"));
    test::make_newer_version_store(newer.path());
    // A store from a newer version is refused and leaves the Database locked.
    EXPECT_THROW(newer.unlock(FIXTURE_PASSWORD), SqlCipherDatabaseError);
    EXPECT_FALSE(newer.is_unlocked());
}

TEST_F(LifecycleTest, TheSessionCacheIsASettingOfTheConnectionNeverOfTheFile) {
    const auto setting = [](Connection& connection, const char* pragma) {
        return connection.query_one(QString::fromUtf8(pragma))->at(0).integer().value();
    };
    Database db(file("vaspen.db"));
    db.create_encrypted(FIXTURE_PASSWORD);
    add_row(db);
    // A negative cache_size is a size in KiB rather than in pages. The session sets it to
    // PAGE_CACHE_LIMIT_KIB on its own connection.
    EXPECT_EQ(setting(db._session_connection(), "PRAGMA cache_size"), -PAGE_CACHE_LIMIT_KIB);
    db.lock();
    // Another client keyed with the password alone meets the library's defaults.
    SqlCipherConnection other = Database::_open_encrypted(db.path(), FIXTURE_PASSWORD);
    // -2000 is SQLite's default of 2000 KiB. Seeing it here shows the session's cache setting was
    // not written into the file.
    EXPECT_EQ(setting(other, "PRAGMA cache_size"), -2000);
    EXPECT_EQ(setting(other, "PRAGMA default_cache_size"), -2000);
    // The row added in the session is visible to another connection.
    EXPECT_EQ(other.query_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))->at(0).integer(), 1);
}

TEST_F(LifecycleTest, LockWipesThePasswordAndIsHarmlessWhenLocked) {
    Database db(file("vaspen.db"));
    // Locking a store that was never unlocked does nothing and throws nothing.
    EXPECT_NO_THROW(db.lock());
    db.create_encrypted(FIXTURE_PASSWORD);
    ReleasedSecrets released;
    db.lock();
    EXPECT_FALSE(db.is_unlocked());
    // At least one secret buffer must be released, and every released buffer must be all zero.
    EXPECT_GE(released.sizes.size(), 1u);
    EXPECT_TRUE(released.all_zero);
    // Queries on a locked store raise DatabaseLockedError.
    EXPECT_THROW(db.fetch_all(QStringLiteral("SELECT 1")), DatabaseLockedError);
}

TEST_F(LifecycleTest, LockWipesThePasswordEvenWhenTheCloseFails) {
    Database db(file("vaspen.db"));
    db.create_encrypted(FIXTURE_PASSWORD);
    ReleasedSecrets released;
    {
        // Even when closing the session is forced to fail, the lock still drops the session and
        // zeroes the password.
        FailAt fail(Database::Step::closing_session);
        EXPECT_THROW(db.lock(), SqlCipherDatabaseError);
    }
    EXPECT_FALSE(db.is_unlocked());
    EXPECT_GE(released.sizes.size(), 1u);
    EXPECT_TRUE(released.all_zero);
    // The store still unlocks afterwards, so the failed close damaged nothing.
    db.unlock(FIXTURE_PASSWORD);
}

// ---- change_password --------------------------------------------------------------

TEST_F(LifecycleTest, ChangePasswordFromLockedAndUnlocked) {
    // change_password is run from both starting states; both must end unlocked with the row kept.
    for (const bool unlocked : {false, true}) {
        QTemporaryDir scratch;
        Database db(platform::to_path(scratch.path()) / "vaspen.db");
        db.create_encrypted(OLD);
        add_row(db);
        if (!unlocked) db.lock();

        db.change_password(OLD, NEW);
        EXPECT_TRUE(db.is_unlocked()) << unlocked;
        EXPECT_EQ(row_count(db), 1) << unlocked;
        db.lock();
        // Only the new password opens the file afterwards.
        EXPECT_FALSE(opens_with(db.path(), OLD)) << unlocked;
        EXPECT_TRUE(opens_with(db.path(), NEW)) << unlocked;
    }
}

TEST_F(LifecycleTest, AWrongCurrentPasswordChangesNothing) {
    Database db(file("vaspen.db"));
    db.create_encrypted(OLD);
    add_row(db);
    // With the store unlocked, a wrong current password throws, and the session and its row stay
    // as they were.
    EXPECT_THROW(db.change_password(QStringLiteral("wrong password"), NEW), SqlCipherDatabaseError);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(row_count(db), 1);

    db.lock();
    // With the store locked, the same refusal must leave the file's bytes unchanged and openable
    // with OLD.
    const QByteArray before = test::read_file(db.path());
    EXPECT_THROW(db.change_password(QStringLiteral("wrong password"), NEW), SqlCipherDatabaseError);
    EXPECT_EQ(test::read_file(db.path()), before);
    EXPECT_TRUE(opens_with(db.path(), OLD));
}

TEST_F(LifecycleTest, AFailureAfterTheRekeySaysWhichPasswordOpensTheFile) {
    Database db(file("vaspen.db"));
    db.create_encrypted(OLD);
    try {
        // Forces a failure just after the re-key. The error must then say that the new password
        // opens the file.
        FailAt fail(Database::Step::rekeyed);
        db.change_password(OLD, NEW);
        ADD_FAILURE() << "no error";
    } catch (const PasswordChangeIncompleteError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The password change did not complete. The "
                                                  "database now opens with the new password."));
        EXPECT_EQ(error.cause_message(), QStringLiteral("forced failure"));
    }
    // The store ends locked but unlocks with NEW.
    EXPECT_FALSE(db.is_unlocked());
    EXPECT_TRUE(opens_with(db.path(), NEW));
    db.unlock(NEW);
}

// With another process holding the write lock the library rolls the re-key
// back and still reports it done; the unlock with the new password finds out.
TEST_F(LifecycleTest, ARekeyThatDidNotHappenIsNotASuccess) {
    Database db(file("vaspen.db"));
    db.create_encrypted(OLD);
    add_row(db);
    db.lock();
    // Another connection holds the write lock. Per the comment above, the re-key does not take
    // effect although it is reported as done.
    test::StoreHolder writer(db.path(), OLD, test::StoreHolder::Mode::write);
    ASSERT_TRUE(writer.holding());
    try {
        db.change_password(OLD, NEW);
        ADD_FAILURE() << "no error";
    } catch (const PasswordChangeIncompleteError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The password change did not complete. The "
                                 "database still opens with the current password."));
    }
    // The write lock is released before the unlock, or the unlock could meet the same contention.
    writer.release();
    EXPECT_FALSE(db.is_unlocked());
    db.unlock(OLD);
    EXPECT_EQ(row_count(db), 1);
}

TEST_F(LifecycleTest, AnotherProcessReadingMakesAnUnlockedChangeBusy) {
    Database db(file("vaspen.db"));
    db.create_encrypted(OLD);
    add_row(db);
    // A reading connection held by another process. An unlocked change is refused as busy rather
    // than attempted.
    test::StoreHolder reader(db.path(), OLD, test::StoreHolder::Mode::read);
    ASSERT_TRUE(reader.holding());
    try {
        db.change_password(OLD, NEW);
        ADD_FAILURE() << "no error";
    } catch (const SqlCipherOperationalError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The database is currently busy and cannot be replaced."));
    }
    // The refused change leaves the session open with its row, and the file still opens with OLD.
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(row_count(db), 1);
    reader.release();
    db.lock();
    EXPECT_TRUE(opens_with(db.path(), OLD));
}

}  // namespace
}  // namespace vaspen
