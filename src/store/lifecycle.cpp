// Moving the store between its states: create, unlock, lock and the
// in-place password change.
#include <sqlite3.h>

#include "common/path_text.h"
#include "platform/platform.h"
#include "schema.h"
#include "sqlite_helper.h"
#include "store/journal.h"
#include "store/working_files.h"
#include "store/write_ahead_log.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString NOW_OPENS_WITH_NEW = QStringLiteral(
    "The password change did not complete. The database now opens with the new password.");
const QString STILL_OPENS_WITH_CURRENT = QStringLiteral(
    "The password change did not complete. The database still opens with the current password.");
const QString OPENS_WITH_NEITHER = QStringLiteral(
    "The password change did not complete. The database opens with neither password.");

// The first encrypted file: the schema, the display name, committed, in
// write-ahead-log mode and validated.
void build_new_store(const fs::path& path, const QString& password, const QString& display_name) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password, OpenMode::create);
    connection.execute_script(SCHEMA);
    Database::_write_database_name(connection, display_name);
    connection.commit();
    store::end_in_write_ahead_log_mode(connection);
    Database::_validate_connection(connection);
    connection.close();
}

// The records of a legacy file that lacks its password configuration, as
// stored (without a key nothing can be deciphered), under the display name
// known now, as for a new file. False, with nothing built, when the file
// fails its validation: its safety copy alone keeps it then.
bool build_from_unconfigured_legacy(Database& database, const fs::path& path,
                                    const QString& password, const QString& display_name) {
    LegacyConnection legacy = Database::_open_legacy(database.path());
    try {
        Database::_validate_legacy_connection(legacy);
    } catch (const LegacySqliteOperationalError&) {
        throw;  // a busy or unreadable file says nothing about its content
    } catch (const LegacySqliteDatabaseError&) {
        return false;
    }
    database._build_encrypted_from_legacy(
        legacy, path, password, [](const QString& value) { return value; }, display_name);
    legacy.close();
    return true;
}

SecretBytes rekey_statement(const QString& new_password) {
    static constexpr std::string_view prefix = "PRAGMA rekey = ";
    SecretBytes literal = Database::_quoted_password(new_password);
    SecretBytes statement;
    statement.reserve(prefix.size() + literal.size());
    statement.append(prefix);
    statement.append(literal);
    return statement;
}

