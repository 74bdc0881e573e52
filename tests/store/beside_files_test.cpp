// What lies beside the database is never played or merged into it unproven,
// and never lost: another database's journal is set aside once the file
// alone takes the password; a log damaged in the middle is copied with the
// file before its readable part is merged; an index that another process
// holds stays where it is. A store that cannot be unlocked can still be
// restored from a backup, keeping its file as it is, and a backup on a
// read-only medium is restored like any other.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "store/journal.h"
#include "store/write_ahead_log.h"
#include "support/disk_checks.h"
#include "support/read_only_folder.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::folder_contents;
using test::message_of;

const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("backup password");
const QString WRONG = QStringLiteral("not the password");
const QString WRONG_PASSWORD = QStringLiteral("The password is incorrect.");
const QDateTime NOW(QDate(2026, 8, 24), QTime(14, 3, 7));
const QString INSERT_RECORD = QStringLiteral(
    "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) "
    "VALUES ('Bank', 'Main', ?, 'v')");

QStringList ours(std::initializer_list<QString> more = {}) {
    QStringList keys;
    for (int i = 0; i < 5; ++i) keys << QStringLiteral("ours %1").arg(i);
    for (const QString& key : more) keys << key;
    return keys;
}

QStringList keys_in(const fs::path& path, const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    return test::keys_of(connection);
}

void commit_record(const fs::path& path, const QString& password, const QString& key) {
    test::edit_encrypted(
        path, [&](SqlCipherConnection& c) { c.execute(INSERT_RECORD, {key}); }, password);
}

// A store "vaspen.db" under OLD holding "ours 0" to "ours 4", locked and in
// the state a start meets it, and an encrypted backup under NEW holding
// "theirs".
class BesideFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(backup_file().parent_path());
        {
            Database backup_db(backup_file());
            backup_db.create_encrypted(NEW);
            backup_db.execute(INSERT_RECORD, {QStringLiteral("theirs")});
            backup_db.lock();
        }
        security.set_password(OLD);
        for (const QString& key : ours()) db.execute(INSERT_RECORD, {key});
        security.lock();
        db.take_kept_beside();
        as_set_up = folder_contents(folder());
    }
    fs::path folder() const { return platform::resolve_path(platform::to_path(dir.path())); }
    fs::path backup_file() const { return folder() / "backups" / "backup.db"; }
    fs::path in_folder(const char* name) const { return folder() / name; }
    QStringList keys() { return test::keys_of(db._session_connection()); }
    // The folder back as SetUp left it, the store locked.
    void start_again() {
        security.lock();
        db.take_kept_beside();
        test::restore_folder(folder(), as_set_up);
    }

    QTemporaryDir dir;
    Database db{folder() / "vaspen.db", [] { return NOW; }};
    SecurityService security{db};
    std::map<std::string, QByteArray> as_set_up;
};

// The journal that another store's process, ended in the middle of a
// transaction, left behind; that store under the same password, so that
// nothing but the salt tells the two apart.
QByteArray foreign_journal(const fs::path& folder) {
    const fs::path other = folder / "elsewhere" / "other.db";
    fs::create_directories(other.parent_path());
    test::make_encrypted_store(other, OLD);
    test::add_keys_and_values(other, 300, OLD);
    return test::hot_journal_of(other, OLD);
}

