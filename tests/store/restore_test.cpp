// Restore of an encrypted backup over the active database.
#include <gtest/gtest.h>

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/platform.h"
#include "sqlite_helper.h"
#include "support/database_copy.h"
#include "support/scoped_env.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FailAt;
using test::opens_with;
using test::ScopedCurrentDirectory;

// OLD is the active store's password and NEW the backup's; after a successful restore the active
// file opens only with NEW, so every check reads each file with the password it should now be
// under.
const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("backup password");
// The fixed clock handed to db below makes each safety backup name predictable; STAMP is the stamp
// part of those names as safety() builds them, and restores in one test all fall in the same
// second.
const QDateTime NOW(QDate(2026, 8, 24), QTime(14, 3, 7));
const char STAMP[] = "2026-08-24_140307";

// The keys of the vaspen records of a sound file, in id order.
QStringList keys_in(const fs::path& path, const QString& password) {
    // Reads through a connection of its own, not db's session, so it shows what is on disk;
    // validating first makes a file that fails the store's checks throw instead of yielding keys.
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    Database::_validate_connection(connection);
    const QStringList keys = test::keys_of(connection);
    connection.close();
    return keys;
}

// Adds one vaspen row with the given key, under 'Bank' and 'Main' with value 'v', by editing the
// encrypted file under the given password.
void add_record(const fs::path& path, const QString& key, const QString& password) {
    test::edit_encrypted(
        path,
        [&](SqlCipherConnection& connection) {
            connection.execute(
                QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                               "vp_value) VALUES ('Bank', 'Main', ?, 'v')"),
                {key});
        },
        password);
}

// The active database "vaspen.db" and, in "backups", an encrypted backup
// under NEW holding the record "theirs".
class RestoreTest : public ::testing::Test {
protected:
    // Only the backup is built here; tests that need an active store call make_active, so the
    // others can start from no file, an empty file or a legacy file at db.path().
    void SetUp() override {
        fs::create_directory(backups());
        test::make_encrypted_store(backup_file(), NEW);
        add_record(backup_file(), QStringLiteral("theirs"), NEW);
    }
    // The resolved folder is used for every expected path, so safety() and messages built from
    // backups() compare equal to the paths the store itself returns.
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    fs::path backups() const { return folder() / "backups"; }
    fs::path backup_file() const { return backups() / "backup.db"; }
    // With no suffix this is the first safety backup of the second; safety("_1") gives the same
    // name with _1 before .db, the next free number when that second is already taken.
    fs::path safety(const std::string& suffix = "") const {
        return folder() / ("vaspen_pre_restore_" + std::string(STAMP) + suffix + ".db");
    }
    // An unlocked active store under OLD holding the record "mine".
    void make_active() {
        // The new store is created under OLD and left unlocked, which restore_encrypted requires
        // of a store that has a password.
        db.create_encrypted(OLD);
        db.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value) VALUES ('Bank', 'Main', 'mine', 'v')"));
    }
    // Names in the active folder apart from the active file, its side files and "backups".
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        // Only the top level of the folder is listed; the contents of "backups" are never counted.
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            // rfind(..., 0) == 0 is a prefix test, so "vaspen.db" and any side file whose name
            // starts with it are skipped; whatever remains is a safety backup or a leftover file.
            if (name.rfind("vaspen.db", 0) != 0 && name != "backups") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads through db's session, so it needs the store unlocked and shows what the store serves,
    // not only what is on disk.
    QStringList records() {
        QStringList keys;
        for (const Row& row :
             db.fetch_all(QStringLiteral("SELECT vp_key FROM vaspen ORDER BY vp_ID")))
            keys << row[0].text();
        return keys;
    }

    QTemporaryDir dir;
    // Members are built in declaration order, so dir exists before folder() is called here; the
    // lambda is the clock that fixes the safety backup stamp.
    Database db{folder() / "vaspen.db", [] { return NOW; }};
};

