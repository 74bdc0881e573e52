/*
 * Builds the base error, which keeps its text as QString and as UTF-8, and turns std::filesystem
 * failures into the file-system kinds: describe makes the text and throw_kind picks the kind from
 * the error code.
 */
#include "common/errors.h"

namespace vaspen {

// utf8_ is built after message_ (declaration order), so what() returns a pointer that stays valid
// as long as the error lives.
Error::Error(QString message, std::exception_ptr cause)
    : message_(std::move(message)), utf8_(message_.toStdString()), cause_(std::move(cause)) {}

QString Error::cause_message() const {
    if (!cause_) return {};
    try {
        // A stored exception_ptr can only be inspected by rethrowing it; exceptions that are not
        // std::exception give the empty text.
        std::rethrow_exception(cause_);
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return {};
    }
}

}  // namespace vaspen

namespace vaspen {
namespace {

QString describe(const std::error_code& code, const std::filesystem::path& path) {
    const QString reason = QString::fromStdString(code.message());
    if (path.empty()) return reason;
    return QStringLiteral("%1: '%2'").arg(reason, QString::fromStdString(path.string()));
}

[[noreturn]] void throw_kind(const std::error_code& code, QString text, std::exception_ptr cause) {
    if (code == std::errc::no_such_file_or_directory)
        throw FileNotFoundError(std::move(text), std::move(cause));
    if (code == std::errc::file_exists) throw FileExistsError(std::move(text), std::move(cause));
    throw FileSystemError(std::move(text), std::move(cause));
}

}  // namespace

void throw_filesystem_error(const std::filesystem::filesystem_error& error) {
    // Only path1 goes into the text; the library error itself becomes the cause.
    throw_kind(error.code(), describe(error.code(), error.path1()), std::make_exception_ptr(error));
}

void throw_filesystem_error(const std::error_code& code, const std::filesystem::path& path) {
    throw_kind(code, describe(code, path), nullptr);
}

}  // namespace vaspen