// The re-key and its checks on the only open connection to the file.
void rekey_in_place(SqlCipherConnection& connection, const SecretBytes& statement) {
    // The re-keyed pages reach the file through the one truncating checkpoint
    // below, not through an automatic one inside the re-key statement.
    connection.query(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    connection.execute_secret(statement);
    Database::_reach_step(Database::Step::rekeyed);
    connection.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Database::_reach_step(Database::Step::rekey_checkpointed);
    if (!connection.query(QStringLiteral("PRAGMA cipher_integrity_check")).empty())
        throw SqlCipherDatabaseError(
            QStringLiteral("The re-encrypted database failed its integrity check."));
    connection.commit();
    connection.close();
}

void close_quietly(Connection& connection) noexcept {
    try {
        connection.close();
    } catch (...) {
        // The handle is released either way; the re-key failure is what counts.
    }
}

bool is_busy(const SqlCipherOperationalError& error) {
    return (error.result_code() & 0xFF) == SQLITE_BUSY;
}

// The file at `path` opened with `password`: a log left beside it is read
// without making an index there, unless another connection holds the file.
SqlCipherConnection open_reading_log(const fs::path& path, const QString& password) {
    if (store::log_exists(path)) {
        try {
            return Database::_open_encrypted(path, password, OpenMode::sole);
        } catch (const SqlCipherOperationalError& error) {
            if (!is_busy(error)) throw;
        }
    }
    return Database::_open_encrypted(path, password);
}

bool opens_with(const fs::path& path, const QString& password) {
    try {
        SqlCipherConnection connection = open_reading_log(path, password);
        close_quietly(connection);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// A re-key that has begun may or may not have rewritten the file (the library
// even reports a re-key that it rolled back as done), so the file itself
// tells which password it now takes.
[[noreturn]] void raise_incomplete_change(const fs::path& path, const QString& current_password,
                                          const QString& new_password, std::exception_ptr cause) {
    if (opens_with(path, new_password))
        throw PasswordChangeIncompleteError(NOW_OPENS_WITH_NEW, cause);
    if (opens_with(path, current_password))
        throw PasswordChangeIncompleteError(STILL_OPENS_WITH_CURRENT, cause);
    throw PasswordChangeIncompleteError(OPENS_WITH_NEITHER, cause);
}

// A failed attempt on a full disk leaves what SQLite made beside the file for
// its first read: an empty log, and the index made with it. They go, but only
// while the file is held alone, so that nothing another connection uses is
// removed; where another connection holds the file, they stay.
void remove_what_a_failed_attempt_made(const fs::path& path, bool index_made) {
    std::error_code error;
    if (fs::file_size(store::log_path(path), error) != 0 || error) return;
    try {
        // No key is needed: holding the file alone comes before its first page is read.
        SqlCipherConnection probe(path, OpenMode::sole);
        try {
            probe.query_one(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        } catch (const SqlCipherOperationalError&) {
            return;  // held by another connection
        } catch (const SqlCipherDatabaseError&) {
            // Held alone now; the page itself does not read without the key.
        }
        if (index_made) fs::remove(store::index_path(path), error);
        fs::remove(store::log_path(path), error);
    } catch (const Error&) {
        // What stays is harmless: the next attempt with room removes it.
    }
}

// Runs `attempt` on the file at `path`; when it fails, what it left beside
// the file there and then goes (remove_what_a_failed_attempt_made).
template <typename Attempt>
decltype(auto) removing_what_a_failed_attempt_made(const fs::path& path, Attempt&& attempt) {
    const bool log_was_there = store::log_exists(path);
    const bool index_was_there = store::index_exists(path);
    try {
        return attempt();
    } catch (...) {
        if (!log_was_there && store::log_exists(path))
            remove_what_a_failed_attempt_made(path, !index_was_there);
        throw;
    }
}

}  // namespace

std::optional<fs::path> Database::create_encrypted(const QString& password) {
    _kept_beside.clear();
    if (is_configured())
        throw FileExistsError(QStringLiteral("The database has already been created."));
    store::create_folder(_path.parent_path());
    const store::TemporaryFileGuard temporary(_temporary_path(QStringLiteral("create")));
    if (!is_legacy_plaintext() ||
        !build_from_unconfigured_legacy(*this, temporary.path(), password, _display_name_cache))
        build_new_store(temporary.path(), password, _display_name_cache);
    _reach_step(Step::create_built);

    // A readable legacy file without its password keys still holds records.
    std::optional<fs::path> safety_copy;
    if (is_legacy_plaintext()) {
        safety_copy = _legacy_safety_copy_path();
        store::copy_legacy_database(_path, *safety_copy);
    }
    _remove_sidecar_files(_path);
    platform::replace_file(temporary.path(), _path);
    _unlock(_password_bytes(password));
    return safety_copy;
}

void Database::unlock(const QString& password) {
    _kept_beside.clear();
    _require_unlockable_file();
    _unlock(_password_bytes(password));
}

void Database::_unlock(const SecretBytes& password) {
    _require_unlockable_file();
    // Any failure closes the new connection and leaves the current session as
    // it is. A wrong password fails the open; what fails after it is the file's.
    SqlCipherConnection connection = removing_what_a_failed_attempt_made(_path, [&] {
        SqlCipherConnection opened = _open_active(password);
        _check_active_file([&] {
            _configure_session_connection(opened);
            _validate_connection(opened);
            _start_write_ahead_log(opened);
            _upgrade_schema(opened);
            opened.execute_script(SCHEMA);
            _validate_connection(opened);
            _ensure_database_name(opened);
            opened.commit();
            _refresh_caches(opened);
        });
        return opened;
    });

    lock();
    _password = password.copy();
    _connection = std::move(connection);
}

void Database::lock() {
    std::exception_ptr close_error;
    if (_connection) {
        try {
            _reach_step(Step::closing_session);
            _connection->close();
        } catch (...) {
            close_error = std::current_exception();
        }
        _connection.reset();
    }
    // The password goes even when the close failed.
    if (_password) {
        _password->clear();
        _password.reset();
    }
    if (close_error) std::rethrow_exception(close_error);
}

void Database::change_password(const QString& current_password, const QString& new_password) {
    _kept_beside.clear();
    _checkpoint_active_database();
    const SecretBytes statement = rekey_statement(new_password);
    {
        // A missing file is reported before anything about the password.
        std::error_code error;
        if (!fs::is_regular_file(_path, error))
            throw FileNotFoundError(QStringLiteral("The database does not exist: ") +
                                    path_text(_path));
        SqlCipherConnection connection = removing_what_a_failed_attempt_made(_path, [&] {
            SqlCipherConnection opened = _open_active(_password_bytes(current_password));
            _check_active_file([&] { _validate_connection(opened); });
            return opened;
        });
        lock();
        try {
            rekey_in_place(connection, statement);
        } catch (...) {
            close_quietly(connection);
            raise_incomplete_change(_path, current_password, new_password,
                                    std::current_exception());
        }
    }
    // Only an unlock with the new password proves that the re-key took.
    try {
        _unlock(_password_bytes(new_password));
    } catch (...) {
        raise_incomplete_change(_path, current_password, new_password, std::current_exception());
    }
}

SqlCipherConnection Database::_open_active(const SecretBytes& password) {
    _set_aside_journal(password);
    // While unlocked, the log is the session's own, merged as it goes.
    if (!is_unlocked() && store::log_exists(_path)) _take_left_log(password);
    std::optional<SqlCipherConnection> opened;
    _note_damage([&] { opened.emplace(_open_encrypted(_path, password)); });
    return std::move(*opened);
}

void Database::_set_aside_journal(const SecretBytes& password) {
    if (!store::journal_is_hot(_path)) return;
    // Proven on the file alone, which no journal reaches: a refused attempt
    // leaves the journal where it lies.
    try {
        _open_encrypted(_path, password, OpenMode::file_alone).close();
    } catch (const DatabaseDamagedError&) {
        // Its first page decrypted: the password is the file's.
    }
    _set_aside(KeptBeside::Kind::journal, store::journal_path(_path), QStringLiteral(".journal"));
}

void Database::_take_left_log(const SecretBytes& password) {
    std::optional<SqlCipherConnection> opened;
    try {
        // Held alone, so that reading the log makes no index beside the file.
        _note_damage([&] { opened.emplace(_open_encrypted(_path, password, OpenMode::sole)); });
        _note_damage(
            [&] { _checked_as_proven([&] { _check_through_log(*opened, _path, password); }); });
    } catch (const SqlCipherOperationalError& error) {
        // Another connection holds the file: the log is its own, in use, not left behind.
        if (is_busy(error)) return;
        throw;
    } catch (const UnreadLogError&) {
        opened.reset();
        return _set_aside(KeptBeside::Kind::log, store::log_path(_path), QStringLiteral(".wal"));
    }
    _keep_damaged_log();
    _merge_left_log(*opened);
    opened->close();
}

void Database::_keep_damaged_log() {
    if (!store::log_damaged_before_a_commit(_path)) return;
    const QString name = store::file_stem(_path) + QStringLiteral("_log_damaged_") +
                         format_file_timestamp(_clock()) + QStringLiteral(".db");
    const store::KeptAsItIs kept =
        store::keep_as_it_is(_path, _path.parent_path() / platform::to_path(name), true);
    _kept_beside.push_back({KeptBeside::Kind::damaged_log,
                            platform::resolve_path(store::log_path(_path)), *kept.log, kept.file});
}

}  // namespace vaspen
