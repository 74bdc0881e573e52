#pragma once

// The one error hierarchy of the program. The kinds are disjoint so that every
// catch site names exactly what it handles. Our own errors carry one complete
// sentence for the user; library errors keep their own text and, where a
// conversion happens, the original as the cause.

#include <QString>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "common/safety_backup.h"

namespace vaspen {

class Error : public std::exception {
public:
    explicit Error(QString message, std::exception_ptr cause = nullptr);

    const char* what() const noexcept override { return utf8_.c_str(); }
    const QString& message() const noexcept { return message_; }
    // The error this one was converted from, when there was one.
    const std::exception_ptr& cause() const noexcept { return cause_; }
    // The cause's own text, or the empty text.
    QString cause_message() const;

private:
    QString message_;
    std::string utf8_;
    std::exception_ptr cause_;
};

// Bad input and rule violations.
class InvalidValueError : public Error {
    using Error::Error;
};
class EntryValidationError : public InvalidValueError {
    using InvalidValueError::InvalidValueError;
};
class NoteEventValidationError : public InvalidValueError {
    using InvalidValueError::InvalidValueError;
};

// Failures of the program's own state.
class RuntimeError : public Error {
    using Error::Error;
};
class DatabaseLockedError : public RuntimeError {
    using RuntimeError::RuntimeError;
};

// File-system failures; std::filesystem errors are translated into these.
class FileSystemError : public Error {
    using Error::Error;
};
class FileNotFoundError : public FileSystemError {
    using FileSystemError::FileSystemError;
};
class FileExistsError : public FileSystemError {
    using FileSystemError::FileSystemError;
};

// A database library's errors. The SQLCipher family (encrypted files) and the
// legacy SQLite family (plaintext files) share a shape but not a base, so that
// callers can tell them apart.
template <typename Family>
class SqlError : public Error {
public:
    SqlError(QString message, int result_code = 0, std::exception_ptr cause = nullptr)
        : Error(std::move(message), std::move(cause)), result_code_(result_code) {}
    // The extended SQLite result code, or 0 when the error did not come from the library.
    int result_code() const noexcept { return result_code_; }

private:
    int result_code_;
};
template <typename Family>
class SqlDatabaseError : public SqlError<Family> {
    using SqlError<Family>::SqlError;
};
// Busy, locked, input and output.
template <typename Family>
class SqlOperationalError : public SqlDatabaseError<Family> {
    using SqlDatabaseError<Family>::SqlDatabaseError;
};
// Constraint and trigger aborts.
template <typename Family>
class SqlIntegrityError : public SqlDatabaseError<Family> {
    using SqlDatabaseError<Family>::SqlDatabaseError;
};
template <typename Family>
class SqlOtherError : public SqlDatabaseError<Family> {
    using SqlDatabaseError<Family>::SqlDatabaseError;
};

struct SqlCipherFamily {};
struct LegacySqliteFamily {};

using SqlCipherError = SqlError<SqlCipherFamily>;
using SqlCipherDatabaseError = SqlDatabaseError<SqlCipherFamily>;
using SqlCipherOperationalError = SqlOperationalError<SqlCipherFamily>;
using SqlCipherIntegrityError = SqlIntegrityError<SqlCipherFamily>;
using SqlCipherOtherError = SqlOtherError<SqlCipherFamily>;

// An encrypted file that opened with the password given (its first page was
// read) and then failed a check or a read: the file is damaged, which says
// nothing against the password. The text is the failure's own; the failure
// is the cause.
class DatabaseDamagedError : public SqlCipherDatabaseError {
    using SqlCipherDatabaseError::SqlCipherDatabaseError;
};
// A log beside an encrypted file that its password does not read, or that
// fails the checks, while the file alone passes them: what is damaged (or
// belongs to another database) is the log, not the file.
class UnreadLogError : public DatabaseDamagedError {
    using DatabaseDamagedError::DatabaseDamagedError;
};
// An encrypted file that opened with the password given and carries a
// schema newer than this program's: nothing is wrong with it or with the
// password, this version cannot use it.
class NewerSchemaError : public SqlCipherDatabaseError {
    using SqlCipherDatabaseError::SqlCipherDatabaseError;
};

using LegacySqliteError = SqlError<LegacySqliteFamily>;
using LegacySqliteDatabaseError = SqlDatabaseError<LegacySqliteFamily>;
using LegacySqliteOperationalError = SqlOperationalError<LegacySqliteFamily>;
using LegacySqliteIntegrityError = SqlIntegrityError<LegacySqliteFamily>;
using LegacySqliteOtherError = SqlOtherError<LegacySqliteFamily>;

// Reading CSV files.
class CsvFormatError : public Error {
    using Error::Error;
};
class TextDecodingError : public Error {
    using Error::Error;
};

// The security gate's errors: neither invalid-value nor runtime errors.
class SecurityError : public Error {
    using Error::Error;
};
class PasswordAlreadyConfiguredError : public SecurityError {
    using SecurityError::SecurityError;
};
class PasswordNotConfiguredError : public SecurityError {
    using SecurityError::SecurityError;
};
class InvalidPasswordError : public SecurityError {
    using SecurityError::SecurityError;
};
class SecurityLockedError : public SecurityError {
    using SecurityError::SecurityError;
};
// A password change that began re-keying and did not finish; the text says
// which password the file opens with now.
class PasswordChangeIncompleteError : public SecurityError {
    using SecurityError::SecurityError;
};
// A restore that did not finish, with the safety backup of the previous
// database when one was made.
class RestoreError : public SecurityError {
public:
    RestoreError(QString message, std::optional<SafetyBackup> safety_backup,
                 std::exception_ptr cause = nullptr)
        : SecurityError(std::move(message), std::move(cause)),
          safety_backup_(std::move(safety_backup)) {}
    const std::optional<SafetyBackup>& safety_backup() const noexcept { return safety_backup_; }

private:
    std::optional<SafetyBackup> safety_backup_;
};
// A restore that put the backup in the active file's place and could not
// finish (the backup did not unlock afterwards): the store is locked, the
// active file opens with the backup's password, and the previous data is in
// the safety backup, when one was made.
class RestoreIncompleteError : public RestoreError {
    using RestoreError::RestoreError;
};
// A restore that failed after its safety backup was made and before the
// backup took the active file's place: the active file still holds the
// previous data under the current password. The text is the failure's own;
// the failure is the cause.
class RestoreFailedError : public RestoreError {
    using RestoreError::RestoreError;
};

}  // namespace vaspen

#include <filesystem>
#include <system_error>

namespace vaspen {

// Turns a std::filesystem error into our file-system kinds (not-found and
// already-exists are told apart), keeping the library error as the cause.
[[noreturn]] void throw_filesystem_error(const std::filesystem::filesystem_error& error);
// The same for a bare error code about one path.
[[noreturn]] void throw_filesystem_error(const std::error_code& code,
                                         const std::filesystem::path& path);

// Runs `action`, translating std::filesystem errors at this boundary.
template <typename Action>
decltype(auto) translate_filesystem_errors(Action&& action) {
    try {
        return action();
    } catch (const std::filesystem::filesystem_error& error) {
        throw_filesystem_error(error);
    }
}

}  // namespace vaspen
