// A file that opens with its password and then fails a check is damaged,
// never a wrong password: the unlock and the password change name it so,
// the health check keeps saying so while the store is locked, and a restore
// goes on without an unlock, keeping the damaged file as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("backup password");
const QString WRONG = QStringLiteral("not the password");
const QString WRONG_PASSWORD = QStringLiteral("The password is incorrect.");
const QString CIPHER_CHECK =
    QStringLiteral("The encrypted database failed its cipher integrity check.");
const QString LOCKED_HEALTH = QStringLiteral("SQLCipher database is encrypted and locked.");
const QDateTime NOW(QDate(2026, 8, 24), QTime(14, 3, 7));

// What an error of kind E raised by `action` says, or "<none>".
template <typename E>
QString message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error.message();
    }
    return QStringLiteral("<none>");
}

// The names and bytes of the files in `folder`.
std::map<std::string, QByteArray> folder_contents(const fs::path& folder) {
    std::map<std::string, QByteArray> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_regular_file() ? test::read_file(entry.path()) : QByteArray();
    return contents;
}

void add_record(Database& db, const QString& key) {
    db.execute(QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                              "vp_value) VALUES ('Bank', 'Main', ?, 'v')"),
               {key});
}

// A small store "vaspen.db" under OLD holding the records "ours 0" to "ours 4",
// locked, and an encrypted backup under NEW holding "theirs".
class DamagedStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(backup_file().parent_path());
        {
            Database backup_db(backup_file());
            backup_db.create_encrypted(NEW);
            add_record(backup_db, QStringLiteral("theirs"));
            backup_db.lock();
        }
        security.set_password(OLD);
        for (int i = 0; i < 5; ++i) add_record(db, QStringLiteral("ours %1").arg(i));
        security.lock();
    }
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    fs::path backup_file() const { return folder() / "backups" / "backup.db"; }
    QStringList keys() { return test::keys_of(db._session_connection()); }

    QTemporaryDir dir;
    Database db{folder() / "vaspen.db", [] { return NOW; }};
    SecurityService security{db};
};

struct Damage {
    const char* what;
    // Damages the file at `path`, whose password is OLD.
    std::function<void(const fs::path& path)> apply;
    // The check's words once the password is proven; empty: the first page
    // is unreadable, which no password tells from a wrong one.
    QString check;
};

const std::vector<Damage>& damages() {
    static const std::vector<Damage> cases = {
        {"a page of the record table",
         [](const fs::path& path) {
             test::overwrite_page(path, test::root_page(path, QStringLiteral("vaspen"), OLD));
         },
         CIPHER_CHECK},
        {"a page of an index",
         [](const fs::path& path) {
             test::overwrite_page(
                 path,
                 test::root_page(path, QStringLiteral("sqlite_autoindex_app_metadata_1"), OLD));
         },
         CIPHER_CHECK},
        {"the SQLite structure",
         [](const fs::path& path) {
             test::edit_encrypted(
                 path, [](SqlCipherConnection& c) { test::break_sqlite_integrity(c); }, OLD);
         },
         QStringLiteral("The encrypted database failed its SQLite integrity check.")},
        {"the first page", [](const fs::path& path) { test::overwrite_page(path, 1); }, QString()},
    };
    return cases;
}

TEST_F(DamagedStoreTest, UnlockAndPasswordChangeNameADamagedFileApartFromAWrongPassword) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.what);
        const fs::path path = folder() / (std::string(damage.what) + ".db");
        fs::copy_file(db.path(), path);
        damage.apply(path);
        const QByteArray damaged = test::read_file(path);
        Database other(path);
        SecurityService gate(other);

        EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.unlock(WRONG); }), WRONG_PASSWORD);
        EXPECT_EQ(other.found_damaged(), std::nullopt);
        const bool proven = !damage.check.isEmpty();
        if (proven) {
            EXPECT_EQ(message_of<DatabaseDamagedError>([&] { gate.unlock(OLD); }), damage.check);
            EXPECT_EQ(message_of<DatabaseDamagedError>([&] { gate.change_password(OLD, NEW); }),
                      damage.check);
        } else {
            EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.unlock(OLD); }), WRONG_PASSWORD);
            EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.change_password(OLD, NEW); }),
                      QStringLiteral("The current password is incorrect."));
        }
        EXPECT_FALSE(gate.is_unlocked());
        EXPECT_EQ(test::read_file(path), damaged);

        // Locked, the store keeps saying what the unlock found; a wrong
        // password proves nothing and takes nothing back.
        const HealthResult health =
            proven ? HealthResult{false, damage.check} : HealthResult{true, LOCKED_HEALTH};
        EXPECT_EQ(other.check_health(), health);
        EXPECT_THROW(gate.unlock(WRONG), InvalidPasswordError);
        const std::optional<QString> found = proven ? std::optional(damage.check) : std::nullopt;
        EXPECT_EQ(other.found_damaged(), found);
    }
}

