// Restore of a legacy plaintext backup: the backup is only read, the store
// ends unlocked under the backup's password, and a failure leaves the current
// database as it was beside its safety backup.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <set>
#include <typeinfo>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/folder_names.h"
#include "support/legacy_fixtures.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;
using test::LegacyFile;
using test::LegacyRow;
using test::OldNote;

// The password the current store is created with. After a successful restore it no longer opens
// the store, but it still opens the safety backup.
const QString CURRENT = QStringLiteral("current password");
// The expected first safety backup name is the "pre_restore" stem plus the fixture's fixed clock
// reading, so it only matches while `now` stays as set below. A second attempt within the same
// clock second gets a "_1" suffix instead.
const QString SAFETY_NAME = QStringLiteral("vaspen_pre_restore_2026-08-24_140307.db");

// Builds the per-value decrypt callback that restore_legacy receives. The fixture's AES key is
// captured by value, so the lambda stays usable after `legacy` is gone. Each value is handed to
// the security service's legacy decryptor together with a byte view of that key.
Database::DecryptValue decrypt_for(const LegacyFile& legacy) {
    return [key = legacy.aes_key()](const QString& value) {
        return SecurityService::_decrypt_legacy_value(
            value, {reinterpret_cast<const unsigned char*>(key.constData()),
                    static_cast<std::size_t>(key.size())});
    };
}

// The check that the security service makes of a legacy backup before its restore.
Database::CheckBackup check_password(const QString& password) {
    // The key material returned by the check is discarded; restore_legacy only learns of a failed
    // check through an exception thrown here.
    return [password](const fs::path& backup) {
        SecurityService::_verified_legacy_key_material(password, backup);
    };
}

// Reads every vp_key of the session store in vp_ID order, so comparisons with a QStringList depend
// on insertion order as well as content.
QStringList keys_of(Database& db) {
    QStringList keys;
    for (const auto& row : db.fetch_all(QStringLiteral("SELECT vp_key FROM vaspen ORDER BY vp_ID")))
        keys << row[0].text();
    return keys;
}

class LegacyRestoreTest : public ::testing::Test {
protected:
    // Expected paths are built from this resolved form of the temporary folder and compared by
    // value with the paths the store reports.
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    // Names in the folder but the session's side files.
    std::set<QString> names() const { return test::names_without_side_files(folder()); }
    // Gives every test the same known current state: encrypted under CURRENT, with one row keyed
    // "current". The failure tests look for that row to prove nothing was replaced.
    void make_current_store() {
        db.create_encrypted(CURRENT);
        db.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value) VALUES ('Home', 'Door', 'current', 'code')"));
    }

    // Members are initialised in declaration order. So dir exists before folder() is called for
    // db, and now is set before db's clock can read it.
    QTemporaryDir dir;
    const QDateTime now{QDate(2026, 8, 24), QTime(14, 3, 7)};
    // The clock callback returns the fixed `now`, which makes every safety backup name
    // predictable. Capturing `this` ties the callback to the fixture's lifetime.
    Database db{folder() / "vaspen.db", [this] { return now; }};
    // The backup lives in the same folder, so it appears among the names every test expects to
    // find there.
    const fs::path backup = folder() / "old_backup.db";
};

TEST_F(LegacyRestoreTest, ALegacyBackupTakesThePlaceOfTheStoreUnderItsOwnPassword) {
    make_current_store();
    LegacyFile legacy;
    // One row (id 5, key enciphered from "restored") and one note. After the restore, keys_of must
    // read back the deciphered key, and notes_events must hold exactly that note.
    legacy.row(LegacyRow{.id = 5, .key = legacy.encipher(QStringLiteral("restored"))})
        .note(OldNote{3, QStringLiteral("2026-08-01 09:00:00"), QStringLiteral("Home"),
                      std::nullopt, QStringLiteral("Note"), std::nullopt, std::nullopt});
    legacy.write(backup);
    // A byte snapshot taken before the restore, to prove the restore only read the backup.
    const QByteArray original = test::read_file(backup);

    // The same FIXTURE_PASSWORD is used for the restore and for the pre-restore check, so the
    // check passes and the restore proceeds.
    const auto safety_backup = db.restore_legacy(backup, FIXTURE_PASSWORD, decrypt_for(legacy),
                                                 check_password(FIXTURE_PASSWORD));
    EXPECT_EQ(test::read_file(backup), original);
    ASSERT_TRUE(safety_backup);
    EXPECT_EQ(safety_backup->path, folder() / platform::to_path(SAFETY_NAME));
    // Exactly three names: the store, the untouched backup and one safety backup. Any temporary
    // file left in the folder makes this comparison fail.
    EXPECT_EQ(names(), (std::set<QString>{QStringLiteral("vaspen.db"),
                                          QStringLiteral("old_backup.db"), SAFETY_NAME}));
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(keys_of(db), QStringList{QStringLiteral("restored")});
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT COUNT(*) FROM notes_events"))->at(0), Value(1));

    // After a lock, CURRENT must be refused while the backup's password opens the store. This
    // shows the restored file took its password from the backup.
    db.lock();
    EXPECT_THROW(db.unlock(CURRENT), SqlCipherDatabaseError);
    db.unlock(FIXTURE_PASSWORD);
    // The safety backup keeps the previous database under its own password.
    EXPECT_NO_THROW(Database::_open_encrypted(safety_backup->path, CURRENT).close());
}

