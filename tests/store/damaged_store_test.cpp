// A file that opens with its password and then fails a check or a read is
// damaged, never a wrong password: the unlock and the password change name it
// so, the health check keeps saying so while the store is locked, and a
// restore goes on without an unlock, keeping what the store holds. A log left
// beside the file is merged into it only once the password is proven and the
// checks pass with the log read: a wrong password, and a log that does not
// read, change nothing on disk.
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
#include "store/write_ahead_log.h"
#include "support/disk_checks.h"
#include "support/file_size_limit.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("backup password");
const QString WRONG = QStringLiteral("not the password");
const QString WRONG_PASSWORD = QStringLiteral("The password is incorrect.");
const QString WRONG_CURRENT = QStringLiteral("The current password is incorrect.");
const QString WRONG_BACKUP =
    QStringLiteral("The backup password is incorrect or the backup is invalid.");
const QString CIPHER_CHECK =
    QStringLiteral("The encrypted database failed its cipher integrity check.");
const QString CUT_SHORT = QStringLiteral("database disk image is malformed");
const QString LOCKED_HEALTH = QStringLiteral("SQLCipher database is encrypted and locked.");
const QDateTime NOW(QDate(2026, 8, 24), QTime(14, 3, 7));

using test::folder_contents;
using test::message_of;

const QString INSERT_RECORD = QStringLiteral(
    "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) "
    "VALUES ('Bank', 'Main', ?, 'v')");

void add_record(Database& db, const QString& key) { db.execute(INSERT_RECORD, {key}); }

// The keys stored in the file at `path` itself, read without a log beside it.
QStringList keys_in_file_alone(const fs::path& path, const QString& password) {
    SqlCipherConnection connection =
        Database::_open_encrypted(path, password, OpenMode::file_alone);
    return test::keys_of(connection);
}

QStringList ours(std::initializer_list<QString> more = {}) {
    QStringList keys;
    for (int i = 0; i < 5; ++i) keys << QStringLiteral("ours %1").arg(i);
    for (const QString& key : more) keys << key;
    return keys;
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
        for (const QString& key : ours()) add_record(db, key);
        security.lock();
    }
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    fs::path backup_file() const { return folder() / "backups" / "backup.db"; }
    fs::path kept_name() const { return folder() / "vaspen_pre_restore_2026-08-24_140307.db"; }
    QStringList keys() { return test::keys_of(db._session_connection()); }

    QTemporaryDir dir;
    Database db{folder() / "vaspen.db", [] { return NOW; }};
    SecurityService security{db};
};

struct Damage {
    const char* what;
    // Damages the file at `path`, whose password is `password`.
    std::function<void(const fs::path& path, const QString& password)> apply;
    // The words once the password is proven; empty: the first page is
    // unreadable, which no password tells from a wrong one.
    QString check;
};

const std::vector<Damage>& damages() {
    static const std::vector<Damage> cases = {
        {"a page of the record table",
         [](const fs::path& path, const QString& password) {
             test::overwrite_page(path, test::root_page(path, QStringLiteral("vaspen"), password));
         },
         CIPHER_CHECK},
        {"a page of an index",
         [](const fs::path& path, const QString& password) {
             test::overwrite_page(
                 path, test::root_page(path, QStringLiteral("sqlite_autoindex_app_metadata_1"),
                                       password));
         },
         CIPHER_CHECK},
        {"the SQLite structure",
         [](const fs::path& path, const QString& password) {
             test::edit_encrypted(
                 path, [](SqlCipherConnection& c) { test::break_sqlite_integrity(c); }, password);
         },
         QStringLiteral("The encrypted database failed its SQLite integrity check.")},
        // The first page whole, and the pages it counts not all there.
        {"a file cut short by a page",
         [](const fs::path& path, const QString&) {
             test::cut_file(path, fs::file_size(path) - 4096);
         },
         CUT_SHORT},
        {"a file cut to half its size",
         [](const fs::path& path, const QString&) {
             test::cut_file(path, fs::file_size(path) / 2 / 4096 * 4096);
         },
         CUT_SHORT},
        {"the first page",
         [](const fs::path& path, const QString&) { test::overwrite_page(path, 1); }, QString()},
    };
    return cases;
}

