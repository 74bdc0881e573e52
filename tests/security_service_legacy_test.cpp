// The security gate over a legacy plaintext file: the first unlock verifies
// the legacy password and migrates the file; nothing on this path is
// converted, and the key material never outlives the call.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <typeinfo>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/folder_names.h"
#include "support/legacy_fixtures.h"
#include "support/released_secrets.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;
using test::LegacyFile;
using test::LegacyRow;

// The password the restore fixture configures on the active store. It differs from
// FIXTURE_PASSWORD, so a later unlock shows which of the two the store ended under.
const QString NEW = QStringLiteral("new password");

using test::ReleasedSecrets;

// Members are built in declaration order: dir first, then db inside it, then security over db.
// Each test gets a fresh folder holding only vaspen.db.
class SecurityLegacyUnlockTest : public ::testing::Test {
protected:
    // Lists the folder without side files, so the sets asserted hold only the database and any
    // safety copies.
    std::set<QString> names() const {
        return test::names_without_side_files(platform::to_path(dir.path()));
    }
    // Runs `action`, expecting exactly an error of type `kind` with `message`.
    static void expect_error(const std::function<void()>& action, const std::type_info& kind,
                             const QString& message) {
        // The exact dynamic type is compared, so a subtype of `kind` does not match. An exception
        // that is not an Error escapes and fails the test.
        try {
            action();
            ADD_FAILURE() << "no error, expected: " << message.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(typeid(error), kind) << error.what();
            EXPECT_EQ(error.message(), message);
        }
    }

    QTemporaryDir dir;
    Database db{platform::to_path(dir.path()) / "vaspen.db"};
    SecurityService security{db};
};

TEST_F(SecurityLegacyUnlockTest, TheFirstUnlockMigratesAndReportsTheSafetyCopy) {
    LegacyFile legacy;
    // The legacy value is enciphered here. After migration it reads back as plain "s3cret", which
    // shows each value was deciphered on the way in.
    legacy.row(LegacyRow{.value = legacy.encipher(QStringLiteral("s3cret"))});
    legacy.write(db.path());

    security.unlock(FIXTURE_PASSWORD);
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_FALSE(db.is_legacy_plaintext());
    // The safety copy still passes the legacy check, so it is the file as it was before migration.
    ASSERT_TRUE(security.last_migration_backup());
    EXPECT_TRUE(Database::is_legacy_database(*security.last_migration_backup()));
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT vp_value FROM vaspen"))->at(0), Value("s3cret"));

    // The next unlock opens the encrypted file and reports no migration.
    security.lock();
    // A second unlock of the migrated file clears last_migration_backup.
    security.unlock(FIXTURE_PASSWORD);
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(security.last_migration_backup(), std::nullopt);
}