// Another store's journal beside the store: a wrong password, the checks of a
// restore and the store's own lock change nothing on disk; the right
// password never plays it, whatever meets it first, and keeps its bytes
// under a name of its own.
TEST_F(BesideFilesTest, AnotherStoresJournalIsNeverPlayedIntoTheStore) {
    const QByteArray journal = foreign_journal(folder());
    const fs::path beside = store::journal_path(db.path());
    const fs::path kept = in_folder("vaspen_set_aside_2026-08-24_140307.journal");
    const fs::path safety = in_folder("vaspen_pre_restore_2026-08-24_140307.db");
    const QByteArray file = test::read_file(db.path());
    struct Way {
        const char* what;
        std::function<void()> act;
        QStringList keys;
    };
    const Way ways[] = {
        {"an unlock", [&] { security.unlock(OLD); }, ours()},
        {"a password change", [&] { security.change_password(OLD, WRONG); }, ours()},
        {"a restore that comes to it unlocked",
         [&] {
             fs::remove(beside);
             security.unlock(OLD);
             test::write_file(beside, journal);
             security.restore_backup(backup_file(), NEW);
             EXPECT_EQ(keys_in(safety, OLD), ours());
         },
         {QStringLiteral("theirs")}},
        {"a restore without an unlock",
         [&] {
             security.restore_backup(backup_file(), NEW, UnverifiedCopy::allowed);
             EXPECT_EQ(test::read_file(safety), file);
         },
         {QStringLiteral("theirs")}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        test::write_file(beside, journal);
        const auto before = folder_contents(folder());
        EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.unlock(WRONG); }),
                  WRONG_PASSWORD);
        EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.change_password(WRONG, NEW); }),
                  QStringLiteral("The current password is incorrect."));
        EXPECT_THROW(security.restore_backup(backup_file(), NEW), DatabaseLockedError);
        EXPECT_EQ(folder_contents(folder()), before);

        way.act();
        EXPECT_EQ(db.take_kept_beside(),
                  (std::vector<KeptBeside>{{KeptBeside::Kind::journal, beside, kept}}));
        EXPECT_EQ(test::read_file(kept), journal);
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_EQ(keys(), way.keys);
        start_again();
    }
}

// A log whose current part has whole commits after a frame that fails its
// checksum: SQLite reads it up to that frame, so the file and the log are
// copied as they were before that part is merged, and the user told. A
// torn last transaction (no whole commit after the break) is merged as the
// library reads it. A wrong password copies nothing.
TEST_F(BesideFilesTest, ALogDamagedInTheMiddleIsCopiedWithTheFileBeforeItIsMerged) {
    const QByteArray file = test::read_file(db.path());
    const QByteArray log = test::log_of_edit(
        db.path(),
        [](SqlCipherConnection& c) {
            for (int i = 0; i < 6; ++i) {
                c.execute(INSERT_RECORD, {QStringLiteral("logged %1").arg(i)});
                c.commit();
            }
        },
        OLD);
    const std::vector<int> commits = test::commit_frames(log);
    ASSERT_EQ(commits.size(), 6u);
    const auto logged = [](int count) {
        QStringList keys = ours();
        for (int i = 0; i < count; ++i) keys << QStringLiteral("logged %1").arg(i);
        return keys;
    };
    struct Case {
        const char* what;
        QByteArray log;
        QStringList keys;
        bool copied;
    };
    const Case cases[] = {
        {"a frame of the third commit", test::with_frame_damaged(log, commits[1] + 1), logged(2),
         true},
        {"the frame that ends the last commit", test::with_frame_damaged(log, commits[5]),
         logged(5), false},
        {"the last frame cut short", log.left(log.size() - 100), logged(5), false},
        {"a log read whole", log, logged(6), false},
    };
    const fs::path beside = store::log_path(db.path());
    const fs::path log_copy = in_folder("vaspen_log_damaged_2026-08-24_140307.wal");
    const fs::path file_copy = in_folder("vaspen_log_damaged_2026-08-24_140307.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_file(beside, c.log);
        const auto before = folder_contents(folder());
        EXPECT_THROW(security.unlock(WRONG), InvalidPasswordError);
        EXPECT_EQ(folder_contents(folder()), before);

        security.unlock(OLD);
        EXPECT_EQ(keys(), c.keys);
        if (c.copied) {
            EXPECT_EQ(db.take_kept_beside(),
                      (std::vector<KeptBeside>{
                          {KeptBeside::Kind::damaged_log, beside, log_copy, file_copy}}));
            EXPECT_EQ(test::read_file(log_copy), c.log);
            EXPECT_EQ(test::read_file(file_copy), file);
        } else {
            EXPECT_EQ(db.take_kept_beside(), std::vector<KeptBeside>{});
            EXPECT_FALSE(fs::exists(log_copy));
        }
        start_again();
    }
}