// Four sources that must all be refused with SqlCipherDatabaseError before anything is written: a
// wrong password, random bytes, a file with broken SQLite integrity and a newer schema version.
TEST_F(RestoreTest, ABadPasswordOrBackupWritesNothing) {
    make_active();
    const fs::path garbage = backups() / "garbage.db";
    test::write_random_bytes(garbage, 8192);
    const fs::path damaged = backups() / "damaged.db";
    test::make_encrypted_store(damaged, NEW);
    test::edit_encrypted(damaged, test::break_sqlite_integrity, NEW);
    const fs::path newer = backups() / "newer.db";
    test::make_newer_version_store(newer, NEW);

    const std::vector<std::pair<fs::path, QString>> cases = {
        {backup_file(), QStringLiteral("wrong password")},
        {garbage, NEW},
        {damaged, NEW},
        {newer, NEW},
    };
    for (const auto& [source, password] : cases) {
        EXPECT_THROW(db.restore_encrypted(source, password), SqlCipherDatabaseError) << source;
        // An empty list proves no safety backup or temporary file was made for a refused source.
        EXPECT_TRUE(others().empty()) << source;
        EXPECT_TRUE(db.is_unlocked()) << source;
        EXPECT_EQ(records(), QStringList{QStringLiteral("mine")}) << source;
    }
    // Locking and reopening the file from disk under OLD shows the file itself was not rewritten,
    // not just the session's view of it.
    db.lock();
    EXPECT_EQ(keys_in(db.path(), OLD), QStringList{QStringLiteral("mine")});
}

TEST_F(RestoreTest, TheBackupTakesThePlaceAndItsPasswordWithASafetyBackupOfTheOld) {
    make_active();
    // The safety backup is returned as a value; the first one in this second carries no suffix.
    EXPECT_EQ(db.restore_encrypted(backup_file(), NEW), SafetyBackup{safety()});
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(records(), QStringList{QStringLiteral("theirs")});
    // The active file now opens only with the backup's password, while the safety copy opens only
    // with the old one.
    EXPECT_TRUE(opens_with(db.path(), NEW));
    EXPECT_FALSE(opens_with(db.path(), OLD));
    EXPECT_TRUE(opens_with(safety(), OLD));
    EXPECT_FALSE(opens_with(safety(), NEW));
    EXPECT_EQ(keys_in(safety(), OLD), QStringList{QStringLiteral("mine")});
    // The source backup is read, not moved: it still holds its own record under NEW.
    EXPECT_EQ(keys_in(backup_file(), NEW), QStringList{QStringLiteral("theirs")});

    // Same second again: the next free number, under the password now current.
    EXPECT_EQ(db.restore_encrypted(backup_file(), NEW), SafetyBackup{safety("_1")});
    // The second safety backup copies the store as the first restore left it, so it opens with
    // NEW, not OLD.
    EXPECT_TRUE(opens_with(safety("_1"), NEW));
    // Exactly two safety backups are left and no temporary file; the unsuffixed name sorts first
    // because '.' comes before '_'.
    EXPECT_EQ(others(), (std::vector<std::string>{safety().filename().string(),
                                                  safety("_1").filename().string()}));
}

TEST_F(RestoreTest, TheRestoredStoreBringsItsOwnNameAndBackupTime) {
    make_active();
    // The backup's metadata carries its own name and last backup time; after the restore the store
    // reports these, not its earlier values.
    test::edit_encrypted(
        backup_file(),
        [](SqlCipherConnection& connection) {
            connection.execute(QStringLiteral(
                "INSERT OR REPLACE INTO app_metadata (key, value) VALUES "
                "('database_name', 'Their Money'), ('last_backup_at', '2026-01-02 03:04:05')"));
        },
        NEW);
    db.restore_encrypted(backup_file(), NEW);
    EXPECT_EQ(db.display_name(), QStringLiteral("Their Money"));
    EXPECT_EQ(db.last_backup_at(), QStringLiteral("2026-01-02 03:04:05"));
    // The file keeps the active name; the backup's file name "backup.db" is not taken over.
    EXPECT_EQ(db.path().filename(), "vaspen.db");
}

