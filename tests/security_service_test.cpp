// The security gate: password rules, the state-changing actions and the
// conversion of database failures into password errors.
#include "security_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/platform.h"
#include "sqlite_helper.h"
#include "support/database_copy.h"
#include "support/file_size_limit.h"
#include "support/store_fixtures.h"
#include "support/store_holder.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString OLD = QStringLiteral("old password");
const QString NEW = QStringLiteral("new password");
// Expected messages are compared word for word with what the service raises.
const QString TOO_SHORT = QStringLiteral("Password must contain at least 8 characters.");
const QString NULL_CHARACTER = QStringLiteral("The password cannot contain a null character.");
const QString UNPAIRED_SURROGATE =
    QStringLiteral("The password cannot contain an unpaired surrogate character.");

// `text` followed by one UTF-16 unit.
QString with_unit(const QString& text, char16_t unit) { return text + QChar(unit); }

// Runs `action` and answers the message of the error of kind E it raises.
template <typename E, typename Action>
QString message_of(Action&& action) {
    // Only E is caught. Any other exception escapes and fails the test, and a normal return yields
    // "<no error>".
    try {
        action();
    } catch (const E& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// Member order matters: dir exists before db builds its path, and db before security.
class SecurityServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database db{platform::to_path(dir.path()) / "vaspen.db"};
    SecurityService security{db};
};

// Rules are checked in order: length first, then the null character, then surrogates. For example,
// "abc\0efg" has 7 code points and gets TOO_SHORT. "abcd\0fgh" has 8 and gets NULL_CHARACTER. Four
// keys are 8 UTF-16 units but only 4 code points, so they are too short. "abcdef" plus a lone
// 0xD800 counts 7 and is too short, while "abcdefg" plus one counts 8 and fails the surrogate
// rule.
TEST(PasswordRules, LengthInCodePointsThenTheNullCharacterThenUnpairedSurrogates) {
    const QString astral = QString::fromUcs4(U"\U0001F511");  // two UTF-16 units
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("1234567"), TOO_SHORT},
        {QStringLiteral("12345678"), QString()},
        {QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("efg"), TOO_SHORT},
        {QStringLiteral("abcd") + QChar(u'\0') + QStringLiteral("fgh"), NULL_CHARACTER},
        {astral.repeated(4), TOO_SHORT},
        {astral.repeated(8), QString()},
        {QStringLiteral("éééééééé"), QString()},
        {QStringLiteral("        "), QString()},  // never trimmed
        {with_unit(QStringLiteral("abcdefg"), 0xD800), UNPAIRED_SURROGATE},
        {with_unit(QStringLiteral("abcdefg"), 0xDC00), UNPAIRED_SURROGATE},
        {with_unit(with_unit(QStringLiteral("abcdefg"), 0xDC00), 0xD800), UNPAIRED_SURROGATE},
        {with_unit(QStringLiteral("abcdef"), 0xD800), TOO_SHORT},
        {QStringLiteral("abcdefg\uFFFD"), QString()},
    };
    for (const auto& [password, expected] : cases) {
        const QString got = message_of<InvalidValueError>(
            [&] { SecurityService::_validate_new_password(password); });
        // An empty expectation means the password must pass.
        EXPECT_EQ(got, expected.isEmpty() ? QStringLiteral("<no error>") : expected)
            << password.toStdString() << " (" << password.size() << " units)";
    }
}

TEST_F(SecurityServiceTest, SetPasswordCreatesOnceAndChecksTheStoreFirst) {
    // A refused password leaves nothing configured.
    EXPECT_EQ(message_of<InvalidValueError>([&] { security.set_password("short"); }), TOO_SHORT);
    EXPECT_FALSE(security.is_configured());

    security.set_password(OLD);
    EXPECT_TRUE(security.is_configured());
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(security.last_migration_backup(), std::nullopt);

    // On a configured store, even a too-short password gets "already configured", so the store's
    // state is checked before the password rules.
    EXPECT_EQ(message_of<PasswordAlreadyConfiguredError>([&] { security.set_password("short"); }),
              QStringLiteral("An encryption password has already been configured."));
}