// Cut in half under an open session, the file no longer takes the session's
// log; the session still holds every page, so its verified safety backup
// keeps every record, and the restore goes on from there.
TEST_F(BesideFilesTest, ARestoreGoesOnOnceItsVerifiedSafetyBackupExists) {
    // Large enough that half of it is missed: SQLite then refuses to merge a
    // log into it.
    test::add_keys_and_values(db.path(), 2000, OLD);
    security.unlock(OLD);
    db.execute(INSERT_RECORD, {QStringLiteral("added")});
    test::cut_file(db.path(), fs::file_size(db.path()) / 2 / 4096 * 4096);

    const auto safety = security.restore_backup(backup_file(), NEW);
    ASSERT_TRUE(safety);
    EXPECT_FALSE(safety->unverified);
    EXPECT_EQ(keys_in(safety->path, OLD).size(), 2006);
    EXPECT_EQ(keys_in(safety->path, OLD).back(), QStringLiteral("added"));
    EXPECT_EQ(keys(), QStringList{QStringLiteral("theirs")});
    security.lock();
    EXPECT_EQ(folder_contents(folder()).size(), 3u);  // the store, its safety backup, "backups"
}

// A store that no password opens, whatever the reason, is restored without an
// unlock once the user allows it: its file and the log beside it are kept
// byte for byte under names of their own, unverified, nothing is deleted, and
// the kept copy is itself a backup the program restores.
TEST_F(BesideFilesTest, AStoreThatCannotBeUnlockedIsRestoredKeepingItsFileAsItIs) {
    const fs::path safety = in_folder("vaspen_pre_restore_2026-08-24_140307.db");
    const fs::path safety_log = in_folder("vaspen_pre_restore_2026-08-24_140307.wal");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::optional<QByteArray> log;
    };
    const QByteArray log = test::log_of_edit(
        db.path(),
        [](SqlCipherConnection& c) { c.execute(INSERT_RECORD, {QStringLiteral("logged")}); }, OLD);
    const Case cases[] = {
        {"the first page damaged past its salt",
         [&] {
             QByteArray bytes = test::read_file(db.path());
             bytes.replace(16, 84, QByteArray(84, '\xA5'));
             test::write_file(db.path(), bytes);
         },
         std::nullopt},
        {"a newer version's store",
         [&] {
             fs::remove(db.path());
             test::make_newer_version_store(db.path(), OLD);
         },
         std::nullopt},
        {"a forgotten password, with a log left beside it",
         [&] { test::write_file(store::log_path(db.path()), log); }, log},
    };
    const auto backups = folder_contents(backup_file().parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const QByteArray file = test::read_file(db.path());
        EXPECT_THROW(security.restore_backup(backup_file(), NEW), DatabaseLockedError);

        const auto kept = security.restore_backup(backup_file(), NEW, UnverifiedCopy::allowed);
        EXPECT_EQ(kept,
                  (SafetyBackup{safety, true, c.log ? std::optional(safety_log) : std::nullopt}));
        EXPECT_EQ(test::read_file(safety), file);
        if (c.log) {
            EXPECT_EQ(test::read_file(safety_log), *c.log);
        }
        EXPECT_EQ(keys(), QStringList{QStringLiteral("theirs")});
        EXPECT_EQ(folder_contents(backup_file().parent_path()), backups);
        if (c.log) {
            // The kept copy, a backup now, with the password once remembered.
            security.restore_backup(safety, OLD);
            EXPECT_EQ(keys(), ours());
        }
        start_again();
    }
}

// Another process holding the file's index, during a refused attempt and
// during a backup's read: its index stays, and nothing it or a third
// connection commits is lost.
TEST_F(BesideFilesTest, AnIndexAnotherProcessHoldsStaysAndNothingCommittedIsLost) {
    {
        test::StoreHolder holder(db.path(), OLD, test::StoreHolder::Mode::commit);
        ASSERT_TRUE(holder.holding());
        EXPECT_THROW(security.unlock(WRONG), InvalidPasswordError);
        EXPECT_THROW(security.change_password(WRONG, NEW), InvalidPasswordError);
        commit_record(db.path(), OLD, QStringLiteral("third"));
    }
    security.unlock(OLD);
    EXPECT_EQ(keys(), ours({QStringLiteral("held commit"), QStringLiteral("third")}));

    std::optional<test::StoreHolder> holder;
    Database::set_step_hook_for_testing([&](Database::Step step) {
        if (step == Database::Step::restore_copied && !holder)
            holder.emplace(backup_file(), NEW, test::StoreHolder::Mode::commit);
    });
    security.restore_backup(backup_file(), NEW);
    Database::set_step_hook_for_testing({});
    ASSERT_TRUE(holder && holder->holding());
    commit_record(backup_file(), NEW, QStringLiteral("third"));
    holder->release();
    EXPECT_EQ(keys_in(backup_file(), NEW),
              (QStringList{QStringLiteral("theirs"), QStringLiteral("held commit"),
                           QStringLiteral("third")}));
}