TEST_F(DamagedStoreTest, UnlockAndPasswordChangeNameADamagedFileApartFromAWrongPassword) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.what);
        const fs::path path = folder() / (std::string(damage.what) + ".db");
        fs::copy_file(db.path(), path);
        damage.apply(path, OLD);
        const QByteArray damaged = test::read_file(path);
        Database other(path);
        SecurityService gate(other);

        EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.unlock(WRONG); }), WRONG_PASSWORD);
        EXPECT_EQ(other.found_damaged(), std::nullopt);
        const bool proven = !damage.check.isEmpty();
        if (proven) {
            // Each of the two keeps what it found, also where its first read found it.
            EXPECT_EQ(message_of<DatabaseDamagedError>([&] { gate.unlock(OLD); }), damage.check);
            EXPECT_EQ(other.found_damaged(), damage.check);
            Database changed(path);
            EXPECT_EQ(message_of<DatabaseDamagedError>(
                          [&] { SecurityService(changed).change_password(OLD, NEW); }),
                      damage.check);
            EXPECT_EQ(changed.found_damaged(), damage.check);
        } else {
            EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.unlock(OLD); }), WRONG_PASSWORD);
            EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.change_password(OLD, NEW); }),
                      WRONG_CURRENT);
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
    damages().front().apply(db.path(), OLD);
    const QByteArray damaged = test::read_file(db.path());
    EXPECT_THROW(security.unlock(OLD), DatabaseDamagedError);

    const auto kept = security.restore_backup(backup_file(), NEW);
    EXPECT_EQ(kept, (SafetyBackup{kept_name(), true}));
    EXPECT_EQ(test::read_file(kept_name()), damaged);
    EXPECT_EQ(keys(), QStringList{QStringLiteral("theirs")});
    EXPECT_EQ(db.found_damaged(), std::nullopt);
    security.lock();
    EXPECT_EQ(db.check_health(), (HealthResult{true, LOCKED_HEALTH}));
    EXPECT_EQ(folder_contents(folder()).size(), 3u);  // the active file, the copy, "backups"
}

// Found damaged by the health check while unlocked, with a record added since
// the unlock: a verified backup from the session, which may still hold every
// page, keeps it; where the session cannot read the damaged page either, or
// was locked since, the file is kept as it is, and holds the record itself.
TEST_F(DamagedStoreTest, ARestoreOverAStoreTheHealthCheckFoundDamagedKeepsWhatTheSessionHeld) {
    struct Case {
        const char* what;
        bool drop_session_pages;
        bool lock_first;
    };
    const Case cases[] = {{"the session holds every page", false, false},
                          {"the session cannot read the damaged page", true, false},
                          {"locked since", false, true}};
    const fs::path sound = folder() / "sound.db";
    fs::copy_file(db.path(), sound);
    // A page that the session reads at its unlock and never writes.
    const int page = test::root_page(db.path(), QStringLiteral("notes_events"), OLD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        security.unlock(OLD);
        add_record(db, QStringLiteral("added"));
        test::overwrite_page(db.path(), page);
        EXPECT_EQ(db.check_health(), (HealthResult{false, CIPHER_CHECK}));
        if (c.drop_session_pages)
            db._session_connection().query(QStringLiteral("PRAGMA shrink_memory"));
        if (c.lock_first) {
            security.lock();
            EXPECT_EQ(db.check_health(), (HealthResult{false, CIPHER_CHECK}));
        }

        const auto kept = security.restore_backup(backup_file(), NEW);
        const bool verified = !c.drop_session_pages && !c.lock_first;
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, (SafetyBackup{kept_name(), !verified}));
        if (verified) {
            EXPECT_TRUE(test::opens_with(kept_name(), OLD));
        } else {
            EXPECT_EQ(test::read_file(kept_name()).mid((page - 1) * 4096, 4096),
                      QByteArray(4096, '\xA5'));
        }
        EXPECT_EQ(keys_in_file_alone(kept_name(), OLD), ours({QStringLiteral("added")}));
        EXPECT_EQ(keys(), QStringList{QStringLiteral("theirs")});
        EXPECT_EQ(db.check_health(), (HealthResult{true, "SQLCipher integrity check passed."}));

        // The next round starts from a sound store under OLD.
        security.lock();
        fs::remove(kept_name());
        fs::copy_file(sound, db.path(), fs::copy_options::overwrite_existing);
    }
}

TEST_F(DamagedStoreTest, ALockedStoreNeverFoundDamagedStillAsksForTheUnlock) {
    EXPECT_THROW(security.restore_backup(backup_file(), NEW), DatabaseLockedError);
    EXPECT_EQ(db.check_health(), (HealthResult{true, LOCKED_HEALTH}));
}

