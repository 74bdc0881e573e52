// Backup of the unlocked store and reset.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "sqlite_helper.h"
#include "support/file_size_limit.h"
#include "support/folder_names.h"
#include "support/scoped_env.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;
using test::opens_with;
using test::ScopedCurrentDirectory;

// Opens its own connection with the given password, so it fails unless that password opens the
// file, then counts the vaspen rows.
std::int64_t rows_in(const fs::path& path, const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    return connection.query_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))
        ->at(0)
        .integer()
        .value();
}

// Each test starts from a newly created encrypted vaspen.db holding one row in an empty temporary
// folder.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.create_encrypted(FIXTURE_PASSWORD);
        db.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value) VALUES ('Bank', 'Main', 'pin', '1234')"));
    }
    // Expected paths are built from the resolved folder, because the paths backup returns must
    // equal them.
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    // Everything in the folder tree apart from the active file and its side files.
    std::vector<fs::path> others() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            // rfind at position 0 tests for a prefix, so the active file and its -wal and -shm
            // files are skipped. Folders are listed too.
            if (name.rfind("vaspen.db", 0) != 0) found.push_back(entry.path());
        }
        return found;
    }
    QTemporaryDir dir;
    Database db{platform::to_path(dir.path()) / "vaspen.db"};
};

// .db and .DB are kept, any other last extension becomes .db, and a name with none gets .db. For
// example, archive.tar.gz gives archive.tar.db. Missing folders on the way are created.
TEST_F(BackupTest, TheDestinationAlwaysEndsInDb) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"plain", "plain.db"},
        {"capital.DB", "capital.DB"},
        {"text.txt", "text.db"},
        {"archive.tar.gz", "archive.tar.db"},
        {"new/folder/b", "new/folder/b.db"},
    };
    for (const auto& [given, written] : cases) {
        EXPECT_EQ(Database::backup_target(folder() / given), folder() / written) << given;
        const fs::path result = db.backup(folder() / given);
        EXPECT_EQ(result, folder() / written) << given;
        EXPECT_EQ(rows_in(result, FIXTURE_PASSWORD), 1) << given;
    }
    // Five copies plus the folders new and new/folder make seven entries.
    EXPECT_EQ(others().size(), cases.size() + 2);  // the two new folders
    EXPECT_TRUE(db.is_unlocked());
}

// HOME and the current folder both point at the temporary folder, so the tilde path, the relative
// names, the symlink and the hard link all lead to the active file. Each must be refused, and the
// file must stay byte-for-byte the same.
TEST_F(BackupTest, TheActiveFileIsRefusedHoweverItIsNamed) {
    test::ScopedEnv env;
    env.set("HOME", dir.path().toUtf8());
    const ScopedCurrentDirectory current(dir.path());
    fs::create_symlink(db.path(), folder() / "link.db");
    fs::create_hard_link(db.path(), folder() / "hard.db");
    const QByteArray before = test::read_file(db.path());

    for (const fs::path& destination :
         {db.path(), fs::path("~/vaspen.db"), fs::path("vaspen.db"), fs::path("./sub/../vaspen"),
          folder() / "link.db", folder() / "hard.db"}) {
        try {
            db.backup(destination);
            ADD_FAILURE() << destination << ": no error";
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("The backup destination cannot replace the active database."))
                << destination;
        }
    }
    EXPECT_EQ(test::read_file(db.path()), before);
    // Only the two links exist besides the active file; no partial copy was left.
    EXPECT_EQ(others().size(), 2u);  // the two links
}

