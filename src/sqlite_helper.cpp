#include "sqlite_helper.h"

#include <sqlite3.h>

#include <QSet>
#include <fstream>
#include <system_error>

#include "common/path_text.h"
#include "common/text.h"
#include "schema.h"
#include "store/working_files.h"
#include "store/write_ahead_log.h"

namespace vaspen {
namespace {

const QString LOCKED_MESSAGE =
    QStringLiteral("Unlock the encrypted database before accessing data.");
const QString NO_SESSION_MESSAGE =
    QStringLiteral("The encrypted database session is not available.");

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

const QString NULL_CHARACTER = QStringLiteral("The password cannot contain a null character.");

// The UTF-8 bytes as a single-quoted SQL literal; a quote byte occurs in
// UTF-8 only as the quote character itself, so doubling bytes is enough.
SecretBytes quoted(const SecretBytes& password) {
    if (password.view().find('\0') != std::string_view::npos)
        throw InvalidValueError(NULL_CHARACTER);
    SecretBytes literal;
    literal.reserve(password.size() * 2 + 2);
    literal.append('\'');
    for (const unsigned char byte : password.bytes()) {
        if (byte == '\'') literal.append('\'');
        literal.append(byte);
    }
    literal.append('\'');
    return literal;
}

// Keys `connection` with the password; the library's log stays silent.
void key(SqlCipherConnection& connection, const SecretBytes& password) {
    connection.execute(QStringLiteral("PRAGMA cipher_log_level = NONE"));
    {
        SecretBytes statement;
        SecretBytes literal = quoted(password);
        static constexpr std::string_view prefix = "PRAGMA key = ";
        statement.reserve(prefix.size() + literal.size());
        statement.append(prefix);
        statement.append(literal);
        literal.clear();
        connection.execute_secret(statement);
    }
    const auto status = connection.query_one(QStringLiteral("PRAGMA cipher_status"));
    if (!status || (*status)[0].text() != QStringLiteral("1"))
        throw SqlCipherDatabaseError(
            QStringLiteral("The connection is not protected by SQLCipher."));
}

// The first read proves the password: it fails with "file is not a database"
// when the file's first page does not decrypt with it. Any other failure but
// an operational one comes from the file once the page has decrypted (a file
// cut short, say): damage, in the library's words.
void first_read(SqlCipherConnection& connection) {
    try {
        connection.query_one(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const SqlCipherDatabaseError& error) {
        const int code = error.result_code();
        if (is_operational_result(code) || (code & 0xFF) == SQLITE_NOTADB) throw;
        throw DatabaseDamagedError(error.message(), code, std::current_exception());
    }
}

// Whether the file at `path` alone, as it stands on disk without a log
// beside it, reads with the password: its first page decrypts.
bool file_alone_takes(const std::filesystem::path& path, const SecretBytes& password) {
    try {
        Database::_open_encrypted(path, password, OpenMode::file_alone).close();
        return true;
    } catch (const DatabaseDamagedError&) {
        return true;  // its first page decrypted
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

Database::Database(std::filesystem::path path, Clock clock)
    : _path(std::move(path)),
      _display_name_cache(_default_display_name(_path)),
      _clock(clock ? std::move(clock) : Clock(system_now)) {}

Database::~Database() = default;

void Database::initialize() {
    _reach_step(Step::initializing);
    const auto parent = _path.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) throw_filesystem_error(error, parent);
    }
    if (is_legacy_plaintext()) _load_legacy_caches();
}

// ---- States -----------------------------------------------------------------

bool Database::is_configured() const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(_path, error) || error) return false;
    const auto size = std::filesystem::file_size(_path, error);
    if (error || size == 0) return false;
    if (!is_legacy_database(_path)) return true;
    try {
        LegacyConnection connection = _open_legacy(_path);
        const auto rows = connection.query(
            QStringLiteral("SELECT key FROM app_metadata\nWHERE key IN (?, ?, ?)"),
            {SECURITY_METADATA_KEYS[0], SECURITY_METADATA_KEYS[1], SECURITY_METADATA_KEYS[2]});
        QSet<QString> found;
        for (const auto& row : rows) found.insert(row[0].text());
        QSet<QString> required;
        for (const auto key : SECURITY_METADATA_KEYS) required.insert(key.toString());
        connection.close();
        return found == required;
    } catch (const LegacySqliteError&) {
        return true;
    }
}

bool Database::is_legacy_database(const std::filesystem::path& path) {
    if (!names_regular_file(path)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    char header[SQLITE_HEADER.size()];
    file.read(header, static_cast<std::streamsize>(sizeof header));
    return file.gcount() == static_cast<std::streamsize>(sizeof header) &&
           std::string_view(header, sizeof header) == SQLITE_HEADER;
}

QString Database::cipher_version() const {
    SqlCipherConnection connection = SqlCipherConnection::in_memory();
    const auto row = connection.query_one(QStringLiteral("PRAGMA cipher_version"));
    connection.close();
    if (!row) return QStringLiteral("Unavailable");
    return (*row)[0].text();
}

// ---- Connections ------------------------------------------------------------

SqlCipherConnection Database::_open_encrypted(const std::filesystem::path& path,
                                              const QString& password, OpenMode mode) {
    // A missing file is reported before anything about the password.
    if (mode != OpenMode::create && !names_regular_file(path))
        throw FileNotFoundError(QStringLiteral("The database does not exist: ") + path_text(path));
    return _open_encrypted(path, _password_bytes(password), mode);
}

SqlCipherConnection Database::_open_encrypted(const std::filesystem::path& path,
                                              const SecretBytes& password, OpenMode mode) {
    if (mode != OpenMode::create && !names_regular_file(path))
        throw FileNotFoundError(QStringLiteral("The database does not exist: ") + path_text(path));
    // Any failure below closes the connection (its destructor) and passes on.
    SqlCipherConnection connection(path, mode);
    // A log left beside the file is merged into it only once the password is
    // proven and the checks pass (_merge_left_log). Without one, closing
    // removes the log and index that the connection itself made.
    const bool reads_file_and_log = mode == OpenMode::existing || mode == OpenMode::sole;
    if (reads_file_and_log && store::log_exists(path)) connection.set_checkpoint_on_close(false);
    key(connection, password);
    try {
        first_read(connection);
    } catch (const SqlCipherDatabaseError& error) {
        // The first page may have come from a log that is not the file's.
        if (reads_file_and_log && (error.result_code() & 0xFF) == SQLITE_NOTADB &&
            !store::log_belongs_to(path) && file_alone_takes(path, password))
            throw UnreadLogError(store::log_failure_message(path), error.result_code(),
                                 std::current_exception());
        throw;
    }
    return connection;
}

LegacyConnection Database::_open_legacy(const std::filesystem::path& path) {
    LegacyConnection connection(path, OpenMode::existing);
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    return connection;
}

SecretBytes Database::_password_bytes(QStringView password) {
    if (password.contains(QChar(u'\0'))) throw InvalidValueError(NULL_CHARACTER);
    // It has no UTF-8 form: passwords differing only there would take one key.
    if (text::has_unpaired_surrogate(password))
        throw InvalidValueError(
            QStringLiteral("The password cannot contain an unpaired surrogate character."));
    return SecretBytes::from_utf8(password);
}

SecretBytes Database::_quoted_password(QStringView password) {
    return quoted(_password_bytes(password));
}

QString Database::_default_display_name(const std::filesystem::path& path) {
    const QString stem = store::file_stem(path);
    if (text::fold(stem) == QStringLiteral("vaspen")) return QStringLiteral("Vaspen");
    QString name = stem;
    name.replace(u'_', u' ');
    name = text::trim(name);
    return name.isEmpty() ? QStringLiteral("Vaspen") : name;
}

void Database::_configure_session_connection(SqlCipherConnection& connection) {
    // Rows are always addressable by column name and by position here.
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // A tab's reload, the welcome tab and the health check each read whole
    // record tables. A cache smaller than the store keeps none of a table
    // that outgrows it (a scan evicts its own pages), so every pass would read
    // and decrypt every page again. The limit holds a store of several hundred
    // thousand records in each table; pages are taken only as they are read,
    // so a smaller store takes only its own size. The setting lives with this
    // connection, never in the file.
    connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(PAGE_CACHE_LIMIT_KIB));
}

void Database::_start_write_ahead_log(SqlCipherConnection& connection) {
    connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
}

// ---- Session and transaction scopes -----------------------------------------

void Database::_require_password() const {
    if (!_password) throw DatabaseLockedError(LOCKED_MESSAGE);
}

void Database::_require_unlockable_file() const {
    if (!is_configured())
        throw FileNotFoundError(QStringLiteral("The database has not been created."));
    if (is_legacy_plaintext())
        throw DatabaseLockedError(
            QStringLiteral("The legacy database must be migrated before it can unlock."));
}

QString Database::_current_password() const {
    _require_password();
    return _password->to_qstring();
}

SqlCipherConnection& Database::_session_connection() {
    _require_password();
    if (!_connection) throw DatabaseLockedError(NO_SESSION_MESSAGE);
    return *_connection;
}

Database::TransactionScope::TransactionScope(Database& owner, SqlCipherConnection& connection)
    : _owner(&owner), _connection(&connection) {
    _owner->_scope_open = true;
}

Database::TransactionScope::TransactionScope(TransactionScope&& other) noexcept
    : _owner(std::exchange(other._owner, nullptr)), _connection(other._connection) {}

Database::TransactionScope::~TransactionScope() {
    if (!_owner) return;
    try {
        _connection->rollback();
    } catch (...) {
        // The error that left the scope is the one that passes on.
    }
    finish();
}

void Database::TransactionScope::finish() noexcept {
    if (_owner) _owner->_scope_open = false;
    _owner = nullptr;
}

void Database::TransactionScope::commit() {
    if (!_owner) throw std::logic_error("Database::TransactionScope: the scope has already ended");
    try {
        _connection->commit();
    } catch (...) {
        try {
            _connection->rollback();
        } catch (...) {
        }
        finish();
        throw;
    }
    finish();
}

Database::TransactionScope Database::connect() {
    if (_scope_open)
        throw std::logic_error(
            "Database::connect: a transaction scope is already open; an inner scope would "
            "commit the outer scope's work early");
    return TransactionScope(*this, _session_connection());
}

std::int64_t Database::execute(const QString& query, const Params& parameters) {
    return connect([&](SqlCipherConnection& connection) {
        return connection.execute(query, parameters).rows_affected;
    });
}

std::vector<Row> Database::fetch_all(const QString& query, const Params& parameters) {
    return connect(
        [&](SqlCipherConnection& connection) { return connection.query(query, parameters); });
}

void Database::for_each_row(const QString& query, const Params& parameters,
                            const std::function<void(const RowCursor&)>& on_row) {
    connect([&](SqlCipherConnection& connection) {
        connection.for_each_row(query, parameters, on_row);
    });
}

std::optional<Row> Database::fetch_one(const QString& query, const Params& parameters) {
    return connect(
        [&](SqlCipherConnection& connection) { return connection.query_one(query, parameters); });
}

}  // namespace vaspen
