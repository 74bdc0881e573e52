// The display name of the database and the renaming of its file to match it.
#include <QRegularExpression>

#include "common/bidi.h"
#include "common/path_text.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sqlite_helper.h"
#include "store/working_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

constexpr qsizetype MAX_DISPLAY_NAME_LENGTH = 100;

// Anything under the name, a dangling link included, takes it.
bool name_taken(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Each run of white space becomes one "_".
QString underscore_white_space(const QString& value) {
    QString result;
    result.reserve(value.size());
    bool in_run = false;
    for (const QChar unit : value) {
        const bool space = text::is_trim_space(unit.unicode());
        if (space && !in_run) result += u'_';
        if (!space) result += unit;
        in_run = space;
    }
    return result;
}

// Removes blanks, points and "_" at both ends.
QString strip_stem_ends(const QString& stem) {
    const auto strippable = [](QChar c) { return c == u' ' || c == u'.' || c == u'_'; };
    qsizetype begin = 0;
    qsizetype end = stem.size();
    while (begin < end && strippable(stem[begin])) ++begin;
    while (end > begin && strippable(stem[end - 1])) --end;
    return stem.mid(begin, end - begin);
}

bool is_reserved_device_name(const QString& stem) {
    const QString upper = stem.toUpper();
    return std::any_of(WINDOWS_RESERVED_FILENAMES.begin(), WINDOWS_RESERVED_FILENAMES.end(),
                       [&](QStringView reserved) { return upper == reserved; });
}

void write_name(Database& database, const QString& name) {
    database.connect(
        [&](SqlCipherConnection& connection) { Database::_write_database_name(connection, name); });
}

void forget_pending_rename(const fs::path& folder) noexcept {
    try {
        clear_pending_rename(folder);
    } catch (const Error&) {
        // A start that still finds the record also finds the file where it is.
    }
}

// What a crashed writer left beside a legacy file goes into it before the
// file moves without its side files: reading rolls a hot journal back, the
// checkpoint copies a log into the file.
void settle_legacy_file(const fs::path& path) {
    LegacyConnection legacy = Database::_open_legacy(path);
    legacy.query_one(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    store::truncate_log(legacy);
    legacy.close();
}

// A legacy file without its password keys holds records: it moves with the
// name, under the same record of the pending rename as an encrypted store.
void move_unconfigured_legacy_file(const fs::path& old_path, const fs::path& target,
                                   const RememberPath& remember_path) {
    const fs::path folder = old_path.parent_path();
    settle_legacy_file(old_path);
    record_pending_rename(old_path, target);
    try {
        Database::_remove_sidecar_files(old_path);
        Database::_remove_sidecar_files(target);
        platform::rename_no_replace(old_path, target);
    } catch (...) {
        forget_pending_rename(folder);
        throw;
    }
    try {
        if (remember_path) remember_path(target);
    } catch (...) {
        if (name_taken(target) && !name_taken(old_path))
            platform::rename_no_replace(target, old_path);
        forget_pending_rename(folder);
        throw;
    }
    forget_pending_rename(folder);
}

}  // namespace

QString Database::_validate_display_name(const QString& display_name) {
    const QString name = text::trim(display_name);
    // Invisible characters and blanks alone (direction marks among them) show
    // as nothing: such a name is as blank as an empty one.
    if (text::shows_nothing(name))
        throw InvalidValueError(QStringLiteral("Enter a database name."));
    if (text::code_point_length(name) > MAX_DISPLAY_NAME_LENGTH)
        throw InvalidValueError(QStringLiteral("The database name cannot exceed %1 characters.")
                                    .arg(MAX_DISPLAY_NAME_LENGTH));
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 32; }))
        throw InvalidValueError(
            QStringLiteral("The database name cannot contain control characters."));
    return name;
}

QString Database::filename_for_display_name(const QString& display_name) {
    static const QRegularExpression underscore_run(QStringLiteral("_{2,}"));
    QString stem = _validate_display_name(display_name);
    stem.replace(INVALID_FILENAME_CHARACTERS, QStringLiteral("_"));
    // A directional mark would turn the shown file name round and hide its
    // real type, so it goes the same way.
    for (QChar& c : stem)
        if (text::is_direction_mark(c.unicode())) c = u'_';
    stem = underscore_white_space(stem);
    stem.replace(underscore_run, QStringLiteral("_"));
    stem = strip_stem_ends(stem);
    // A stem of invisible characters alone would name a file that shows as ".db".
    if (text::shows_nothing(stem)) stem = QStringLiteral("vaspen");
    if (is_reserved_device_name(stem)) stem.prepend(QStringLiteral("Vaspen_"));
    return stem + QStringLiteral(".db");
}

fs::path Database::update_identity(const QString& display_name, bool rename_file,
                                   const RememberPath& remember_path) {
    const QString name = _validate_display_name(display_name);
    const fs::path old_path = platform::resolve_path(_path);
    const QString old_name = this->display_name();
    fs::path target = old_path;
    if (rename_file)
        target = old_path.parent_path() / platform::to_path(filename_for_display_name(name));
    if (!platform::paths_equal(target, old_path) && name_taken(target)) {
        if (!platform::same_file(target, old_path))
            throw FileExistsError(QStringLiteral("A database named ") +
                                  path_text(target.filename()) +
                                  QStringLiteral(" already exists."));
        target = old_path;
    }

    const bool moves = !platform::paths_equal(target, old_path);
    if (!is_configured()) {
        if (moves && is_legacy_plaintext())
            move_unconfigured_legacy_file(old_path, target, remember_path);
        else if (remember_path)
            // The pointer comes first, so that a failure leaves path and name as they were.
            remember_path(target);
        _path = target;
        _display_name_cache = name;
        return _path;
    }
    if (!is_unlocked())
        throw DatabaseLockedError(QStringLiteral("Unlock the database before changing its name."));

    _require_password();
    // A wiped copy: moving the file locks the store, which wipes the held one.
    const SecretBytes password = _password->copy();
    if (moves) _move_active_file(old_path, target, password);
    try {
        write_name(*this, name);
        if (moves && remember_path) remember_path(target);
    } catch (...) {
        if (moves) {
            _move_file_back(old_path, target, password);
            forget_pending_rename(old_path.parent_path());
        }
        write_name(*this, old_name);
        _display_name_cache = old_name;
        throw;
    }
    if (moves) forget_pending_rename(old_path.parent_path());
    _display_name_cache = name;
    return _path;
}

void Database::_move_active_file(const fs::path& old_path, const fs::path& target,
                                 const SecretBytes& password) {
    _checkpoint_active_database();
    // Before anything moves: a start after a kill from here on learns under
    // which two names the database may be.
    record_pending_rename(old_path, target);
    try {
        lock();
        _remove_sidecar_files(old_path);
        // A log left under the new name must never be applied to the moved file.
        _remove_sidecar_files(target);
        _reach_step(Step::renaming);
        // Never over another file, even one that appeared since the check.
        platform::rename_no_replace(old_path, target);
        _reach_step(Step::renamed);
        _path = target;
        _unlock(password);
    } catch (...) {
        _move_file_back(old_path, target, password);
        forget_pending_rename(old_path.parent_path());
        throw;
    }
}

void Database::_move_file_back(const fs::path& old_path, const fs::path& target,
                               const SecretBytes& password) {
    lock();
    if (name_taken(target) && !name_taken(old_path)) platform::rename_no_replace(target, old_path);
    _path = old_path;
    _unlock(password);
}

}  // namespace vaspen