TEST_F(SecurityServiceTest, SetPasswordOverAnUnconfiguredLegacyFileReportsItsCopy) {
    // With a legacy plaintext file and no password yet, set_password migrates it and reports a
    // copy that matches the original database.
    test::make_legacy_plaintext(db.path(), test::LegacyOptions().keys(1));
    const QByteArray legacy = test::read_file(db.path());
    security.set_password(OLD);
    ASSERT_TRUE(security.last_migration_backup());
    test::expect_same_database(*security.last_migration_backup(), legacy);
    EXPECT_TRUE(security.is_unlocked());
}

// A file that opens with the password and then fails a check (here its
// schema) is the file's fault, in the check's own words.
TEST_F(SecurityServiceTest, UnlockTellsAWrongPasswordFromAFileThatFailsItsChecks) {
    security.set_password(OLD);
    security.lock();
    EXPECT_EQ(message_of<InvalidPasswordError>([&] { security.unlock("wrong password"); }),
              QStringLiteral("The password is incorrect."));

    // A newer schema is neither a wrong password nor damage.
    test::make_newer_version_store(db.path(), OLD);
    const QString newer =
        QStringLiteral("This database was created by a newer Vaspen schema (version 8).");
    // unlock and change_password both raise NewerSchemaError. The store stays locked and is not
    // marked damaged.
    EXPECT_EQ(message_of<NewerSchemaError>([&] { security.unlock(OLD); }), newer);
    EXPECT_EQ(message_of<NewerSchemaError>([&] { security.change_password(OLD, NEW); }), newer);
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_EQ(db.found_damaged(), std::nullopt);
    EXPECT_EQ(db.check_health(),
              (HealthResult{true, QStringLiteral("SQLCipher database is encrypted and locked.")}));
}

// An unpaired surrogate has no UTF-8 form: two passwords that differ only
// there would derive the same key. It is refused before any key is applied.
TEST_F(SecurityServiceTest, APasswordWithAnUnpairedSurrogateNeverReachesAKey) {
    const QString base = QStringLiteral("password");
    EXPECT_EQ(
        message_of<InvalidValueError>([&] { security.set_password(with_unit(base, 0xD800)); }),
        UNPAIRED_SURROGATE);
    EXPECT_FALSE(security.is_configured());

    // The store's password ends in U+FFFD. If a lone surrogate slipped through to a UTF-8
    // conversion that substitutes that character, it would open this store.
    security.set_password(base + QChar(0xFFFD));
    security.lock();
    // Covers a high and a low surrogate at every entry point: unlock, both arguments of
    // change_password, password quoting and legacy key derivation.
    for (const char16_t unit : {char16_t{0xD800}, char16_t{0xDFFF}}) {
        EXPECT_THROW(security.unlock(with_unit(base, unit)), InvalidValueError);
        EXPECT_THROW(security.change_password(with_unit(base, unit), NEW), InvalidValueError);
        EXPECT_THROW(security.change_password(base + QChar(0xFFFD), with_unit(base, unit)),
                     InvalidValueError);
        EXPECT_THROW(Database::_quoted_password(with_unit(base, unit)), InvalidValueError);
    }
    // None of the refused calls unlocked the store.
    EXPECT_FALSE(security.is_unlocked());
    security.unlock(base + QChar(0xFFFD));

    const fs::path legacy = platform::to_path(dir.path()) / "legacy.db";
    test::make_legacy_plaintext(legacy);
    EXPECT_THROW(SecurityService::_verified_legacy_key_material(with_unit(base, 0xD800), legacy),
                 InvalidValueError);
}

// A busy file or a full disk says nothing about the password: the library's
// own text reaches the user.
TEST_F(SecurityServiceTest, UnlockPassesOnFailuresThatSayNothingAboutThePassword) {
    security.set_password(OLD);
    security.lock();
    {
        // A writer in another process makes unlock fail with the library's "database is locked"
        // text, not a password error.
        test::StoreHolder writer(db.path(), OLD, test::StoreHolder::Mode::write);
        ASSERT_TRUE(writer.holding());
        EXPECT_EQ(message_of<SqlCipherOperationalError>([&] { security.unlock(OLD); }),
                  QStringLiteral("database is locked"));
    }
    QString full_disk_message;
    {
        // A zero file-size limit makes the unlock fail with "disk I/O error".
        const test::FileSizeLimit full_disk(0);
        full_disk_message = message_of<SqlCipherOperationalError>([&] { security.unlock(OLD); });
    }
    EXPECT_EQ(full_disk_message, QStringLiteral("disk I/O error"));
    EXPECT_FALSE(security.is_unlocked());
    // Once the holder and the limit are gone, the same password unlocks: the failures left no
    // state behind.
    security.unlock(OLD);
}

