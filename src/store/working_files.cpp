// Working files of the store: temporary and numbered free names, side files,
// the truncating checkpoint and the swap of a finished file into place.
#include "store/working_files.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QUuid>
#include <system_error>

#include "common/path_text.h"
#include "platform/platform.h"
#include "sqlite_helper.h"
#include "store/write_ahead_log.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString BUSY_MESSAGE =
    QStringLiteral("The database is currently busy and cannot be replaced.");
constexpr int MAX_NAME_NUMBER = 999;

std::function<void(Database::Step)>& step_hook() {
    static std::function<void(Database::Step)> hook;
    return hook;
}

// Anything under the name, a dangling link included, takes it; so does a
// name whose status cannot be read.
bool name_taken(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return status.type() != fs::file_type::not_found;
}

qsizetype suffix_point(const QString& name) {
    const qsizetype point = name.lastIndexOf(u'.');
    return point > 0 && point < name.size() - 1 ? point : -1;
}

}  // namespace

namespace store {

QString file_stem(const fs::path& path) {
    const QString name = path_text(path.filename());
    const qsizetype point = suffix_point(name);
    return point < 0 ? name : name.left(point);
}

QString file_suffix(const fs::path& path) {
    const QString name = path_text(path.filename());
    const qsizetype point = suffix_point(name);
    return point < 0 ? QString() : name.mid(point);
}

void create_folder(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw_filesystem_error(error, folder);
}

void truncate_log(Connection& connection) {
    const auto row = connection.query_one(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (row && (*row)[0] != Value(0))
        throw_sql_error(connection.family(), SQLITE_BUSY, BUSY_MESSAGE);
}

void end_in_write_ahead_log_mode(Connection& connection) {
    // The switch itself writes only the header, through the file's own
    // journal: the log it opens stays empty, and goes when the file closes.
    connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
}

fs::path temporary_sibling(const fs::path& target, const QString& purpose) {
    const QString name =
        QStringLiteral(".%1.%2.%3")
            .arg(path_text(target.filename()), QUuid::createUuid().toString(QUuid::Id128), purpose);
    return target.parent_path() / platform::to_path(name);
}

bool is_temporary_database_name(const QString& name) {
    // Anchored at the true end: "$" would also match before a final line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "\\..+\\.[dD][bB]\\.[0-9a-f]{32}\\."
        "(create|restore|migration|legacy_restore|backup|copy)(-journal|-wal|-shm)?")));
    return pattern.match(name).hasMatch();
}

void remove_stale_backup_temporaries(const fs::path& target) {
    const QRegularExpression own_name(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.") + QRegularExpression::escape(path_text(target.filename())) +
        QStringLiteral("\\.[0-9a-f]{32}\\.backup(-journal|-wal|-shm)?")));
    std::error_code error;
    fs::directory_iterator entries(target.parent_path(), error);
    if (error) return;
    for (const fs::directory_entry& entry : entries) {
        if (!own_name.match(path_text(entry.path().filename())).hasMatch()) continue;
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        fs::remove(entry.path(), error);
    }
}

void build_then_name(const fs::path& to, const std::function<void(const fs::path&)>& build) {
    // A partial file under the final name would pass for a whole one.
    const TemporaryFileGuard temporary(temporary_sibling(to, QStringLiteral("copy")));
    build(temporary.path());
    platform::rename_no_replace(temporary.path(), to);
}

KeptAsItIs keep_as_it_is(const fs::path& file, const fs::path& wanted, bool with_log) {
    const fs::path copy = Database::_available_path(wanted);
    std::optional<fs::path> log_copy;
    if (with_log) {
        log_copy = Database::_available_path(
            copy.parent_path() / platform::to_path(file_stem(copy) + QStringLiteral(".wal")));
        build_then_name(*log_copy, [&](const fs::path& building) {
            platform::copy_file_to_disk(log_path(file), building);
        });
    }
    try {
        build_then_name(copy, [&](const fs::path& building) {
            platform::copy_file_to_disk(file, building);
            Database::_reach_step(Database::Step::damaged_copied);
        });
    } catch (...) {
        std::error_code error;
        if (log_copy) fs::remove(*log_copy, error);
        throw;
    }
    if (log_copy) log_copy = platform::resolve_path(*log_copy);
    return {platform::resolve_path(copy), log_copy};
}

