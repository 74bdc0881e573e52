/*
 * Works out where the application's files live and keeps two small text files in a folder: one
 * naming the active database and one recording a pending rename. make_app_paths builds every path
 * from the executable's directory and the data directory, and takes the active database from the
 * pointer file. The pointer is read as strict UTF-8 and used only when it holds a bare name ending
 * in .db; otherwise the default name is used. Both files are written through replace_durably, and
 * is_temporary_pointer_name recognises the temporary siblings that writing leaves behind.
 */
#include "app_paths.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "common/errors.h"
#include "common/text.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vaspen {
namespace {

#ifdef _WIN32
// The pointer is written with the platform's line end; read_pointer trims it off again.
constexpr char LINE_END[] = "\r\n";
#else
constexpr char LINE_END[] = "\n";
#endif

// The extension of a file name: from its last point, counted only when that
// point is neither the first nor the last character.
QString extension_of(const QString& name) {
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    // Examples: ".db" has its point at 0, and "a.db." has it at the end, so neither has an
    // extension; "a.b.db" gives ".db".
    if (point <= 0 || point == name.size() - 1) return {};
    return name.mid(point);
}

bool has_db_extension(const QString& name) {
    return extension_of(name).toLower() == QLatin1String(".db");
}

// Reads the whole pointer as strict UTF-8, trimmed; any failure gives "".
QString read_pointer(const fs::path& pointer) {
    QFile file(platform::to_qstring(pointer));
    // A missing or unreadable pointer gives "", which is_acceptable_pointer_name rejects, so the
    // default database is chosen.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    try {
        return text::trim(text::decode_utf8_strict(bytes));
    } catch (const TextDecodingError&) {
        return {};
    }
}

[[noreturn]] void throw_errno(const fs::path& path) {
    throw_filesystem_error(std::error_code(errno, std::generic_category()), path);
}

// Creates (or truncates) `path` and writes `bytes` to it, flushed to disk.
void write_new_file(const fs::path& path, const std::string& bytes) {
#ifdef _WIN32
    FILE* file = _wfopen(path.c_str(), L"wb");
#else
    // The "e" flag asks the C library to open the descriptor close-on-exec.
    FILE* file = std::fopen(path.c_str(), "wbe");
#endif
    if (file == nullptr) throw_errno(path);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
#ifdef _WIN32
    const bool synced = written && _commit(_fileno(file)) == 0;
#else
    const bool synced = written && fsync(fileno(file)) == 0;
#endif
    // errno is saved before fclose, which may overwrite it, so a failed write, flush or sync is
    // reported with its own error.
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!synced) {
        errno = error;
        throw_errno(path);
    }
    // A write that succeeded but a close that failed still throws, with the error from close.
    if (!closed) throw_errno(path);
}

// ".<name>.<32 hex>.tmp" beside `target`.
fs::path temporary_beside(const fs::path& target) {
    // Id128 gives 32 lowercase hex digits without braces or dashes, the shape
    // is_temporary_pointer_name matches; the leading point keeps the file hidden on Unix-like
    // systems.
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(platform::to_qstring(target.filename()),
                                  QUuid::createUuid().toString(QUuid::Id128));
    return target.parent_path() / platform::to_path(name);
}

// Writes `bytes` into a temporary sibling of `target`, flushed to disk, and
// renames it over `target` in one step; the temporary file never remains.
void replace_durably(const fs::path& target, const std::string& bytes) {
    const fs::path temporary = temporary_beside(target);
    try {
        write_new_file(temporary, bytes);
        platform::replace_file(temporary, target);
    } catch (...) {
        std::error_code ignored;
        // The removal's own failure is ignored so that the original exception is the one that
        // propagates.
        fs::remove(temporary, ignored);
        throw;
    }
    std::error_code ignored;
    // After a successful replace the temporary normally no longer exists; this removal only tidies
    // up if it does.
    fs::remove(temporary, ignored);
}