// A backup that opens with its password and fails its checks or its reads
// is named damaged; one whose first page does not read, and a wrong
// password, still read as a wrong password. Nothing is written either way.
TEST_F(DamagedStoreTest, ADamagedBackupIsNamedSoAndNothingIsWritten) {
    security.unlock(OLD);
    const auto before = folder_contents(folder());
    const auto backups_before = folder_contents(backup_file().parent_path());
    const fs::path damaged = backup_file().parent_path() / "damaged.db";
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.what);
        fs::copy_file(backup_file(), damaged);
        damage.apply(damaged, NEW);
        const QByteArray bytes = test::read_file(damaged);
        if (damage.check.isEmpty())
            EXPECT_EQ(
                message_of<InvalidPasswordError>([&] { security.restore_backup(damaged, NEW); }),
                WRONG_BACKUP);
        else
            EXPECT_EQ(
                message_of<DatabaseDamagedError>([&] { security.restore_backup(damaged, NEW); }),
                damage.check);
        EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.restore_backup(damaged, OLD); }),
                  WRONG_BACKUP);

        EXPECT_EQ(test::read_file(damaged), bytes);
        fs::remove(damaged);
        EXPECT_EQ(folder_contents(folder()), before);
        EXPECT_EQ(folder_contents(backup_file().parent_path()), backups_before);
    }
    EXPECT_EQ(keys().size(), 5);
    EXPECT_EQ(db.found_damaged(), std::nullopt);
}

// A log that a run ending abruptly left beside the store: a wrong password
// and a password change with it leave the file and the log as they were;
// the right password merges it, and what it holds is there.
TEST_F(DamagedStoreTest, ALogLeftBehindIsMergedOnlyOnceThePasswordIsProven) {
    const QByteArray file = test::read_file(db.path());
    const QByteArray log = test::log_of_edit(
        db.path(), [](SqlCipherConnection& c) { c.execute(INSERT_RECORD, {"logged"}); }, OLD);
    test::write_file(store::log_path(db.path()), log);
    const auto before = folder_contents(folder());

    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.unlock(WRONG); }), WRONG_PASSWORD);
    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.change_password(WRONG, NEW); }),
              WRONG_CURRENT);
    EXPECT_EQ(folder_contents(folder()), before);
    EXPECT_EQ(test::read_file(db.path()), file);

    security.unlock(OLD);
    EXPECT_EQ(keys(), ours({QStringLiteral("logged")}));
    security.lock();
    EXPECT_FALSE(fs::exists(store::log_path(db.path())));
    EXPECT_EQ(keys_in_file_alone(db.path(), OLD), ours({QStringLiteral("logged")}));
}

// Another store's log beside the store (a broken sync), or the store's own
// with a page the cipher does not read, beside a file that passes every
// check alone, in a folder whose name holds characters that a file's address
// must escape: a wrong password changes nothing on disk; the right one, to
// unlock or to change the password, sets the log aside unread under a name
// of its own and opens the file alone, with every record it holds.
TEST_F(DamagedStoreTest, ALogThatDoesNotReadIsSetAsideAndTheFileOpensAlone) {
    const fs::path odd = folder() / "a?b#c%d e";
    fs::create_directories(odd);
    const fs::path path = odd / "vaspen.db";
    fs::copy_file(db.path(), path);
    const fs::path other = folder() / "other.db";
    {
        Database other_db(other);
        other_db.create_encrypted(OLD);
        other_db.lock();
    }
    const auto add_to = [](const char* key) {
        return [key](SqlCipherConnection& c) { c.execute(INSERT_RECORD, {key}); };
    };
    const QByteArray own = test::log_of_edit(path, add_to("logged"), OLD);
    const int own_page = test::root_page(path, QStringLiteral("vaspen"), OLD);
    int own_frame = 0;
    while (test::logged_pages(own)[own_frame] != own_page) ++own_frame;
    struct Case {
        const char* what;
        QByteArray log;
    };
    const Case cases[] = {
        {"another store's log with its first page",
         test::log_of_edit(
             other,
             [](SqlCipherConnection& c) { c.execute(QStringLiteral("CREATE TABLE grown (x)")); },
             OLD)},
        {"another store's log without a first page",
         test::log_of_edit(other, add_to("theirs"), OLD)},
        {"the store's own log with a page overwritten",
         test::with_frame_overwritten(own, own_frame)},
    };
    ASSERT_EQ(test::logged_pages(cases[0].log).front(), 1);
    for (const int page : test::logged_pages(cases[1].log)) ASSERT_NE(page, 1);

    Database store(path, [] { return NOW; });
    SecurityService gate(store);
    const auto as_found = folder_contents(odd);
    const fs::path log = store::log_path(path);
    const fs::path kept = odd / "vaspen_set_aside_2026-08-24_140307.wal";
    const std::function<void()> ways[] = {[&] { gate.unlock(OLD); },
                                          [&] { gate.change_password(OLD, NEW); }};
    for (const Case& c : cases) {
        for (const auto& right_password : ways) {
            SCOPED_TRACE(c.what);
            test::write_file(log, c.log);
            const auto before = folder_contents(odd);
            EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.unlock(WRONG); }),
                      WRONG_PASSWORD);
            EXPECT_EQ(message_of<InvalidPasswordError>([&] { gate.change_password(WRONG, NEW); }),
                      WRONG_CURRENT);
            // Nothing new beside the store either, not even the log's index.
            EXPECT_EQ(folder_contents(odd), before);

            right_password();
            EXPECT_EQ(store.take_kept_beside(),
                      (std::vector<KeptBeside>{{KeptBeside::Kind::log, log, kept}}));
            EXPECT_EQ(test::read_file(kept), c.log);
            EXPECT_EQ(test::keys_of(store._session_connection()), ours());
            EXPECT_EQ(store.found_damaged(), std::nullopt);
            EXPECT_TRUE(store.check_health().ok);
            gate.lock();
            test::restore_folder(odd, as_found);
        }
    }
}