TEST_F(RestoreTest, OlderSchemaBackupsEndAtTheCurrentVersion) {
    // Backups at schema versions 5 and 6 are restored in turn, and each must end at version 7 with
    // its notes row kept.
    for (const int version : {5, 6}) {
        const fs::path old_backup = backups() / ("v" + std::to_string(version) + ".db");
        test::make_old_schema_store(
            old_backup, version, {{1, "2024-01-01 10:00:00", "Home", "", "call", "", std::nullopt}},
            NEW);
        db.restore_encrypted(old_backup, NEW);
        EXPECT_EQ(db.fetch_one(QStringLiteral(
                                   "SELECT value FROM app_metadata WHERE key = 'schema_version'"))
                      ->at(0)
                      .text(),
                  QStringLiteral("7"))
            << version;
        EXPECT_EQ(
            db.fetch_one(QStringLiteral("SELECT ne_eventNote FROM notes_events"))->at(0).text(),
            QStringLiteral("call"))
            << version;
        db.reset();
    }
}

// Stores with no password are replaced without unlocking; only a legacy file holding data is
// copied to a safety backup first, while no file or an empty file yields no backup.
TEST_F(RestoreTest, AStoreWithoutAPasswordIsReplacedAndALegacyFileCopiedFirst) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"no file", [](const fs::path&) {}, false},
        {"empty file", [](const fs::path& p) { test::write_file(p, {}); }, false},
        {"legacy without its password keys",
         [](const fs::path& p) { test::make_legacy_plaintext(p, test::LegacyOptions().keys(2)); },
         true},
    };
    for (const Case& c : cases) {
        c.make(db.path());
        // The original bytes are taken before the restore, so the safety copy can be compared with
        // what was really replaced.
        const QByteArray before = fs::exists(db.path()) ? test::read_file(db.path()) : QByteArray();
        const auto result = db.restore_encrypted(backup_file(), NEW);
        EXPECT_EQ(result.has_value(), c.copied) << c.name;
        if (result) {
            EXPECT_EQ(result->path, safety()) << c.name;
            test::expect_same_database(result->path, before);
            // Removing the safety copy keeps others() empty below and lets the next case expect
            // the unsuffixed name again.
            fs::remove(result->path);
        }
        EXPECT_EQ(records(), QStringList{QStringLiteral("theirs")}) << c.name;
        EXPECT_TRUE(others().empty()) << c.name;
        db.reset();
    }
}

// A locked encrypted store and a legacy file that has its password keys both count as protected,
// so restore is refused with DatabaseLockedError and the file stays byte for byte the same.
TEST_F(RestoreTest, ALockedStoreWithAPasswordIsRefused) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"encrypted",
         [&] {
             make_active();
             db.lock();
         }},
        {"legacy with its password keys", [&] { test::make_legacy_plaintext(db.path()); }},
    };
    for (const auto& [name, make] : cases) {
        make();
        const QByteArray before = test::read_file(db.path());
        try {
            db.restore_encrypted(backup_file(), NEW);
            ADD_FAILURE() << name << ": no error";
        } catch (const DatabaseLockedError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Unlock the current database before restoring a backup."))
                << name;
        }
        EXPECT_EQ(test::read_file(db.path()), before) << name;
        EXPECT_TRUE(others().empty()) << name;
        // Removing the file gives the next case an empty place to build its own store.
        fs::remove(db.path());
    }
}

// HOME and the current directory both point at the test folder, so "~/vaspen.db", the relative
// names and the symlink in backups all reach the active file; each must be refused.
TEST_F(RestoreTest, TheActiveFileIsRefusedHoweverItIsNamed) {
    make_active();
    test::ScopedEnv env;
    env.set("HOME", dir.path().toUtf8());
    const ScopedCurrentDirectory current(dir.path());
    fs::create_symlink(db.path(), backups() / "link.db");
    std::vector<fs::path> names = {db.path(), "~/vaspen.db", "vaspen.db", "backups/../vaspen.db",
                                   backups() / "link.db"};
#ifdef _WIN32
    // On Windows file names ignore letter case, so an upper-case spelling names the same file.
    names.push_back(folder() / "VASPEN.DB");
#endif
    for (const fs::path& source : names) {
        try {
            // The correct password is used, so nothing but the same-file check can refuse these
            // sources.
            db.restore_encrypted(source, OLD);
            ADD_FAILURE() << source << ": no error";
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("The active database cannot be restored over itself."))
                << source;
        }
    }
    EXPECT_TRUE(others().empty());
    EXPECT_EQ(records(), QStringList{QStringLiteral("mine")});
}

