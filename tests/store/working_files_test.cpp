// Working files: temporary and free names, side files, the checkpoint and
// the swap of a finished file into the active place.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sqlite_helper.h"
#include "store/working_files.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"
#include "support/temp_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;

// The exact text expected on a SqlCipherOperationalError when another process holds the database;
// the busy test compares it verbatim.
const QString BUSY = QStringLiteral("The database is currently busy and cannot be replaced.");

// Each test gets its own QTemporaryDir, which is deleted with its contents when the fixture is
// destroyed, so files from one test never reach the next.
class WorkingFilesTest : public ::testing::Test {
protected:
    // Only joins the test directory with name; nothing is created on disk.
    fs::path file(const QString& name) const {
        return platform::to_path(dir.path()) / platform::to_path(name);
    }
    // Appends to the whole file name instead of replacing the extension, so "x.db" with "-wal"
    // gives "x.db-wal", the name SQLite gives its side files.
    static fs::path with_suffix(fs::path path, const char* suffix) { return path += suffix; }
    // On an unlocked store this one insert leaves pages in the -wal log, which the checkpoint test
    // needs to be non-empty before it checkpoints.
    static void add_row(Database& db) {
        db.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value) VALUES ('Bank', 'Main', 'pin', '1234')"));
    }
    QTemporaryDir dir;
};

// Two calls with the same tag must give different names in the database's own folder, and asking
// for a name must not create the file.
TEST_F(WorkingFilesTest, TemporaryNamesAreHiddenSiblingsAndNeverRepeat) {
    Database db(file("vaspen.db"));
    const fs::path first = db._temporary_path(QStringLiteral("create"));
    const fs::path second = db._temporary_path(QStringLiteral("create"));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), db.path().parent_path());
    // The accepted form is a leading dot, the database's file name, 32 lowercase hex digits and
    // the tag, as in ".vaspen.db.<hex>.create".
    const QRegularExpression form(QStringLiteral("^\\.vaspen\\.db\\.[0-9a-f]{32}\\.create$"));
    EXPECT_TRUE(form.match(platform::to_qstring(first.filename())).hasMatch()) << first;
    EXPECT_FALSE(fs::exists(first));
}

// A file under the final name is on disk: the copy is flushed whole, under
// its working name, before anything exists under the final one.
TEST_F(WorkingFilesTest, ACopyIsFlushedUnderItsWorkingNameBeforeItIsNamed) {
    const fs::path from = file(QStringLiteral("from.db"));
    const fs::path to = file(QStringLiteral("to.db"));
    test::write_bytes(from, "whole");
    // One record per flush: the path flushed, its bytes at that moment, and whether the final name
    // already existed.
    struct Flush {
        fs::path path;
        std::string bytes;
        bool named;
    };
    std::vector<Flush> flushes;
    // The hook captures flushes and to by reference, so it must be cleared before they go out of
    // scope.
    platform::set_flush_hook_for_testing([&](const fs::path& path) {
        flushes.push_back({path, test::read_bytes(path), fs::exists(to)});
    });
    // Clears the hook on every exit, including a failed ASSERT that returns early, so later tests
    // do not write into a destroyed vector.
    const auto end_hook = qScopeGuard([] { platform::set_flush_hook_for_testing({}); });
    fs::path working;
    store::build_then_name(to, [&](const fs::path& building) {
        working = building;
        platform::copy_file_to_disk(from, building);
    });
    // Exactly one flush: the working file with its full content, while to did not yet exist; only
    // then does "whole" appear under to.
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(flushes[0].path, working);
    EXPECT_EQ(flushes[0].bytes, "whole");
    EXPECT_FALSE(flushes[0].named);
    EXPECT_EQ(test::read_bytes(to), "whole");
}

TEST_F(WorkingFilesTest, AvailablePathTakesTheFirstFreeNumber) {
    struct Case {
        const char* name;
        std::vector<const char*> taken;  // files, or folders when ending in "/"
        const char* expected;
    };
    // With x.db, x_1.db and x_3.db taken, 1 is skipped and 2 is free, so a gap is filled before
    // higher numbers. A folder counts as taken. The number goes before the last extension only
    // ("a.b.db" gives "a.b_1.db"), or at the end when there is none.
    const std::vector<Case> cases = {
        {"x.db", {}, "x.db"},
        {"x.db", {"x.db"}, "x_1.db"},
        {"x.db", {"x.db", "x_1.db", "x_3.db"}, "x_2.db"},
        {"x.db", {"x.db/"}, "x_1.db"},
        {"x", {"x"}, "x_1"},
        {"a.b.db", {"a.b.db"}, "a.b_1.db"},
    };
    for (const auto& c : cases) {
        // A fresh folder per case keeps one case's files from taking names in the next.
        QTemporaryDir scratch;
        const fs::path folder = platform::to_path(scratch.path());
        for (const std::string taken : c.taken) {
            if (taken.back() == '/')
                fs::create_directory(folder / taken.substr(0, taken.size() - 1));
            else
                test::write_file(folder / taken, "x");
        }
        // The streamed text names the failing case, since all cases share this one assertion.
        EXPECT_EQ(Database::_available_path(folder / c.name), folder / c.expected)
            << c.name << " with " << c.taken.size() << " taken";
    }
}

