// Restore through the security gate: which failures read as a wrong backup
// password and which pass through in their own words.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("backup password");
const QString BAD_BACKUP =
    QStringLiteral("The backup password is incorrect or the backup is invalid.");

class SecurityRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::make_encrypted_store(backup_file(), NEW);
        security.set_password(OLD);
        // A log with content, which a reader elsewhere keeps from being checkpointed.
        db.execute(
            QStringLiteral("UPDATE app_metadata SET value = 'Ours' WHERE key = 'database_name'"));
    }
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    fs::path backup_file() const { return folder() / "backup.db"; }

    QTemporaryDir dir;
    Database db{folder() / "vaspen.db"};
    SecurityService security{db};
};

TEST_F(SecurityRestoreTest, ABadPasswordOrBackupReadsAsOneMessageWithItsCause) {
    const fs::path garbage = folder() / "garbage.db";
    test::write_random_bytes(garbage, 8192);
    for (const auto& [source, password] :
         std::vector<std::pair<fs::path, QString>>{{backup_file(), OLD}, {garbage, NEW}}) {
        try {
            security.restore_backup(source, password);
            ADD_FAILURE() << source << ": no error";
        } catch (const InvalidPasswordError& error) {
            EXPECT_EQ(error.message(), BAD_BACKUP) << source;
            ASSERT_TRUE(error.cause()) << source;
            EXPECT_THROW(std::rethrow_exception(error.cause()), SqlCipherDatabaseError) << source;
        }
        EXPECT_TRUE(security.is_unlocked()) << source;
    }
}

TEST_F(SecurityRestoreTest, TheStoresOwnRefusalsPassThrough) {
    test::ScopedEnv env;
    env.set("HOME", dir.path().toUtf8());
    EXPECT_THROW(security.restore_backup(folder() / "missing.db", NEW), FileNotFoundError);
    EXPECT_THROW(security.restore_backup("~/vaspen.db", OLD), InvalidValueError);

    // Another process reading the active file: busy, which says nothing about the password.
    {
        test::StoreHolder reader(db.path(), OLD, test::StoreHolder::Mode::read);
        ASSERT_TRUE(reader.holding());
        try {
            security.restore_backup(backup_file(), NEW);
            ADD_FAILURE() << "no error";
        } catch (const RestoreFailedError& error) {
            ASSERT_TRUE(error.cause());
            EXPECT_THROW(std::rethrow_exception(error.cause()), SqlCipherOperationalError);
        }
    }
    // A full disk: neither does that.
    bool passed_on = false;
    {
        const test::FileSizeLimit full_disk(0);
        try {
            security.restore_backup(backup_file(), NEW);
        } catch (const SqlCipherOperationalError&) {
            passed_on = true;
        }
    }
    EXPECT_TRUE(passed_on);
    EXPECT_TRUE(security.is_unlocked());
    // Once the backup is in place, no failure reads as a wrong password.
    {
        const test::FailAt fail(Database::Step::restore_placed);
        EXPECT_THROW(security.restore_backup(backup_file(), NEW), RestoreIncompleteError);
    }
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_THROW(security.restore_backup(backup_file(), NEW), DatabaseLockedError);
}

// With the right password, a failure after the backup has passed its checks
// is no fault of the password: the safety backup, closing the active store,
// building the copy or swapping the files fails in its own words, never as a
// wrong password; once the safety backup is made, the failure names it.
TEST_F(SecurityRestoreTest, FailuresAfterTheBackupPassedItsChecksKeepTheirOwnWords) {
    using Step = Database::Step;
    for (const Step step : {Step::backup_copied, Step::restore_copied, Step::restore_built,
                            Step::closing_session, Step::replacing}) {
        SCOPED_TRACE(static_cast<int>(step));
        if (!security.is_unlocked()) security.unlock(OLD);
        const test::FailAt fail(step);
        try {
            security.restore_backup(backup_file(), NEW);
            ADD_FAILURE() << "no error";
        } catch (const InvalidPasswordError&) {
            ADD_FAILURE() << "reported as a wrong password";
        } catch (const RestoreFailedError& error) {
            EXPECT_NE(step, Step::backup_copied);
            EXPECT_EQ(error.message(), QStringLiteral("forced failure"));
            ASSERT_TRUE(error.safety_backup());
            EXPECT_TRUE(test::opens_with(error.safety_backup()->path, OLD));
            ASSERT_TRUE(error.cause());
            EXPECT_THROW(std::rethrow_exception(error.cause()), SqlCipherDatabaseError);
        } catch (const SqlCipherDatabaseError& error) {
            EXPECT_EQ(step, Step::backup_copied);
            EXPECT_EQ(error.message(), QStringLiteral("forced failure"));
        }
        // The active file still holds our records under our password.
        EXPECT_TRUE(test::opens_with(db.path(), OLD));
    }
}

TEST_F(SecurityRestoreTest, ARestoreThroughAHomeRelativePathEndsUnlockedUnderTheBackupsPassword) {
    test::ScopedEnv env;
    env.set("HOME", dir.path().toUtf8());
    const auto safety = security.restore_backup("~/backup.db", NEW);
    ASSERT_TRUE(safety);
    EXPECT_EQ(safety->path.parent_path(), folder());
    EXPECT_TRUE(security.is_unlocked());
    security.lock();
    EXPECT_THROW(security.unlock(OLD), InvalidPasswordError);
    EXPECT_NO_THROW(security.unlock(NEW));
}

}  // namespace
}  // namespace vaspen