TEST_F(BackupTest, AFolderUnderTheDestinationsNameIsRefusedBeforeCopying) {
    const fs::path folder_named_like_a_file = folder() / "x.db";
    fs::create_directory(folder_named_like_a_file);
    bool copied = false;
    // The hook reports when the copy has been made; copied staying false proves the folder check
    // comes before any copying.
    Database::set_step_hook_for_testing([&](Database::Step step) {
        if (step == Database::Step::backup_copied) copied = true;
    });
    // "x" gets .db added, so it lands on the same folder, and the message names x.db.
    for (const char* destination : {"x.db", "x"}) {
        try {
            db.backup(folder() / destination);
            ADD_FAILURE() << destination << ": no error";
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The backup destination is a folder: ") +
                                           platform::to_qstring(folder_named_like_a_file))
                << destination;
        }
    }
    Database::set_step_hook_for_testing({});
    EXPECT_FALSE(copied);
    EXPECT_EQ(others(), std::vector<fs::path>{folder_named_like_a_file});
    EXPECT_TRUE(db.is_unlocked());
}

// A copy keeps the password in force when it was made; a later change_password does not rekey it.
TEST_F(BackupTest, TheCopyOpensOnlyWithThePasswordOfItsTime) {
    const fs::path first = db.backup(folder() / "first.db");
    db.change_password(FIXTURE_PASSWORD, QStringLiteral("new password"));
    const fs::path second = db.backup(folder() / "second.db");

    EXPECT_TRUE(opens_with(first, FIXTURE_PASSWORD));
    EXPECT_FALSE(opens_with(first, QStringLiteral("new password")));
    EXPECT_TRUE(opens_with(second, QStringLiteral("new password")));
    EXPECT_FALSE(opens_with(second, FIXTURE_PASSWORD));
}

// The stale -wal and -shm files belong to the replaced file. Both must be gone, and the new copy
// must open with the current password, not the older one.
TEST_F(BackupTest, AnExistingFileAndItsStaleLogAreReplaced) {
    const fs::path destination = folder() / "backup.db";
    test::make_encrypted_store(destination, QStringLiteral("older password"));
    test::write_file(fs::path(destination).concat("-wal"), "stale log of the old backup");
    test::write_file(fs::path(destination).concat("-shm"), "stale index");
    db.backup(destination);
    EXPECT_FALSE(fs::exists(fs::path(destination).concat("-wal")));
    EXPECT_FALSE(fs::exists(fs::path(destination).concat("-shm")));
    EXPECT_EQ(rows_in(destination, FIXTURE_PASSWORD), 1);
}

TEST_F(BackupTest, AFailedBackupLeavesNoFileBehind) {
    // More records than the page cache holds, so that the copy spills pages
    // into its file before it commits.
    db.lock();
    test::add_keys_and_values(db.path(), 20000);
    db.unlock(FIXTURE_PASSWORD);
    {
        // Failing at the backup_copied step stands for a copy that fails validation; its temporary
        // must still be removed.
        const test::FailAt failed_validation(Database::Step::backup_copied);
        EXPECT_THROW(db.backup(folder() / "backup.db"), SqlCipherDatabaseError);
    }
    EXPECT_EQ(others(), std::vector<fs::path>{});
    // The file size limit is first 0 bytes, then 1 << 20 = 1048576 bytes. Both are too small for
    // the copy, so each attempt must fail with an operational error and leave nothing.
    for (const rlim_t room : {0, 1 << 20}) {
        bool failed = false;
        {
            const test::FileSizeLimit full_disk(room);
            try {
                db.backup(folder() / "backup.db");
            } catch (const SqlCipherOperationalError&) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed) << room;
    }
    EXPECT_EQ(others(), std::vector<fs::path>{});
    EXPECT_TRUE(db.is_unlocked());
}