// A backup on a read-only medium is restored like any other, with or without
// an unlock first and with its own log beside it; nothing is written beside
// it, and a backup's read leaves nothing there on a writable medium either.
TEST_F(BesideFilesTest, ABackupOnAReadOnlyMediumIsRestoredAndNothingIsWrittenBesideIt) {
    const fs::path backups = backup_file().parent_path();
    struct Case {
        const char* what;
        bool unlocked_first;
        bool with_log;
    };
    const Case cases[] = {{"no database yet", false, false},
                          {"an unlocked database", true, false},
                          {"the backup's own log beside it", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList expected{QStringLiteral("theirs")};
        if (c.with_log) {
            test::write_file(store::log_path(backup_file()),
                             test::log_of_edit(
                                 backup_file(),
                                 [](SqlCipherConnection& connection) {
                                     connection.execute(INSERT_RECORD, {QStringLiteral("logged")});
                                 },
                                 NEW));
            expected << QStringLiteral("logged");
        }
        const auto before = folder_contents(backups);
        const fs::path active = folder() / c.what / "vaspen.db";
        fs::create_directories(active.parent_path());
        if (c.unlocked_first) test::make_encrypted_store(active, OLD);

        // Written: a child must never carry a parent's connection.
        const int status = test::run_with_read_only_folder(backups, [&] {
            Database child_db(active);
            SecurityService child(child_db);
            if (c.unlocked_first) child.unlock(OLD);
            child.restore_backup(backup_file(), NEW);
            return test::keys_of(child_db._session_connection()) == expected ? 0 : 1;
        });
        if (status == test::NO_READ_ONLY_MOUNT) GTEST_SKIP() << "no read-only mount can be made";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(folder_contents(backups), before);

        Database writable(folder() / c.what / "again.db");
        SecurityService(writable).restore_backup(backup_file(), NEW);
        EXPECT_EQ(test::keys_of(writable._session_connection()), expected);
        EXPECT_EQ(folder_contents(backups), before);
    }
}

// The journal mode that the file at `path` names: what a connection meets
// at its first read.
QString journal_mode_of(const fs::path& path, const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    return (*connection.query_one(QStringLiteral("PRAGMA journal_mode")))[0].text();
}

// The one finished file under a working name of `purpose` in `folder`.
fs::path working_file(const fs::path& folder, const QString& purpose) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (QString::fromStdString(entry.path().filename().string())
                .endsWith(QLatin1Char('.') + purpose))
            return entry.path();
    ADD_FAILURE() << "no working file for " << purpose.toStdString();
    return {};
}

