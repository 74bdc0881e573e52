// What the next start puts right after a run that ended abruptly: a rename
// cut off between its move and its pointer, and the store's temporary files.
#include "startup_recovery.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.h"
#include "support/folder_names.h"
#include "support/temp_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::temp_path;
using test::write_bytes;

// 32 lowercase hex digits, the form of the random part in temporary names; the near misses below
// are built from it.
const std::string HEX = "0123456789abcdef0123456789abcdef";

// Collects the entry names directly in folder, without recursion, so whole folder contents can be
// compared as a set.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Removed must be exactly the leftovers: hidden names made of a dot, a known file name, a dot, 32
// lowercase hex digits and one of the store's own endings. A change of case or digit count, a
// missing dot, another ending or another base name keeps the file.
TEST(StartupRecovery, RemovesTheStoresOwnTemporariesAndNothingElse) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    const std::set<std::string> leftovers = {
        ".vaspen.db." + HEX + ".create",
        ".vaspen.db." + HEX + ".restore",
        ".vaspen.db." + HEX + ".restore-journal",
        ".vaspen.db." + HEX + ".restore-wal",
        ".vaspen.db." + HEX + ".restore-shm",
        ".vaspen.db." + HEX + ".migration",
        ".vaspen.db." + HEX + ".legacy_restore",
        ".vaspen_pre_restore_2026-08-24_140307.db." + HEX + ".backup",
        ".vaspen_pre_restore_2026-08-24_140307.db." + HEX + ".backup-journal",
        ".vaspen_pre_sqlcipher_2026-08-24_140307.db." + HEX + ".copy",
        ".Old Name.DB." + HEX + ".create",
        ".active_database.txt." + HEX + ".tmp",
        ".pending_rename.txt." + HEX + ".tmp",
    };
    std::set<std::string> kept = {
        "vaspen.db",
        "vaspen.db-wal",
        "vaspen.db-shm",
        "vaspen_pre_restore_2026-08-24_140307.db",
        ".vaspen-instance.lock",
        "vaspen.db." + HEX + ".restore",                        // not hidden
        ".vaspen.db.0123456789ABCDEF0123456789ABCDEF.restore",  // capitals
        ".vaspen.db." + HEX.substr(1) + ".restore",             // 31 digits
        ".vaspen.db." + HEX + ".restore.bak",                   // another ending
        ".vaspen.db." + HEX + ".restored",                      // another word
        ".vaspen.db." + HEX + ".restore-journal2",              // another companion
        ".notes.txt." + HEX + ".backup",                        // not a database
        ".active_database.txt." + HEX + ".tmp.old",             // another ending
        ".pointer.txt." + HEX + ".tmp",                         // another file's
    };
    // Each leftover name with a foreign ending appended only begins like a temporary, so it must
    // survive.
    for (const std::string& ending : test::FOREIGN_NAME_ENDINGS)
        for (const auto& name : leftovers) kept.insert(name + ending);
    for (const auto& name : leftovers) write_bytes(data / name, "left behind");
    for (const auto& name : kept) write_bytes(data / name, "the user's");
    // A folder carrying a temporary's name is left in place; only files are removed.
    fs::create_directory(data / (".vaspen.db." + HEX + ".backup"));  // a folder stays

    // With no pointer file, the database path is the default vaspen.db in the data folder.
    const AppPaths paths = recover_data_directory(make_app_paths(data, data));
    EXPECT_EQ(paths.DATABASE_PATH, data / "vaspen.db");
    std::set<std::string> expected = kept;
    expected.insert(".vaspen.db." + HEX + ".backup");
    EXPECT_EQ(names_in(data), expected);
}

// The record names a from and a to file. If the target exists, the pointer names it, or is removed
// when the target is the default name. If only the source exists, it stays active. If neither
// exists, the old pointer stays.
TEST(StartupRecovery, APendingRenamePointsAtTheFileThatExists) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::optional<const char*> pointer;  // before; nothing: no pointer file
        const char* from;
        const char* to;
        const char* active;  // afterwards
        std::optional<std::string> pointer_after;
    };
    const std::vector<Case> cases = {
        {"moved, pointer not yet written",
         {"New.db"},
         std::nullopt,
         "vaspen.db",
         "New.db",
         "New.db",
         "New.db"},
        {"not moved yet",
         {"vaspen.db"},
         std::nullopt,
         "vaspen.db",
         "New.db",
         "vaspen.db",
         std::nullopt},
        {"moved back to the default name",
         {"vaspen.db"},
         "Old.db",
         "Old.db",
         "vaspen.db",
         "vaspen.db",
         std::nullopt},
        {"pointer written, record not yet removed",
         {"New.db"},
         "New.db",
         "Old.db",
         "New.db",
         "New.db",
         "New.db"},
        {"neither file: the pointer stays", {}, "Old.db", "Old.db", "New.db", "Old.db", "Old.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path data = temp_path(dir);
        for (const char* file : c.files) write_bytes(data / file, "records");
        // The pointer, when present, is written before the record, as an interrupted rename would
        // have left them.
        if (c.pointer) remember_active_database(data, data / *c.pointer);
        record_pending_rename(data / c.from, data / c.to);

        const AppPaths paths = recover_data_directory(make_app_paths(data, data));
        EXPECT_EQ(paths.DATABASE_PATH, data / c.active);
        EXPECT_EQ(get_active_database_path(data), data / c.active);
        const fs::path pointer = data / ACTIVE_DATABASE_POINTER_FILENAME;
        if (c.pointer_after) {
            // Only the start of the pointer file is compared; whatever follows the name is not
            // checked.
            EXPECT_EQ(read_bytes(pointer).substr(0, c.pointer_after->size()), *c.pointer_after);
        } else {
            EXPECT_FALSE(fs::exists(pointer));
        }
        // In every case the record is deleted once recovery has run.
        EXPECT_FALSE(fs::exists(data / PENDING_RENAME_FILENAME));
    }
}

// An incomplete record, one naming a file in a subfolder and one of raw non-text bytes are each
// dropped, and Old.db stays active.
TEST(StartupRecovery, AnUnreadableRecordIsDroppedAndThePointerKept) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    write_bytes(data / "Old.db", "records");
    remember_active_database(data, data / "Old.db");
    for (const std::string record : {"Old.db\n", "Old.db\nsub/New.db\n", "\xff\xfe\n"}) {
        // The record is written again each time because the previous pass deleted it.
        write_bytes(data / PENDING_RENAME_FILENAME, record);
        EXPECT_EQ(recover_data_directory(make_app_paths(data, data)).DATABASE_PATH,
                  data / "Old.db");
        EXPECT_FALSE(fs::exists(data / PENDING_RENAME_FILENAME));
    }
}

}  // namespace
}  // namespace vaspen