TEST_F(LegacyRestoreTest, AFailedLegacyRestoreKeepsTheCurrentDatabase) {
    // Each case supplies extra rows for the legacy file, a change made after it is written, the
    // expected dynamic type of the wrapped cause, and the exact user-facing message.
    struct Case {
        const char* name;
        std::function<void(LegacyFile&)> make;
        std::function<void(const fs::path&)> damage;
        const std::type_info& error;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a backup that fails its integrity check", [](LegacyFile&) {},
         [](const fs::path& path) { test::edit_legacy(path, test::break_sqlite_integrity); },
         typeid(LegacySqliteDatabaseError),
         QStringLiteral("The legacy database failed its integrity check.")},
        {"a value that does not decipher",
         [](LegacyFile& f) {
             // A value built from a 20-byte payload that the decryptor rejects, so this failure
             // comes from decryption rather than from the file's structure.
             f.row(LegacyRow{.value = test::legacy_value_of_payload(QByteArray(20, 'v'))});
         },
         [](const fs::path&) {}, typeid(SecurityError),
         QStringLiteral("A legacy value could not be decrypted with this password.")},
    };
    // Created once for both cases. The second attempt therefore meets the same current store, and
    // the first attempt's safety name is already taken.
    make_current_store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's backup so that write starts from no file.
        fs::remove(backup);
        LegacyFile legacy;
        legacy.row(LegacyRow{});
        // The case's rows are added after the default row, and damage runs only after write, so it
        // edits the finished file.
        c.make(legacy);
        legacy.write(backup);
        c.damage(backup);
        const QByteArray original = test::read_file(backup);
        try {
            db.restore_legacy(backup, FIXTURE_PASSWORD, decrypt_for(legacy),
                              check_password(FIXTURE_PASSWORD));
            // ADD_FAILURE rather than FAIL, so the checks after the try still run for this case.
            ADD_FAILURE() << "no error";
        } catch (const RestoreFailedError& error) {
            // In its own words, naming the safety backup made before.
            EXPECT_EQ(error.message(), c.message);
            // A failing ASSERT here returns from the whole test body, skipping any remaining
            // cases.
            ASSERT_TRUE(error.safety_backup());
            EXPECT_TRUE(fs::exists(error.safety_backup()->path));
            ASSERT_TRUE(error.cause());
            try {
                // Rethrowing the stored exception_ptr is how its dynamic type can be inspected.
                // typeid on a reference to the polymorphic Error gives the most-derived type, so a
                // subclass of the expected error would not match.
                std::rethrow_exception(error.cause());
            } catch (const Error& cause) {
                EXPECT_EQ(typeid(cause), c.error) << cause.what();
            }
        }
        // After every failed attempt the backup is byte-identical, the session stays open, and the
        // current row is still the only one.
        EXPECT_EQ(test::read_file(backup), original);
        EXPECT_TRUE(db.is_unlocked());
        EXPECT_EQ(keys_of(db), QStringList{QStringLiteral("current")});
    }
    // One safety backup per attempt, and no temporary file left.
    EXPECT_EQ(names(), (std::set<QString>{QStringLiteral("vaspen.db"),
                                          QStringLiteral("old_backup.db"), SAFETY_NAME,
                                          QStringLiteral("vaspen_pre_restore_2026-08-24_140307_"
                                                         "1.db")}));
}

