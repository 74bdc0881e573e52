// Plain safety copies of a legacy file that is about to be replaced include
// what a crashed writer left in its write-ahead log: the replacement deletes
// that log, so a byte copy of the main file alone would lose those rows.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/platform.h"
#include "sqlite_helper.h"
#include "store/connection.h"
#include "support/file_size_limit.h"
#include "support/folder_names.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

// Keeps a writer open whose last row lives only in the "-wal" file, as after
// a crash of the program that wrote it.
class PendingLogWriter {
public:
    explicit PendingLogWriter(const fs::path& path) : connection_(path, OpenMode::existing) {
        connection_.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        connection_.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        connection_.execute(QStringLiteral(
            "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) "
            "VALUES ('Bank', 'Main', 'only-in-log', 'x')"));
        connection_.commit();
    }

private:
    LegacyConnection connection_;
};

QStringList legacy_keys(const fs::path& path) {
    LegacyConnection connection(path, OpenMode::existing);
    const QStringList keys = test::keys_of(connection);
    connection.close();
    return keys;
}

TEST(LegacySafetyCopy, HoldsTheRowsOfALeftoverWriteAheadLog) {
    const QStringList expected{QStringLiteral("user"), QStringLiteral("only-in-log")};
    struct Case {
        const char* name;
        std::function<std::optional<fs::path>(Database&, const fs::path& backup)> replace;
    };
    const std::vector<Case> cases = {
        {"first password",
         [](Database& db, const fs::path&) { return db.create_encrypted(test::FIXTURE_PASSWORD); }},
        {"restore",
         [](Database& db, const fs::path& backup) {
             const auto safety = db.restore_encrypted(backup, test::FIXTURE_PASSWORD);
             return safety ? std::optional(safety->path) : std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path folder = platform::to_path(dir.path());
        const fs::path backup = folder / "backup.db";
        test::make_encrypted_store(backup);
        Database db(folder / "vaspen.db");
        test::make_legacy_plaintext(db.path(), test::LegacyOptions().keys(2));
        const PendingLogWriter writer(db.path());
        ASSERT_TRUE(fs::exists(fs::path(db.path().native() + "-wal"))) << c.name;

        const std::optional<fs::path> copy = c.replace(db, backup);
        ASSERT_TRUE(copy) << c.name;
        EXPECT_EQ(legacy_keys(*copy), expected) << c.name;
        EXPECT_TRUE(db.is_unlocked()) << c.name;
    }
}

// A copy that fails part-way (here on a full disk) leaves nothing under a
// name that tells the user it is their safety copy, nor any temporary file.
TEST(LegacySafetyCopy, AFailedCopyLeavesNoFileBehind) {
    struct Case {
        const char* name;
        int security_keys;
        std::function<void(Database&, const fs::path& backup)> replace;
    };
    const std::vector<Case> cases = {
        {"migration", 3,
         [](Database& db, const fs::path&) {
             db.migrate_legacy_active(test::FIXTURE_PASSWORD,
                                      [](const QString& value) { return value; });
         }},
        {"first password", 2,
         [](Database& db, const fs::path&) { db.create_encrypted(test::FIXTURE_PASSWORD); }},
        {"restore", 2,
         [](Database& db, const fs::path& backup) {
             db.restore_encrypted(backup, test::FIXTURE_PASSWORD);
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const fs::path folder = platform::to_path(dir.path());
        const fs::path backup = folder / "backup.db";
        test::make_encrypted_store(backup);
        Database db(folder / "vaspen.db");
        test::make_legacy_plaintext(db.path(), test::LegacyOptions().keys(c.security_keys));
        const QByteArray original = test::read_file(db.path());
        bool failed = false;
        {
            const test::FileSizeLimit full_disk(0);
            try {
                c.replace(db, backup);
            } catch (const Error&) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(test::names_without_side_files(folder),
                  (std::set<QString>{QStringLiteral("backup.db"), QStringLiteral("vaspen.db")}))
            << c.name;
        EXPECT_EQ(test::read_file(db.path()), original) << c.name;
    }
}

}  // namespace
}  // namespace vaspen