TEST_F(RestoreTest, AMissingBackupIsNamedByItsAbsolutePath) {
    // With the current directory set, the relative "backups/none.db" has to be turned into an
    // absolute path for the message to match the one built from backups().
    const ScopedCurrentDirectory current(dir.path());
    try {
        db.restore_encrypted("backups/none.db", NEW);
        ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The selected backup does not exist: ") +
                                       platform::to_qstring(backups() / "none.db"));
    }
}

// A failure after the safety backup leaves the active file and the unlocked
// store as they were; it keeps its own words and names the safety backup,
// one per attempt. A backup that changed since its check is named as the
// backup, with its path, the library's error behind it.
TEST_F(RestoreTest, AFailureAfterTheSafetyBackupLeavesTheStoreAsItWas) {
    using Step = Database::Step;
    // The message for a backup that changed into something unreadable after its check; both the
    // garbage and the other-database cases expect it.
    const QString unreadable = QStringLiteral("The selected backup could not be read: ") +
                               platform::to_qstring(backup_file());
    // Each case names the step whose hook runs act, the exact type of the nested cause and the
    // message the RestoreFailedError must carry.
    const struct {
        const char* name;
        Step step;
        std::function<void()> act;
        const std::type_info& cause;
        QString message;
    } cases[] = {
        {"the copy fails", Step::restore_copied,
         [] { throw SqlCipherDatabaseError(QStringLiteral("forced failure")); },
         typeid(SqlCipherDatabaseError), QStringLiteral("forced failure")},
        {"the copy fails once built", Step::restore_built,
         [] { throw SqlCipherDatabaseError(QStringLiteral("forced failure")); },
         typeid(SqlCipherDatabaseError), QStringLiteral("forced failure")},
        {"the backup is removed after its check", Step::backup_built,
         [&] { fs::remove(backup_file()); }, typeid(FileNotFoundError),
         QStringLiteral("The selected backup does not exist: ") +
             platform::to_qstring(backup_file())},
        {"the backup is overwritten with garbage after its check", Step::backup_built,
         [&] { test::write_random_bytes(backup_file(), 8192); }, typeid(FileSystemError),
         unreadable},
        {"the backup is overwritten with another database after its check", Step::backup_built,
         [&] {
             fs::remove(backup_file());
             test::make_encrypted_store(backup_file(), OLD);
         },
         typeid(FileSystemError), unreadable},
    };
    make_active();
    // The guard clears the hook however the test ends, even when an ASSERT returns early, so no
    // later test runs with a hook that points at this test's locals.
    const auto unhook = qScopeGuard([] { Database::set_step_hook_for_testing({}); });
    std::vector<std::string> safety_backups;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backup is rebuilt each round because earlier rounds removed it or wrote over it.
        fs::remove(backup_file());
        test::make_encrypted_store(backup_file(), NEW);
        add_record(backup_file(), QStringLiteral("theirs"), NEW);
        // The hook captures c by reference, so it acts only for this round's case; it is replaced
        // next round and cleared by unhook.
        Database::set_step_hook_for_testing([&](Step step) {
            if (step == c.step) c.act();
        });
        // One safety backup per attempt within the same second: round one expects no suffix, round
        // two "_1", and the fifth round, with four names already pushed, expects "_4".
        const fs::path expected_safety =
            safety(safety_backups.empty() ? "" : "_" + std::to_string(safety_backups.size()));
        // Names are pushed in attempt order, which is also the sorted order others() returns,
        // because the unsuffixed name sorts before "_1" and "_1" to "_4" sort in turn.
        safety_backups.push_back(expected_safety.filename().string());
        try {
            db.restore_encrypted(backup_file(), NEW);
            ADD_FAILURE() << "no error";
        } catch (const RestoreFailedError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.safety_backup(), SafetyBackup{expected_safety});
            ASSERT_TRUE(error.cause());
            try {
                std::rethrow_exception(error.cause());
            } catch (const Error& cause) {
                EXPECT_EQ(typeid(cause), c.cause);
                // A backup that became unreadable is reported as a FileSystemError whose own cause
                // is the library's SqlCipherDatabaseError.
                if (c.cause == typeid(FileSystemError)) {
                    EXPECT_TRUE(cause.cause());
                    if (cause.cause()) {
                        EXPECT_THROW(std::rethrow_exception(cause.cause()), SqlCipherDatabaseError);
                    }
                }
            }
        }
        // After any of these failures the session still serves the old record, and the safety
        // backup holds it under OLD.
        EXPECT_TRUE(db.is_unlocked());
        EXPECT_EQ(records(), QStringList{QStringLiteral("mine")});
        EXPECT_EQ(keys_in(expected_safety, OLD), QStringList{QStringLiteral("mine")});
    }
    // The safety backups stay; no temporary file does.
    EXPECT_EQ(others(), safety_backups);
}