// x.db and x_1.db to x_999.db all exist, so no number is left and the call must throw. FAIL() runs
// only if it returns.
TEST_F(WorkingFilesTest, AvailablePathGivesUpAfter999) {
    test::write_file(file("x.db"), "x");
    for (int n = 1; n <= 999; ++n) test::write_file(file(QStringLiteral("x_%1.db").arg(n)), "x");
    try {
        Database::_available_path(file("x.db"));
        FAIL() << "no error";
    } catch (const FileExistsError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to create a unique backup filename."));
    }
}

TEST_F(WorkingFilesTest, SideFilesAreRemovedWhereTheyExist) {
    const fs::path db = file("x.db");
    // With no side files at all the call must still succeed.
    EXPECT_NO_THROW(Database::_remove_sidecar_files(db));
    test::write_file(db, "db");
    test::write_file(with_suffix(db, "-wal"), "wal");
    test::write_file(with_suffix(db, "-shm"), "shm");
    Database::_remove_sidecar_files(db);
    EXPECT_FALSE(fs::exists(with_suffix(db, "-wal")));
    EXPECT_FALSE(fs::exists(with_suffix(db, "-shm")));
    // Only the -wal and -shm files go; the database beside them stays.
    EXPECT_TRUE(fs::exists(db));
}

// A missing file and a locked store both make the checkpoint do nothing without error. On an
// unlocked store it truncates the log to zero bytes and leaves the store unlocked.
TEST_F(WorkingFilesTest, CheckpointEmptiesTheLogOnlyWhileUnlocked) {
    Database missing(file("missing.db"));
    EXPECT_NO_THROW(missing._checkpoint_active_database());

    Database db(file("vaspen.db"));
    db.create_encrypted(FIXTURE_PASSWORD);
    add_row(db);
    const fs::path wal = with_suffix(db.path(), "-wal");
    ASSERT_GT(fs::file_size(wal), 0u);
    db._checkpoint_active_database();
    EXPECT_EQ(fs::file_size(wal), 0u);
    EXPECT_TRUE(db.is_unlocked());

    db.lock();
    EXPECT_NO_THROW(db._checkpoint_active_database());
}

// The replacement is moved, not copied, and the old file's log and index are removed so they are
// not applied to the new file. The store stays locked, and only the replacement's password opens
// it.
TEST_F(WorkingFilesTest, ReplaceWhileLockedDropsStaleSideFilesAndMovesTheFile) {
    Database db(file("vaspen.db"));
    test::make_encrypted_store(db.path(), QStringLiteral("old password"));
    test::write_file(with_suffix(db.path(), "-wal"), "stale log of the old file");
    test::write_file(with_suffix(db.path(), "-shm"), "stale index");
    const fs::path replacement = file("new.db");
    test::make_encrypted_store(replacement);

    db._replace_active_file(replacement, false);
    EXPECT_FALSE(fs::exists(replacement));
    EXPECT_FALSE(fs::exists(with_suffix(db.path(), "-wal")));
    EXPECT_FALSE(fs::exists(with_suffix(db.path(), "-shm")));
    EXPECT_FALSE(db.is_unlocked());
    db.unlock(FIXTURE_PASSWORD);
}

// A failed move still locks the store but keeps the committed row in the old file. After a
// successful move the old password is refused and the new file's table is empty.
TEST_F(WorkingFilesTest, ReplaceWhileUnlockedLocksAndKeepsTheOldWritesOnAFailedMove) {
    Database db(file("vaspen.db"));
    db.create_encrypted(QStringLiteral("old password"));
    add_row(db);
    // The move fails: the store is locked and the old file keeps the session's write.
    EXPECT_THROW(db._replace_active_file(file("absent.db"), false), FileNotFoundError);
    EXPECT_FALSE(db.is_unlocked());
    db.unlock(QStringLiteral("old password"));
    EXPECT_EQ(db.fetch_all(QStringLiteral("SELECT vp_ID FROM vaspen")).size(), 1u);

    const fs::path replacement = file("new.db");
    test::make_encrypted_store(replacement);
    db._replace_active_file(replacement, false);
    EXPECT_FALSE(db.is_unlocked());
    EXPECT_THROW(db.unlock(QStringLiteral("old password")), SqlCipherDatabaseError);
    db.unlock(FIXTURE_PASSWORD);
    EXPECT_TRUE(db.fetch_all(QStringLiteral("SELECT vp_ID FROM vaspen")).empty());
}

TEST_F(WorkingFilesTest, AnotherProcessReadingMakesCheckpointAndReplaceBusy) {
    Database db(file("vaspen.db"));
    db.create_encrypted(FIXTURE_PASSWORD);
    add_row(db);
    const fs::path replacement = file("new.db");
    test::make_encrypted_store(replacement);
    const QByteArray replacement_before = test::read_file(replacement);

    test::StoreHolder reader(db.path(), FIXTURE_PASSWORD, test::StoreHolder::Mode::read);
    ASSERT_TRUE(reader.holding());
    // ADD_FAILURE lets the loop go on to the second operation. Each operation must fail as busy
    // and leave the store unlocked, the replacement's bytes unchanged and the row in place.
    for (const auto& operation :
         std::vector<std::function<void()>>{[&] { db._checkpoint_active_database(); },
                                            [&] { db._replace_active_file(replacement, false); }}) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const SqlCipherOperationalError& error) {
            EXPECT_EQ(error.message(), BUSY);
        }
        EXPECT_TRUE(db.is_unlocked());
    }
    EXPECT_EQ(test::read_file(replacement), replacement_before);
    EXPECT_EQ(db.fetch_all(QStringLiteral("SELECT vp_ID FROM vaspen")).size(), 1u);
}

}  // namespace
}  // namespace vaspen