// A backup killed while writing into another folder leaves its hidden
// temporary there; the next backup of that name clears exactly those.
TEST_F(BackupTest, StaleTemporariesOfTheSameNameAreRemovedAndNothingElse) {
    // The stale temporaries sit in another folder, where an interrupted backup to that folder
    // would have left them.
    const fs::path elsewhere = folder() / "backups";
    fs::create_directories(elsewhere);
    const std::string hex = "0123456789abcdef0123456789abcdef";
    const std::vector<std::string> stale = {
        ".copy.db." + hex + ".backup", ".copy.db." + hex + ".backup-journal",
        ".copy.db." + hex + ".backup-wal", ".copy.db." + hex + ".backup-shm"};
    std::vector<std::string> kept = {
        ".copy.db." + hex + ".restore",           // another purpose
        ".other.db." + hex + ".backup",           // another destination
        ".copy.db." + hex.substr(1) + ".backup",  // not the random part
        ".copy.db.0123456789ABCDEF0123456789ABCDEF.backup",
        "copy.db." + hex + ".backup",  // not hidden
        ".copy.db." + hex + ".backup.old",
        ".xcopy.db." + hex + ".backup",
    };
    for (const std::string& ending : test::FOREIGN_NAME_ENDINGS)
        for (const std::string& name : stale) kept.push_back(name + ending);
    for (const std::string& name : stale) test::write_file(elsewhere / name, "left");
    for (const std::string& name : kept) test::write_file(elsewhere / name, "kept");
    // This folder differs from a stale name only in its last digit, 0 instead of f; as a folder it
    // must stay.
    fs::create_directory(elsewhere / (".copy.db." + hex.substr(0, 31) + "0.backup"));

    // backup returns the destination and removes exactly the four stale files of that name.
    EXPECT_EQ(db.backup(elsewhere / "copy.db"), elsewhere / "copy.db");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(elsewhere))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back(".copy.db." + hex.substr(0, 31) + "0.backup");  // a folder stays
    expected.push_back("copy.db");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// A locked store raises the lock error before anything is written.
TEST_F(BackupTest, ALockedStoreHasNothingToBackUp) {
    db.lock();
    try {
        db.backup(folder() / "backup.db");
        ADD_FAILURE() << "no error";
    } catch (const DatabaseLockedError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Unlock the encrypted database before accessing data."));
    }
    EXPECT_TRUE(others().empty());
}

// reset deletes the store and its side files, leaving the folder empty. It locks, clears the
// configured state and the last backup time, while display_name still gives the name read earlier.
// A second reset with nothing there does not throw.
TEST_F(BackupTest, ResetRemovesTheFileAndForgetsTheBackupTime) {
    db.execute(
        QStringLiteral("UPDATE app_metadata SET value = 'Our Money' WHERE key = "
                       "'database_name'"));
    db.record_successful_backup();
    ASSERT_EQ(db.display_name(), QStringLiteral("Our Money"));

    db.reset();
    EXPECT_FALSE(db.is_unlocked());
    EXPECT_FALSE(db.is_configured());
    EXPECT_EQ(db.last_backup_at(), std::nullopt);
    EXPECT_EQ(db.display_name(), QStringLiteral("Our Money"));
    EXPECT_TRUE(fs::is_empty(folder()));
    EXPECT_NO_THROW(db.reset());
}

// When the resetting step fails, the store ends up locked but still configured, keeps its backup
// time and still opens with the password.
TEST_F(BackupTest, AResetThatFailsLeavesTheFileLocked) {
    db.record_successful_backup();
    {
        test::FailAt fail(Database::Step::resetting);
        EXPECT_THROW(db.reset(), SqlCipherDatabaseError);
    }
    EXPECT_FALSE(db.is_unlocked());
    EXPECT_TRUE(db.is_configured());
    EXPECT_NE(db.last_backup_at(), std::nullopt);
    EXPECT_TRUE(opens_with(db.path(), FIXTURE_PASSWORD));
}

// A reader held open by another process makes reset fail as busy; the store stays unlocked and
// configured, and its one row is untouched.
TEST_F(BackupTest, AnotherProcessReadingMakesResetBusy) {
    test::StoreHolder reader(db.path(), FIXTURE_PASSWORD, test::StoreHolder::Mode::read);
    ASSERT_TRUE(reader.holding());
    try {
        db.reset();
        ADD_FAILURE() << "no error";
    } catch (const SqlCipherOperationalError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The database is currently busy and cannot be replaced."));
    }
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_TRUE(db.is_configured());
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))->at(0), Value(1));
}

}  // namespace
}  // namespace vaspen