// A backup removed or replaced between its check and its copy is reported as
// the backup, with its path, rather than in the library's words alone.
TEST_F(LegacyRestoreTest, ABackupRemovedOrReplacedAfterItsCheckIsReportedAsTheBackup) {
    struct Case {
        const char* name;
        std::function<void()> act;
        QString message;
        const std::type_info& cause;
    };
    // Both overwrite cases share this message; it ends with the backup's path.
    const QString unreadable =
        QStringLiteral("The selected backup could not be read: ") + platform::to_qstring(backup);
    const std::vector<Case> cases = {
        {"removed", [&] { fs::remove(backup); },
         QStringLiteral("The selected backup does not exist: ") + platform::to_qstring(backup),
         typeid(FileNotFoundError)},
        {"overwritten with garbage", [&] { test::write_random_bytes(backup, 8192); }, unreadable,
         typeid(FileSystemError)},
        {"overwritten with an encrypted database",
         [&] {
             // Removed first so make_encrypted_store writes a new file at the same path.
             fs::remove(backup);
             test::make_encrypted_store(backup, CURRENT);
         },
         unreadable, typeid(FileSystemError)},
    };
    make_current_store();
    // The step hook is global to Database. The scope guard clears it when the test leaves, even
    // through a failed ASSERT, so a hook holding references to this test's locals cannot outlive
    // them.
    const auto unhook = qScopeGuard([] { Database::set_step_hook_for_testing({}); });
    // Records the safety names used so far. Its size gives the suffix of the next name.
    std::set<QString> safety_backups;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(backup);
        LegacyFile legacy;
        legacy.row(LegacyRow{});
        legacy.write(backup);
        // Step::backup_built falls between the backup's check and its copy. The hook runs the
        // case's change to the backup at exactly that moment.
        Database::set_step_hook_for_testing([&](Database::Step step) {
            if (step == Database::Step::backup_built) c.act();
        });
        // The first attempt expects SAFETY_NAME. Later ones expect "_n", where n is the number of
        // earlier attempts; for example, the third case expects "_2".
        const QString safety_name =
            safety_backups.empty() ? SAFETY_NAME
                                   : QStringLiteral("vaspen_pre_restore_2026-08-24_140307_%1.db")
                                         .arg(safety_backups.size());
        safety_backups.insert(safety_name);
        try {
            db.restore_legacy(backup, FIXTURE_PASSWORD, decrypt_for(legacy),
                              check_password(FIXTURE_PASSWORD));
            ADD_FAILURE() << "no error";
        } catch (const RestoreFailedError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.safety_backup(),
                      SafetyBackup{folder() / platform::to_path(safety_name)});
            ASSERT_TRUE(error.cause());
            try {
                std::rethrow_exception(error.cause());
            } catch (const Error& cause) {
                EXPECT_EQ(typeid(cause), c.cause) << cause.what();
                // The library's own error stays behind ours.
                if (c.cause == typeid(FileSystemError)) {
                    EXPECT_TRUE(cause.cause());
                    if (cause.cause()) {
                        EXPECT_THROW(std::rethrow_exception(cause.cause()), LegacySqliteError);
                    }
                }
            }
        }
        // The hook is cleared before the checks below, so the store activity they cause cannot run
        // act again.
        Database::set_step_hook_for_testing({});
        EXPECT_TRUE(db.is_unlocked());
        EXPECT_EQ(keys_of(db), QStringList{QStringLiteral("current")});
        // Each safety backup must open with CURRENT, pass validation and hold only the "current"
        // row, proving it copies the store from before the attempt.
        SqlCipherConnection safety =
            Database::_open_encrypted(folder() / platform::to_path(safety_name), CURRENT);
        Database::_validate_connection(safety);
        EXPECT_EQ(test::keys_of(safety), QStringList{QStringLiteral("current")});
        safety.close();
    }
    std::set<QString> expected = safety_backups;
    expected.insert(QStringLiteral("vaspen.db"));
    expected.insert(QStringLiteral("old_backup.db"));
    // One safety backup per attempt plus the store and the backup, with no other file left.
    EXPECT_EQ(names(), expected);
}

TEST_F(LegacyRestoreTest, AFailureOnceTheCopyIsInPlaceSaysSoAndNamesTheSafetyBackup) {
    make_current_store();
    LegacyFile legacy;
    legacy.row(LegacyRow{.key = legacy.encipher(QStringLiteral("restored"))});
    legacy.write(backup);
    try {
        // FailAt forces a failure after the restored copy is placed. Being declared inside the
        // try, it is destroyed before the catch runs.
        const test::FailAt fail(Database::Step::restore_placed);
        db.restore_legacy(backup, FIXTURE_PASSWORD, decrypt_for(legacy),
                          check_password(FIXTURE_PASSWORD));
        ADD_FAILURE() << "no error";
    } catch (const RestoreIncompleteError& error) {
        EXPECT_EQ(error.safety_backup(), SafetyBackup{folder() / platform::to_path(SAFETY_NAME)});
        EXPECT_EQ(error.cause_message(), QStringLiteral("forced failure"));
    }
    // At this stage the session ends locked, and the placed copy opens with the backup's password,
    // so the restore's data is already in effect.
    EXPECT_FALSE(db.is_unlocked());
    db.unlock(FIXTURE_PASSWORD);
    EXPECT_EQ(keys_of(db), QStringList{QStringLiteral("restored")});
}

// make_current_store is not called here, so no current database exists. restore_legacy then
// returns nullopt instead of a safety backup.
TEST_F(LegacyRestoreTest, WithoutAPasswordNoSafetyBackupIsMade) {
    // A fixture with its own password; the restore, the check and later unlocking all use it.
    LegacyFile legacy(QStringLiteral("backup password"));
    legacy.row(LegacyRow{});
    legacy.write(backup);
    EXPECT_EQ(db.restore_legacy(backup, QStringLiteral("backup password"), decrypt_for(legacy),
                                check_password(QStringLiteral("backup password"))),
              std::nullopt);
    EXPECT_TRUE(db.is_unlocked());
    // A default LegacyRow reads back as the key "user".
    EXPECT_EQ(keys_of(db), QStringList{QStringLiteral("user")});
}

}  // namespace
}  // namespace vaspen