void copy_legacy_database(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        throw_filesystem_error(std::make_error_code(std::errc::file_exists), to);
    LegacyConnection source = Database::_open_legacy(from);
    build_then_name(to, [&](const fs::path& path) {
        LegacyConnection copy(path, OpenMode::create);
        copy_pages(source, copy);
        copy.commit();
        copy.close();
    });
    source.close();
}

TemporaryFileGuard::~TemporaryFileGuard() {
    std::error_code error;
    fs::remove(_path, error);
    // A write that failed part-way (a page spilled onto a full disk) leaves
    // the rollback journal on purpose, for a later opener of the file; with
    // the file gone nothing will ever open it.
    fs::path journal = _path;
    journal += "-journal";
    fs::remove(journal, error);
    try {
        Database::_remove_sidecar_files(_path);
    } catch (const Error&) {
        // Leftovers of a hidden temporary name are harmless; the operation's
        // own outcome is what the caller reports.
    }
}

}  // namespace store

fs::path Database::_temporary_path(const QString& purpose) const {
    return store::temporary_sibling(_path, purpose);
}

fs::path Database::_available_path(const fs::path& path) {
    if (!name_taken(path)) return path;
    const QString stem = store::file_stem(path);
    const QString suffix = store::file_suffix(path);
    for (int number = 1; number <= MAX_NAME_NUMBER; ++number) {
        const QString name = stem + u'_' + QString::number(number) + suffix;
        const fs::path candidate = path.parent_path() / platform::to_path(name);
        if (!name_taken(candidate)) return candidate;
    }
    throw FileExistsError(QStringLiteral("Unable to create a unique backup filename."));
}

void Database::_remove_sidecar_files(const fs::path& database_path) {
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = database_path;
        side += suffix;
        std::error_code error;
        fs::remove(side, error);
        if (error) throw_filesystem_error(error, side);
    }
}

void Database::_checkpoint_active_database() {
    std::error_code error;
    if (!fs::exists(_path, error) || !is_unlocked()) return;
    store::truncate_log(_session_connection());
}

void Database::_checkpoint_where_the_file_takes_it() {
    try {
        _checkpoint_active_database();
    } catch (const SqlCipherOperationalError&) {
        throw;  // another connection holds the log
    } catch (const SqlCipherDatabaseError&) {
        // Damaged under the session, the file no longer takes its log.
    }
}

void Database::_replace_active_file(const fs::path& replacement, bool previous_kept) {
    // Where a safety backup holds what the session held, a file that no
    // longer takes the session's log is replaced all the same.
    if (previous_kept)
        _checkpoint_where_the_file_takes_it();
    else
        _checkpoint_active_database();
    lock();
    // A stale log of the old content must never be applied to the new file.
    // (A journal beside it is set aside by the unlock that follows, before
    // anything reads the new file.)
    _remove_sidecar_files(_path);
    _reach_step(Step::replacing);
    platform::replace_file(replacement, _path);
    _damage.reset();
}

void Database::_set_aside(KeptBeside::Kind kind, const fs::path& original, const QString& suffix) {
    const QString name = store::file_stem(_path) + QStringLiteral("_set_aside_") +
                         format_file_timestamp(_clock()) + suffix;
    const fs::path kept = _available_path(_path.parent_path() / platform::to_path(name));
    platform::rename_no_replace(original, kept);
    _kept_beside.push_back(
        {kind, platform::resolve_path(original), platform::resolve_path(kept), std::nullopt});
}

fs::path Database::_legacy_safety_copy_path() const {
    const QString name = store::file_stem(_path) + QStringLiteral("_pre_sqlcipher_") +
                         format_file_timestamp(_clock()) + QStringLiteral(".db");
    return _available_path(_path.parent_path() / platform::to_path(name));
}

void Database::set_step_hook_for_testing(std::function<void(Step)> hook) {
    step_hook() = std::move(hook);
}

void Database::_reach_step(Step step) {
    if (const auto& hook = step_hook()) hook(step);
}

}  // namespace vaspen