// A safety backup that fails leaves none behind, and its failure keeps its kind.
TEST_F(RestoreTest, AFailedSafetyBackupKeepsItsKind) {
    // Here the failure comes while the safety backup itself is made, so it surfaces as a plain
    // SqlCipherDatabaseError rather than a RestoreFailedError, and no partial safety file remains.
    make_active();
    {
        // The failure point lasts only as long as this block; leaving it removes the forced
        // failure.
        const FailAt fail(Database::Step::backup_copied);
        EXPECT_THROW(db.restore_encrypted(backup_file(), NEW), SqlCipherDatabaseError);
    }
    EXPECT_TRUE(others().empty());
    EXPECT_TRUE(db.is_unlocked());
}

// A failure after the backup has been placed cannot be rolled back, so a RestoreIncompleteError is
// raised that names the safety backup and carries the forced failure's text.
TEST_F(RestoreTest, AFailureOnceTheBackupIsInPlaceLeavesTheStoreLocked) {
    make_active();
    try {
        const FailAt fail(Database::Step::restore_placed);
        db.restore_encrypted(backup_file(), NEW);
        ADD_FAILURE() << "no error";
    } catch (const RestoreIncompleteError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The backup is now the active database, but the restore did not "
                                 "complete. The database is locked. Unlock it using the restored "
                                 "database password."));
        EXPECT_EQ(error.safety_backup(), SafetyBackup{safety()});
        EXPECT_EQ(error.cause_message(), QStringLiteral("forced failure"));
    }
    // The store ends locked, as the message tells the user, while the file on disk already holds
    // the backup under NEW and the safety copy holds the old data under OLD.
    EXPECT_FALSE(db.is_unlocked());
    EXPECT_EQ(keys_in(db.path(), NEW), QStringList{QStringLiteral("theirs")});
    EXPECT_EQ(keys_in(safety(), OLD), QStringList{QStringLiteral("mine")});
}

// A reader holding the active file makes the replacement fail as busy after the safety backup is
// made; the library's SqlCipherOperationalError is kept as the cause.
TEST_F(RestoreTest, AnotherProcessReadingTheActiveFileMakesItBusy) {
    make_active();
    test::StoreHolder reader(db.path(), OLD, test::StoreHolder::Mode::read);
    // Without this the test could pass without another reader ever holding the file.
    ASSERT_TRUE(reader.holding());
    try {
        db.restore_encrypted(backup_file(), NEW);
        ADD_FAILURE() << "no error";
    } catch (const RestoreFailedError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The database is currently busy and cannot be replaced."));
        EXPECT_EQ(error.safety_backup(), SafetyBackup{safety()});
        ASSERT_TRUE(error.cause());
        EXPECT_THROW(std::rethrow_exception(error.cause()), SqlCipherOperationalError);
    }
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(records(), QStringList{QStringLiteral("mine")});
    // The safety backup made before the busy failure is kept.
    EXPECT_EQ(others(), std::vector<std::string>{safety().filename().string()});
}

}  // namespace
}  // namespace vaspen
