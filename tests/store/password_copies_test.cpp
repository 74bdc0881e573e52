// The held password while the store works with it: a backup and a rename
// key new connections with it, and no copy of it may be released unwiped.
// Copies are looked for in this process's own memory, in the UTF-16 form
// that a QString holds; the test keeps the password masked, so that its only
// plain copies are the ones the code under test makes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/memory_scan.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

// "Kiwi-Ferry-Lantern-0931-Quartz-Umbrella", every byte XOR MEMORY_SCAN_MASK.
QByteArray masked_password() {
    static constexpr int plain_length = 39;
    static constexpr unsigned char masked[plain_length] = {
        0x11, 0x33, 0x2d, 0x33, 0x77, 0x1c, 0x3f, 0x28, 0x28, 0x23, 0x77, 0x16, 0x3b,
        0x34, 0x2e, 0x3f, 0x28, 0x34, 0x77, 0x6a, 0x63, 0x69, 0x6b, 0x77, 0x0b, 0x2f,
        0x3b, 0x28, 0x2e, 0x20, 0x77, 0x0f, 0x37, 0x38, 0x28, 0x3f, 0x36, 0x36, 0x3b};
    return QByteArray(reinterpret_cast<const char*>(masked), plain_length);
}

TEST(PasswordCopies, NoUnwipedCopyOutlivesABackupOrARename) {
    const QByteArray masked = masked_password();
    const QByteArray needle = test::masked_utf16(masked);
    QTemporaryDir dir;
    const fs::path folder = platform::to_path(dir.path());
    Database db(folder / "vaspen.db");
    SecurityService security(db);
    {
        QString password = test::unmasked_text(masked);
        security.set_password(password);
        test::wipe(password);
    }
    ASSERT_FALSE(test::process_memory_holds(needle)) << "a copy is left before the operations";

    db.backup(folder / "backup.db");
    EXPECT_FALSE(test::process_memory_holds(needle)) << "after the backup";

    db.update_identity(QStringLiteral("Renamed"), true);
    EXPECT_TRUE(fs::exists(folder / "Renamed.db"));
    EXPECT_FALSE(test::process_memory_holds(needle)) << "after the rename";
    security.lock();
}

}  // namespace
}  // namespace vaspen