std::string utf8_name(const fs::path& path) {
    // u8string yields the name's UTF-8 code units, which are copied byte for byte into a plain
    // std::string.
    const auto name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

AppPaths load_app_paths() {
    const fs::path source_directory = platform::executable_directory();
    return make_app_paths(source_directory, get_data_directory());
}

AppPaths make_app_paths(const fs::path& source_directory, const fs::path& data_directory) {
    AppPaths paths;
    paths.SOURCE_DIRECTORY = source_directory;
    paths.APP_ICON_PATH = source_directory / APP_ICON_FILENAME;
    paths.DATA_DIRECTORY = data_directory;
    paths.ACTIVE_DATABASE_POINTER = data_directory / ACTIVE_DATABASE_POINTER_FILENAME;
    // The pointer is read once here; a later remember_active_database call does not change the
    // returned paths.
    paths.DATABASE_PATH = get_active_database_path(data_directory);
    return paths;
}

fs::path get_data_directory() {
    // A non-empty environment value takes precedence, with "~" expanded and the result resolved;
    // otherwise the folder is local app data plus the lower-cased application name.
    if (auto value = platform::environment_path(DATA_DIR_ENV); value && !value->empty())
        return platform::resolve_path(platform::expand_user(*value));
    return platform::local_app_data() / platform::to_path(QString::fromLatin1(APP_NAME).toLower());
}

bool is_acceptable_pointer_name(const QString& name) {
    if (name.isEmpty()) return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(u'\0')))
        return false;
    // Rejects drive-relative names such as "C:x.db".
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return false;  // a drive
    return has_db_extension(name);
}

fs::path get_active_database_path(const fs::path& data_directory) {
    const QString name = read_pointer(data_directory / ACTIVE_DATABASE_POINTER_FILENAME);
    if (is_acceptable_pointer_name(name)) return data_directory / platform::to_path(name);
    return data_directory / DEFAULT_DATABASE_FILENAME;
}

void remember_active_database(const fs::path& data_directory, const fs::path& path) {
    const fs::path resolved = platform::resolve_path(platform::expand_user(path));
    const fs::path resolved_directory = platform::resolve_path(data_directory);
    // Only the file name is stored in the pointer, so the database must sit directly in the data
    // directory.
    if (!platform::paths_equal(resolved.parent_path(), resolved_directory))
        throw InvalidValueError(
            QStringLiteral("The active database must remain in the application data directory."));
    if (!has_db_extension(platform::to_qstring(resolved.filename())))
        throw InvalidValueError(QStringLiteral("The active database filename must end in .db."));

    translate_filesystem_errors([&] { fs::create_directories(data_directory); });

    const fs::path pointer = data_directory / ACTIVE_DATABASE_POINTER_FILENAME;
    // Choosing the default database removes the pointer instead of writing it, and
    // get_active_database_path then falls back to the default name.
    if (resolved.filename() == fs::path(DEFAULT_DATABASE_FILENAME)) {
        translate_filesystem_errors([&] { fs::remove(pointer); });
        return;
    }

    // For example "work.db" plus the line end.
    replace_durably(pointer, utf8_name(resolved) + LINE_END);
}

void record_pending_rename(const fs::path& from, const fs::path& to) {
    // Only the two file names are stored, one per line (from, then to); read_pending_rename joins
    // them back onto the folder.
    replace_durably(from.parent_path() / PENDING_RENAME_FILENAME,
                    utf8_name(from) + "\n" + utf8_name(to) + "\n");
}

std::optional<PendingRename> read_pending_rename(const fs::path& folder) {
    QFile file(platform::to_qstring(folder / PENDING_RENAME_FILENAME));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QString content;
    try {
        content = text::decode_utf8_strict(file.readAll());
    } catch (const TextDecodingError&) {
        return std::nullopt;
    }
    // Empty parts are skipped, so a trailing newline or blank lines do not count, and exactly two
    // names must remain; the trim then strips any carriage returns.
    const QStringList names = content.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (names.size() != 2) return std::nullopt;
    const QString from = text::trim(names[0]);
    const QString to = text::trim(names[1]);
    if (!is_acceptable_pointer_name(from) || !is_acceptable_pointer_name(to)) return std::nullopt;
    return PendingRename{folder / platform::to_path(from), folder / platform::to_path(to)};
}

void clear_pending_rename(const fs::path& folder) {
    translate_filesystem_errors([&] { fs::remove(folder / PENDING_RENAME_FILENAME); });
}

bool is_temporary_pointer_name(const QString& name) {
    // Matches names such as ".active_database.txt.<32 hex>.tmp", the shape temporary_beside gives.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.(active_database|pending_rename)\\.txt\\.[0-9a-f]{32}\\.tmp")));
    return pattern.match(name).hasMatch();
}

RememberPath remember_active_database_callback(const AppPaths& paths) {
    // The data directory is captured by value, so the callback stays usable after `paths` is gone.
    return [data_directory = paths.DATA_DIRECTORY](const fs::path& path) {
        remember_active_database(data_directory, path);
    };
}

fs::path instance_lock_path(const fs::path& data_directory) {
    return data_directory / INSTANCE_LOCK_FILENAME;
}

}  // namespace vaspen