TEST_F(SecurityServiceTest, ChangePasswordChecksTheRulesBeforeTouchingTheFile) {
    security.set_password(OLD);
    security.lock();
    const QByteArray before = test::read_file(db.path());
    // Rules are checked in order: the new password's length, then that it differs from the current
    // one, then the current password. The file stays byte-identical and locked throughout.
    EXPECT_EQ(message_of<InvalidValueError>([&] { security.change_password("short", "short"); }),
              TOO_SHORT);
    EXPECT_EQ(message_of<InvalidValueError>([&] { security.change_password(OLD, OLD); }),
              QStringLiteral("The new password must be different from the current password."));
    EXPECT_EQ(
        message_of<InvalidPasswordError>([&] { security.change_password("wrong password", NEW); }),
        QStringLiteral("The current password is incorrect."));
    EXPECT_EQ(test::read_file(db.path()), before);
    EXPECT_FALSE(security.is_unlocked());

    // Passwords that differ only in letter case are different.
    security.change_password(OLD, OLD.toUpper());
    EXPECT_TRUE(security.is_unlocked());
}

TEST_F(SecurityServiceTest, ChangePasswordKeepsTheBusyAndIncompleteTexts) {
    security.set_password(OLD);
    // A write leaves the log something that the other process's snapshot holds on to.
    db.execute(
        QStringLiteral("UPDATE app_metadata SET value = 'Ours' WHERE key = 'database_name'"));
    {
        // A reader's snapshot holds the log, so the replacement is refused as busy and the session
        // stays unlocked.
        test::StoreHolder reader(db.path(), OLD, test::StoreHolder::Mode::read);
        ASSERT_TRUE(reader.holding());
        EXPECT_EQ(
            message_of<SqlCipherOperationalError>([&] { security.change_password(OLD, NEW); }),
            QStringLiteral("The database is currently busy and cannot be replaced."));
        EXPECT_TRUE(security.is_unlocked());
    }

    // The hook is static, so it is reset right after the call to keep it from reaching later code.
    Database::set_step_hook_for_testing([](Database::Step step) {
        if (step == Database::Step::rekeyed) throw SqlCipherOperationalError("disk I/O error");
    });
    const QString message = message_of<SecurityError>([&] { security.change_password(OLD, NEW); });
    Database::set_step_hook_for_testing({});
    // A failure after the rekey step reports that the new password is now in effect. The unlock
    // with NEW confirms it.
    EXPECT_EQ(message, QStringLiteral("The password change did not complete. The database now "
                                      "opens with the new password."));
    security.unlock(NEW);
}

TEST_F(SecurityServiceTest, RequireUnlockedNamesWhatIsMissing) {
    const QString set_first = QStringLiteral("Set an encryption password before storing data.");
    const QString unlock_first =
        QStringLiteral("Unlock the encryption password before accessing data.");
    const auto require = [&] {
        return message_of<SecurityLockedError>([&] { security.require_unlocked(); });
    };

    // Both a missing file and an empty file ask for a password to be set. A legacy plaintext file
    // asks for an unlock.
    EXPECT_EQ(require(), set_first);
    test::write_file(db.path(), {});
    EXPECT_EQ(require(), set_first);
    test::make_legacy_plaintext(db.path());
    EXPECT_EQ(require(), unlock_first);
    fs::remove(db.path());

    security.set_password(OLD);
    EXPECT_EQ(require(), QStringLiteral("<no error>"));
    security.lock();
    EXPECT_EQ(require(), unlock_first);
    // Locking an already locked store does not throw.
    EXPECT_NO_THROW(security.lock());
}

}  // namespace
}  // namespace vaspen