// A store of a newer schema is neither damaged nor under another password,
// and a backup of one is not restored: nothing is written.
TEST_F(DamagedStoreTest, ANewerSchemaIsNotDamage) {
    security.unlock(OLD);
    const fs::path newer = folder() / "newer.db";
    test::make_newer_version_store(newer, NEW);
    const auto before = folder_contents(folder());
    EXPECT_EQ(message_of<NewerSchemaError>([&] { security.restore_backup(newer, NEW); }),
              QStringLiteral("This database was created by a newer Vaspen schema (version 8)."));
    EXPECT_EQ(folder_contents(folder()), before);
    EXPECT_EQ(keys(), ours());
}

// The record of damage belongs to the file: it goes when a reset removes the
// file, and when a restore puts another in its place, also one that could
// not unlock the new file afterwards.
TEST_F(DamagedStoreTest, TheRecordOfDamageGoesWithTheFile) {
    damages().front().apply(db.path(), OLD);
    const fs::path damaged = folder() / "damaged.db";
    fs::copy_file(db.path(), damaged);
    EXPECT_THROW(security.unlock(OLD), DatabaseDamagedError);
    {
        const test::FailAt fail(Database::Step::restore_placed);
        EXPECT_THROW(security.restore_backup(backup_file(), NEW), RestoreIncompleteError);
    }
    EXPECT_EQ(db.found_damaged(), std::nullopt);
    EXPECT_EQ(db.check_health(), (HealthResult{true, LOCKED_HEALTH}));

    fs::copy_file(damaged, db.path(), fs::copy_options::overwrite_existing);
    EXPECT_THROW(security.unlock(OLD), DatabaseDamagedError);
    db.reset();
    EXPECT_EQ(db.found_damaged(), std::nullopt);
}

// A full disk while the damaged file is copied (here the process's file-size
// limit, which fails the write as a full disk does): the failure names the
// folder in the system's words, nothing is left under the copy's name or any
// other, and the store stays as it was.
TEST_F(DamagedStoreTest, AFullDiskWhileTheDamagedFileIsCopiedLeavesNothingBehind) {
    test::add_keys_and_values(db.path(), 300, OLD);
    damages().front().apply(db.path(), OLD);
    EXPECT_THROW(security.unlock(OLD), DatabaseDamagedError);
    ASSERT_GT(fs::file_size(db.path()), 65536u);
    const auto before = folder_contents(folder());
    QString message;
    {
        const test::FileSizeLimit full_disk(65536);
        message = message_of<FileSystemError>([&] { security.restore_backup(backup_file(), NEW); });
    }
    EXPECT_EQ(message, QStringLiteral("File too large: '") +
                           QString::fromStdString(folder().string()) + QStringLiteral("'"));
    EXPECT_EQ(folder_contents(folder()), before);
    EXPECT_EQ(db.found_damaged(), CIPHER_CHECK);
}

// An unlock of a damaged store on a full disk (here the process's file-size
// limit, which fails the index's growth as a full disk does): the failure in
// the library's words, and nothing left beside the store, not even an empty
// log that a later start would meet.
TEST_F(DamagedStoreTest, AnUnlockOnAFullDiskLeavesNothingBesideTheStore) {
    damages().front().apply(db.path(), OLD);
    const auto before = folder_contents(folder());
    QString message;
    {
        const test::FileSizeLimit full_disk(1024);
        message = message_of<SqlCipherOperationalError>([&] { security.unlock(OLD); });
    }
    EXPECT_EQ(message, QStringLiteral("disk I/O error"));
    EXPECT_EQ(folder_contents(folder()), before);
}

}  // namespace
}  // namespace vaspen
