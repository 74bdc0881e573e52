// The error kinds: sentences, causes, disjoint families and the translation
// of file-system errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"

namespace vaspen {
namespace {

TEST(Errors, KeepTheirSentenceAndCause) {
    try {
        try {
            // The SQLCipher error becomes the cause, through std::current_exception, of the
            // password error thrown from its handler.
            throw SqlCipherOperationalError(QStringLiteral("database is locked"), 5);
        } catch (const SqlCipherError& inner) {
            throw InvalidPasswordError(QStringLiteral("The password is incorrect."),
                                       std::current_exception());
        }
    } catch (const SecurityError& error) {
        // Caught through SecurityError, the password error still gives its own sentence, and
        // what() gives the same text.
        EXPECT_EQ(error.message(), QStringLiteral("The password is incorrect."));
        EXPECT_STREQ(error.what(), "The password is incorrect.");
        EXPECT_EQ(error.cause_message(), QStringLiteral("database is locked"));
    }
    // The two database families do not catch each other.
    EXPECT_THROW(
        {
            try {
                // A legacy SQLite error passes the SQLCipher handler untouched and is caught as
                // LegacySqliteDatabaseError.
                throw LegacySqliteIntegrityError(QStringLiteral("constraint failed"), 19);
            } catch (const SqlCipherError&) {
                FAIL() << "legacy error caught as SQLCipher error";
            }
        },
        LegacySqliteDatabaseError);
}

TEST(Errors, TranslateFileSystemFailuresByKind) {
    // Each error code is mapped to its own kind: not found and already exists have their own
    // classes.
    const auto raise = [](std::errc code) {
        throw std::filesystem::filesystem_error("op", std::filesystem::path("/x"),
                                                std::make_error_code(code));
    };
    EXPECT_THROW(translate_filesystem_errors([&] { raise(std::errc::no_such_file_or_directory); }),
                 FileNotFoundError);
    EXPECT_THROW(translate_filesystem_errors([&] { raise(std::errc::file_exists); }),
                 FileExistsError);
    // Permission denied must come out as the general file-system kind, not as not-found, and must
    // carry the path and its cause.
    try {
        translate_filesystem_errors([&] { raise(std::errc::permission_denied); });
        FAIL();
    } catch (const FileNotFoundError&) {
        FAIL();
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("/x")));
        EXPECT_TRUE(error.cause() != nullptr);
    }
}

}  // namespace
}  // namespace vaspen