// Every file the store puts in the active file's place is in write-ahead-log
// mode already: the first unlock never switches the mode of the active file,
// which would write a journal beside it, so that a journal found there is
// never the store's own.
TEST_F(BesideFilesTest, EveryFileThatTakesTheActiveFilesPlaceIsInWriteAheadLogModeAlready) {
    const fs::path legacy_backup = backup_file().parent_path() / "legacy.db";
    test::make_legacy_plaintext(legacy_backup);
    // A backup in its maker's rollback mode, as older versions left them.
    const fs::path rollback_backup = backup_file().parent_path() / "rollback.db";
    test::make_encrypted_store(rollback_backup, NEW);
    const auto fresh = [&](const char* name) {
        fs::create_directories(folder() / name);
        return folder() / name / "vaspen.db";
    };
    const fs::path first = fresh("first");
    const fs::path migrated = fresh("migrated");
    test::make_legacy_plaintext(migrated);
    struct Case {
        const char* what;
        fs::path active;
        Database::Step step;
        QString purpose;
        QString password;
        std::function<void(SecurityService&)> act;
    };
    const Case cases[] = {
        {"a first password", first, Database::Step::create_built, QStringLiteral("create"), OLD,
         [](SecurityService& s) { s.set_password(OLD); }},
        {"a restore", db.path(), Database::Step::replacing, QStringLiteral("restore"), NEW,
         [&](SecurityService& s) {
             s.unlock(OLD);
             s.restore_backup(rollback_backup, NEW);
         }},
        {"a migration", migrated, Database::Step::legacy_built, QStringLiteral("migration"),
         test::FIXTURE_PASSWORD, [](SecurityService& s) { s.unlock(test::FIXTURE_PASSWORD); }},
        {"a legacy restore", db.path(), Database::Step::replacing, QStringLiteral("legacy_restore"),
         test::FIXTURE_PASSWORD,
         [&](SecurityService& s) {
             s.unlock(NEW);
             s.restore_backup(legacy_backup, test::FIXTURE_PASSWORD);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database store(c.active);
        SecurityService gate(store);
        QString mode;
        Database::set_step_hook_for_testing([&](Database::Step step) {
            if (step == c.step && mode.isEmpty())
                mode = journal_mode_of(working_file(c.active.parent_path(), c.purpose), c.password);
        });
        c.act(gate);
        Database::set_step_hook_for_testing({});
        EXPECT_EQ(mode, QStringLiteral("wal"));
        gate.lock();
    }
}

// A password change stopped between its re-key and the checkpoint leaves the
// re-keyed pages in the log, with the file's own salt: the old password is
// still wrong there, and nothing is set aside; the new one opens every record.
TEST_F(BesideFilesTest, AStoppedPasswordChangesLogIsTheStoresOwn) {
    test::write_file(store::log_path(db.path()),
                     test::log_of_edit(
                         db.path(),
                         [](SqlCipherConnection& c) {
                             c.execute(QStringLiteral("PRAGMA rekey = 'backup password'"));
                         },
                         OLD));
    const auto before = folder_contents(folder());
    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.unlock(OLD); }), WRONG_PASSWORD);
    EXPECT_THROW(security.change_password(OLD, WRONG), InvalidPasswordError);
    EXPECT_EQ(folder_contents(folder()), before);

    security.unlock(NEW);
    EXPECT_EQ(keys(), ours());
    EXPECT_EQ(db.take_kept_beside(), std::vector<KeptBeside>{});
}

// A file cut short with another store's log beside it: the right password
// reads the file's first page, so the log is set aside and the file named
// damaged; a wrong one still reads as wrong, and changes nothing.
TEST_F(BesideFilesTest, AFileCutShortWithAnotherStoresLogIsNamedDamaged) {
    const fs::path other = folder() / "elsewhere" / "other.db";
    fs::create_directories(other.parent_path());
    {
        Database other_db(other);
        other_db.create_encrypted(OLD);
        other_db.lock();
    }
    const QByteArray log = test::log_of_edit(
        other, [](SqlCipherConnection& c) { c.execute(QStringLiteral("CREATE TABLE grown (x)")); },
        OLD);
    ASSERT_EQ(test::logged_pages(log).front(), 1);
    test::cut_file(db.path(), fs::file_size(db.path()) - 4096);
    test::write_file(store::log_path(db.path()), log);
    const auto before = folder_contents(folder());

    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.unlock(WRONG); }), WRONG_PASSWORD);
    EXPECT_EQ(folder_contents(folder()), before);
    EXPECT_EQ(message_of<DatabaseDamagedError>([&] { security.unlock(OLD); }),
              QStringLiteral("database disk image is malformed"));
    const fs::path kept = in_folder("vaspen_set_aside_2026-08-24_140307.wal");
    EXPECT_EQ(db.take_kept_beside(),
              (std::vector<KeptBeside>{{KeptBeside::Kind::log, store::log_path(db.path()), kept}}));
    EXPECT_EQ(test::read_file(kept), log);
}

}  // namespace
}  // namespace vaspen