// Both cases unlock with a wrong password. In the second, a non-numeric iteration count makes the
// configuration check fail before the password is compared, so it raises SecurityError instead.
TEST_F(SecurityLegacyUnlockTest, APasswordCheckThatFailsWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(LegacyFile&)> make;
        const std::type_info& error;
        QString message;
    };
    const std::vector<Case> cases = {
        {"wrong password", [](LegacyFile&) {}, typeid(InvalidPasswordError),
         QStringLiteral("The password is incorrect.")},
        {"invalid count", [](LegacyFile& f) { f.key_value(ITERATIONS_KEY, QStringLiteral("abc")); },
         typeid(SecurityError), QStringLiteral("The legacy password configuration is invalid.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One service instance serves every case, so each case rebuilds the file from scratch.
        fs::remove(db.path());
        LegacyFile legacy;
        legacy.row(LegacyRow{});
        c.make(legacy);
        legacy.write(db.path());
        // Byte snapshot to prove the failed unlock wrote nothing.
        const QByteArray original = test::read_file(db.path());
        expect_error([&] { security.unlock(QStringLiteral("not the password")); }, c.error,
                     c.message);
        EXPECT_EQ(test::read_file(db.path()), original);
        // No safety copy or other file was created either.
        EXPECT_EQ(names(), std::set<QString>{QStringLiteral("vaspen.db")});
        EXPECT_EQ(security.last_migration_backup(), std::nullopt);
    }
}

// With the right password, a value that fails to decipher, or a required value of one space,
// raises the migration's own error. It does not become a wrong-password error.
TEST_F(SecurityLegacyUnlockTest, ErrorsOfTheMigrationPassThroughUnconverted) {
    LegacyFile legacy;
    // A 20-byte 'k' payload wrapped as a legacy value but not enciphered with the fixture key, so
    // deciphering fails after the password was accepted.
    legacy.row(LegacyRow{.key = test::legacy_value_of_payload(QByteArray(20, 'k'))});
    legacy.write(db.path());
    expect_error([&] { security.unlock(FIXTURE_PASSWORD); }, typeid(SecurityError),
                 QStringLiteral("A legacy value could not be decrypted with this password."));
    EXPECT_FALSE(security.is_unlocked());
    // The failed migration leaves the file in legacy form.
    EXPECT_TRUE(db.is_legacy_plaintext());
    EXPECT_EQ(security.last_migration_backup(), std::nullopt);

    fs::remove(db.path());
    // Reset to an empty fixture so the first case's row is not carried over.
    legacy = LegacyFile();
    legacy.row(LegacyRow{.value = QStringLiteral(" ")});
    legacy.write(db.path());
    expect_error([&] { security.unlock(FIXTURE_PASSWORD); }, typeid(LegacySqliteDatabaseError),
                 QStringLiteral("The Vaspen database contains records with missing required "
                                "values."));
}

TEST_F(SecurityLegacyUnlockTest, TheKeyMaterialIsWipedAfterSuccessAndAfterFailure) {
    for (const bool succeed : {true, false}) {
        SCOPED_TRACE(succeed ? "success" : "failure");
        fs::remove(db.path());
        LegacyFile legacy;
        // 5-byte plaintexts: no deciphered text shares a size with the keys.
        legacy.row(LegacyRow{.value = succeed
                                          ? legacy.encipher(QStringLiteral("12345"))
                                          : test::legacy_value_of_payload(QByteArray(20, 'v'))});
        legacy.write(db.path());
        // Created just before the unlock, so its counts cover that call.
        ReleasedSecrets secrets;
        if (succeed)
            security.unlock(FIXTURE_PASSWORD);
        else
            EXPECT_THROW(security.unlock(FIXTURE_PASSWORD), SecurityError);
        // Released (and so wiped) before the unlock returned: the key material,
        // the AES key copied out of it, and the password bytes of the derivation.
        EXPECT_EQ(secrets.released(LEGACY_KEY_MATERIAL_SIZE), 1);
        EXPECT_EQ(secrets.released(LEGACY_AES_KEY_SIZE), 1);
        // Three bytes per UTF-16 unit bounds the password's UTF-8 form. The check is "at least
        // one" because several buffers of that size may be released.
        EXPECT_GE(secrets.released(static_cast<std::size_t>(FIXTURE_PASSWORD.size()) * 3), 1);
        EXPECT_TRUE(secrets.all_zero);
        // Locks so the next iteration unlocks from a locked state.
        security.lock();
    }
}

// change_password on a legacy file migrates first. The new password then opens the store, and the
// enciphered notes read back as "kept".
TEST_F(SecurityLegacyUnlockTest, ChangingThePasswordOfALegacyFileMigratesItFirst) {
    LegacyFile legacy;
    legacy.row(LegacyRow{.notes = legacy.encipher(QStringLiteral("kept"))});
    legacy.write(db.path());
    security.change_password(FIXTURE_PASSWORD, NEW);
    EXPECT_TRUE(security.last_migration_backup());
    security.lock();
    security.unlock(NEW);
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT vp_notes FROM vaspen"))->at(0), Value("kept"));
}

// ---- restore_backup of a legacy backup ------------------------------------------------

class SecurityLegacyRestoreTest : public SecurityLegacyUnlockTest {
protected:
    // The active store is configured with NEW and holds one row keyed 'current'. only_key can then
    // tell a restore that replaced the contents from one that left them.
    void SetUp() override {
        security.set_password(NEW);
        db.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value) VALUES ('Home', 'Door', 'current', 'code')"));
    }
    QString only_key() {
        const auto rows = db.fetch_all(QStringLiteral("SELECT vp_key FROM vaspen"));
        // A row count other than one becomes "<n rows>" in the failure text instead of an
        // out-of-range index.
        return rows.size() == 1 ? rows[0][0].text() : QStringLiteral("<%1 rows>").arg(rows.size());
    }
    // The backup sits in the same folder, so names() counts it.
    const fs::path backup = platform::to_path(dir.path()) / "legacy_backup.db";
};