// The unlock found the file damaged: the restore goes on locked, keeps the
// file byte for byte under a safety backup's name, and brings the backup in.
TEST_F(DamagedStoreTest, ARestoreOverAStoreFoundDamagedKeepsItsFileAsItIs) {
    damages().front().apply(db.path());
    const QByteArray damaged = test::read_file(db.path());
    EXPECT_THROW(security.unlock(OLD), DatabaseDamagedError);

    const auto kept = security.restore_backup(backup_file(), NEW);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, folder() / "vaspen_pre_restore_2026-08-24_140307.db");
    EXPECT_EQ(test::read_file(*kept), damaged);
    EXPECT_EQ(keys(), QStringList{QStringLiteral("theirs")});
    EXPECT_EQ(db.found_damaged(), std::nullopt);
    security.lock();
    EXPECT_EQ(db.check_health(), (HealthResult{true, LOCKED_HEALTH}));
    EXPECT_EQ(folder_contents(folder()).size(), 3u);  // the active file, the copy, "backups"
}

// Found damaged by the health check while unlocked: the session cannot make
// a verified backup of it, so its file is kept as it is too, whether the
// store was locked since or not.
TEST_F(DamagedStoreTest, ARestoreOverAStoreTheHealthCheckFoundDamagedKeepsItsFileAsItIs) {
    for (const bool lock_first : {false, true}) {
        SCOPED_TRACE(lock_first ? "locked since" : "unlocked");
        fs::copy_file(db.path(), folder() / "sound.db");
        security.unlock(OLD);
        const int page = test::root_page(db.path(), QStringLiteral("vaspen"), OLD);
        test::overwrite_page(db.path(), page);
        EXPECT_EQ(db.check_health(), (HealthResult{false, CIPHER_CHECK}));
        if (lock_first) {
            security.lock();
            EXPECT_EQ(db.check_health(), (HealthResult{false, CIPHER_CHECK}));
        }

        const auto kept = security.restore_backup(backup_file(), NEW);
        ASSERT_TRUE(kept);
        EXPECT_EQ(test::read_file(*kept).mid((page - 1) * 4096, 4096), QByteArray(4096, '\xA5'));
        EXPECT_EQ(keys(), QStringList{QStringLiteral("theirs")});
        EXPECT_EQ(db.check_health(), (HealthResult{true, "SQLCipher integrity check passed."}));

        // The next round starts from a sound store under OLD.
        security.lock();
        fs::remove(*kept);
        platform::replace_file(folder() / "sound.db", db.path());
    }
}

TEST_F(DamagedStoreTest, ALockedStoreNeverFoundDamagedStillAsksForTheUnlock) {
    EXPECT_THROW(security.restore_backup(backup_file(), NEW), DatabaseLockedError);
    EXPECT_EQ(db.check_health(), (HealthResult{true, LOCKED_HEALTH}));
}

// A backup that opens with its password and fails its checks is named
// damaged; one whose first page does not read still reads as a wrong
// password. Nothing is written either way.
TEST_F(DamagedStoreTest, ADamagedBackupIsNamedSoAndNothingIsWritten) {
    security.unlock(OLD);
    const auto before = folder_contents(folder());
    const auto backups_before = folder_contents(backup_file().parent_path());
    const fs::path damaged = backup_file().parent_path() / "damaged.db";
    fs::copy_file(backup_file(), damaged);
    test::overwrite_page(damaged, test::root_page(damaged, QStringLiteral("vaspen"), NEW));
    EXPECT_EQ(message_of<DatabaseDamagedError>([&] { security.restore_backup(damaged, NEW); }),
              CIPHER_CHECK);
    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.restore_backup(damaged, OLD); }),
              QStringLiteral("The backup password is incorrect or the backup is invalid."));
    test::overwrite_page(damaged, 1);
    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.restore_backup(damaged, NEW); }),
              QStringLiteral("The backup password is incorrect or the backup is invalid."));

    EXPECT_EQ(folder_contents(folder()), before);
    fs::remove(damaged);
    EXPECT_EQ(folder_contents(backup_file().parent_path()), backups_before);
    EXPECT_EQ(keys().size(), 5);
    EXPECT_EQ(db.found_damaged(), std::nullopt);
}

}  // namespace
}  // namespace vaspen