TEST_F(SecurityLegacyRestoreTest, ALegacyBackupIsReadOnlyAndItsPasswordOpensTheStore) {
    LegacyFile legacy;
    legacy.row(LegacyRow{.key = legacy.encipher(QStringLiteral("restored"))});
    legacy.write(backup);
    const QByteArray original = test::read_file(backup);

    ReleasedSecrets secrets;
    const auto safety_backup = security.restore_backup(backup, FIXTURE_PASSWORD);
    // One key-material buffer and one AES key were released during the restore, all zeroed.
    EXPECT_EQ(secrets.released(LEGACY_KEY_MATERIAL_SIZE), 1);
    EXPECT_EQ(secrets.released(LEGACY_AES_KEY_SIZE), 1);
    EXPECT_TRUE(secrets.all_zero);

    // The legacy backup's bytes are unchanged: it is only read.
    EXPECT_EQ(test::read_file(backup), original);
    ASSERT_TRUE(safety_backup);
    EXPECT_TRUE(fs::exists(safety_backup->path));
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(only_key(), QStringLiteral("restored"));
    security.lock();
    // The restored store opens with the legacy backup's password, not NEW.
    security.unlock(FIXTURE_PASSWORD);
    EXPECT_EQ(only_key(), QStringLiteral("restored"));
}

TEST_F(SecurityLegacyRestoreTest, FailuresPassThroughAndTheKeyMaterialIsWiped) {
    struct Case {
        const char* name;
        QString password;
        QString value;
        const std::type_info& error;
        QString message;
        bool safety_backup_made;
    };
    // The wrong password fails before any safety copy exists. An undecipherable value with the
    // right password fails after it, so that error arrives wrapped in RestoreFailedError.
    const std::vector<Case> cases = {
        {"wrong password", QStringLiteral("not the password"), QStringLiteral("plain"),
         typeid(InvalidPasswordError), QStringLiteral("The password is incorrect."), false},
        {"a value that does not decipher", FIXTURE_PASSWORD,
         test::legacy_value_of_payload(QByteArray(20, 'v')), typeid(SecurityError),
         QStringLiteral("A legacy value could not be decrypted with this password."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(backup);
        LegacyFile legacy;
        legacy.row(LegacyRow{.value = c.value});
        legacy.write(backup);
        const std::set<QString> before = names();

        ReleasedSecrets secrets;
        // Once the safety backup is made, the failure comes naming it.
        expect_error(
            [&] {
                // Unwraps RestoreFailedError by rethrowing its cause, so expect_error checks the
                // underlying error either way.
                try {
                    security.restore_backup(backup, c.password);
                } catch (const RestoreFailedError& error) {
                    EXPECT_TRUE(c.safety_backup_made);
                    EXPECT_EQ(error.message(), c.message);
                    EXPECT_TRUE(error.safety_backup() && fs::exists(error.safety_backup()->path));
                    ASSERT_TRUE(error.cause());
                    std::rethrow_exception(error.cause());
                }
            },
            c.error, c.message);
        EXPECT_EQ(secrets.released(LEGACY_KEY_MATERIAL_SIZE), 1);
        EXPECT_TRUE(secrets.all_zero);
        // The folder gains exactly one file, and only when a safety copy was made.
        EXPECT_EQ(names().size(), before.size() + (c.safety_backup_made ? 1 : 0));
        EXPECT_TRUE(security.is_unlocked());
        // The active store stays unlocked and still holds its own row.
        EXPECT_EQ(only_key(), QStringLiteral("current"));
    }
}

}  // namespace
}  // namespace vaspen
