// Database validation and health check.
#include <sqlite3.h>

#include <QSet>
#include <QStringList>
#include <algorithm>

#include "common/text.h"
#include "schema.h"
#include "sqlite_helper.h"
#include "store/working_files.h"
#include "store/write_ahead_log.h"

namespace vaspen {
namespace {

// The names of `required` that `present` lacks, sorted by code point and joined with ", ".
template <std::size_t N>
QString missing_names(const std::array<QStringView, N>& required, const QSet<QString>& present) {
    QStringList missing;
    for (const auto name : required)
        if (!present.contains(name.toString())) missing << name.toString();
    std::sort(missing.begin(), missing.end(), [](const QString& a, const QString& b) {
        return text::compare_code_points(a, b) < 0;
    });
    return missing.join(QStringLiteral(", "));
}

QSet<QString> column_set(Connection& connection, const QString& pragma) {
    QSet<QString> columns;
    for (const auto& row : connection.query(pragma)) columns.insert(row[1].text());
    return columns;
}

void check_sqlite_integrity(Connection& connection, const QString& message) {
    const auto first = connection.query_one(QStringLiteral("PRAGMA integrity_check"));
    if (!first || !(*first)[0].is_text() || (*first)[0].text() != QStringLiteral("ok"))
        throw_database_error(connection.family(), message);
}

const QString CIPHER_INTEGRITY_FAILED =
    QStringLiteral("The encrypted database failed its cipher integrity check.");
const QString SQLITE_INTEGRITY_FAILED =
    QStringLiteral("The encrypted database failed its SQLite integrity check.");

// Whether the cipher finds every page of the file itself intact.
bool cipher_pages_intact(Connection& connection) {
    return connection.query(QStringLiteral("PRAGMA cipher_integrity_check")).empty();
}

const std::array<QStringView, 2> REQUIRED_TABLES{u"vaspen", u"app_metadata"};

// Widens the connection's page cache to the whole file for the length of a
// validation, then restores the previous size (which releases the extra pages,
// so nothing stays cached between runs beyond what the connection's own
// setting keeps).
// The SQLite integrity check decrypts every page once; with the pages kept,
// the schema check's scans of the record tables read them from memory
// instead of reading and decrypting the file a second time.
class WholeFileCache {
public:
    explicit WholeFileCache(Connection& connection) : connection_(connection) {
        const auto size = connection.query_one(QStringLiteral("PRAGMA cache_size"));
        const auto pages = connection.query_one(QStringLiteral("PRAGMA page_count"));
        const auto page_size = connection.query_one(QStringLiteral("PRAGMA page_size"));
        if (!size || !pages || !page_size) return;
        const std::int64_t current = (*size)[0].integer().value_or(0);
        const std::int64_t bytes_per_page =
            std::max<std::int64_t>(1, (*page_size)[0].integer().value_or(4096));
        // A negative size is a limit in KiB.
        const std::int64_t current_pages =
            current >= 0 ? current : (-current * 1024) / bytes_per_page;
        // Larger files are still validated, re-reading pages.
        const std::int64_t wanted = std::min((*pages)[0].integer().value_or(0) + 16,
                                             PAGE_CACHE_LIMIT_KIB * 1024 / bytes_per_page);
        if (wanted <= current_pages) return;
        connection.execute(QStringLiteral("PRAGMA cache_size = %1").arg(wanted));
        previous_ = current;
    }
    ~WholeFileCache() {
        if (!previous_) return;
        try {
            connection_.execute(QStringLiteral("PRAGMA cache_size = %1").arg(*previous_));
        } catch (...) {
            // Only a setting of this connection; the validation's outcome stands.
        }
    }
    WholeFileCache(const WholeFileCache&) = delete;
    WholeFileCache& operator=(const WholeFileCache&) = delete;

private:
    Connection& connection_;
    std::optional<std::int64_t> previous_;
};

// is_blank(x): whether TRIM(COALESCE(x, '')) = '' holds, that is whether x is
// null or a text (or blob) of nothing but spaces; numbers never are. The
// same answer without building the trimmed copy of every value, which made
// these counts cost as much as a fifth of the integrity checks.
void is_blank(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_value* value = arguments[0];
    bool blank = true;
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            blank = false;
            break;
        default: {
            // Like TRIM, the value as UTF-8 text, every byte of it.
            const unsigned char* text = sqlite3_value_text(value);
            if (!text) {
                sqlite3_result_error_nomem(context);
                return;
            }
            const int size = sqlite3_value_bytes(value);
            for (int i = 0; blank && i < size; ++i) blank = text[i] == ' ';
        }
    }
    sqlite3_result_int(context, blank ? 1 : 0);
}

// The two counts of rows that break the rules of the record tables, one pass
// over each table. The status test is the list's membership test written
// out: "x NOT IN (a, b)" is "NOT (x = a OR x = b)", a null status matching
// neither, and without the lookup table that the list builds.
const QString BLANK_REQUIRED_VALUES = QStringLiteral(
    "SELECT COUNT(*) FROM vaspen\n"
    "WHERE is_blank(vp_mainCategory) OR is_blank(vp_subCategory1)\n"
    "   OR is_blank(vp_key) OR is_blank(vp_value)");
const QString INVALID_NOTES = QStringLiteral(
    "SELECT COUNT(*) FROM notes_events\n"
    "WHERE is_blank(ne_mainCategory) OR is_blank(ne_eventNote)\n"
    "   OR NOT (ne_status = '' OR ne_status = 'Not Complete' OR ne_status = 'In Progress'\n"
    "           OR ne_status = 'Complete' OR ne_status = 'Cancelled')");

// Whether the file at `path` alone, as it stands on disk without its log,
// opens with the password and passes every check.
bool file_alone_is_sound(const std::filesystem::path& path, const SecretBytes& password) {
    try {
        SqlCipherConnection connection =
            Database::_open_encrypted(path, password, OpenMode::file_alone);
        Database::_validate_connection(connection);
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

void Database::_validate_connection(SqlCipherConnection& connection) {
    const WholeFileCache cache(connection);
    if (!cipher_pages_intact(connection)) throw SqlCipherDatabaseError(CIPHER_INTEGRITY_FAILED);
    check_sqlite_integrity(connection, SQLITE_INTEGRITY_FAILED);
    _validate_schema(connection, SqlFamily::sqlcipher);
}

void Database::_validate_legacy_connection(LegacyConnection& connection) {
    // Raised as the plain-SQLite database error (the connection's family).
    check_sqlite_integrity(connection,
                           QStringLiteral("The legacy database failed its integrity check."));
    _validate_schema(connection, SqlFamily::legacy_sqlite);
}

void Database::_validate_schema(Connection& connection, SqlFamily error_type) {
    const auto fail = [error_type](const QString& message) {
        throw_database_error(error_type, message);
    };

    QSet<QString> tables;
    for (const auto& row :
         connection.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables.insert(row[0].text());

    const QString missing_tables = missing_names(REQUIRED_TABLES, tables);
    if (!missing_tables.isEmpty())
        fail(QStringLiteral("The file is not a valid Vaspen database. Missing tables: ") +
             missing_tables);

    const QString missing_vaspen =
        missing_names(REQUIRED_VASPEN_COLUMNS,
                      column_set(connection, QStringLiteral("PRAGMA table_info(vaspen)")));
    if (!missing_vaspen.isEmpty())
        fail(QStringLiteral("The Vaspen database is missing required columns: ") + missing_vaspen);

    const auto version_row = connection.query_one(
        QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_version'"));
    if (!version_row) fail(QStringLiteral("The Vaspen schema version is missing."));
    const auto version = parse_schema_version((*version_row)[0]);
    if (!version) fail(QStringLiteral("The Vaspen schema version is invalid."));
    if (version->compare(SCHEMA_VERSION) > 0) {
        const QString newer =
            QStringLiteral("This database was created by a newer Vaspen schema (version ") +
            version->to_string() + QStringLiteral(").");
        if (error_type == SqlFamily::sqlcipher) throw NewerSchemaError(newer);
        fail(newer);
    }

    const bool has_notes = tables.contains(QStringLiteral("notes_events"));
    if (version->compare(5) >= 0) {
        if (!has_notes)
            fail(QStringLiteral("The Vaspen database is missing the notes_events table."));
        const QString missing_notes = missing_names(
            REQUIRED_NOTES_EVENTS_COLUMNS,
            column_set(connection, QStringLiteral("PRAGMA table_info(notes_events)")));
        if (!missing_notes.isEmpty())
            fail(QStringLiteral("The notes_events table is missing required columns: ") +
                 missing_notes);
    }

    connection.add_function("is_blank", 1, is_blank);
    const auto blank_required = connection.query_one(BLANK_REQUIRED_VALUES);
    if (blank_required && (*blank_required)[0].integer().value_or(0) > 0)
        fail(QStringLiteral("The Vaspen database contains records with missing required values."));

    if (has_notes) {
        const auto invalid_notes = connection.query_one(INVALID_NOTES);
        if (invalid_notes && (*invalid_notes)[0].integer().value_or(0) > 0)
            fail(QStringLiteral("The database contains invalid Notes and Events rows."));
    }
}

void Database::_checked_as_proven(const std::function<void()>& checks) {
    try {
        checks();
    } catch (const DatabaseDamagedError&) {
        throw;
    } catch (const NewerSchemaError&) {
        throw;  // a sound file that this version cannot use
    } catch (const SqlCipherOperationalError&) {
        throw;  // a busy or unreadable file says nothing about its content
    } catch (const SqlCipherDatabaseError& error) {
        throw DatabaseDamagedError(error.message(), error.result_code(), std::current_exception());
    }
}

void Database::_note_damage(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseDamagedError& error) {
        _damage = error.message();
        throw;
    }
}

void Database::_check_active_file(const std::function<void()>& checks) {
    _note_damage([&] { _checked_as_proven(checks); });
    _damage.reset();
}

void Database::_check_through_log(SqlCipherConnection& connection,
                                  const std::filesystem::path& path, const SecretBytes& password) {
    if (!store::log_holds_frames(path)) return;
    // The SQLite integrity check reads every page in use through the log, and
    // the cipher checks each page it decrypts; its own check reads only the
    // file, which the log may hold newer pages of.
    try {
        check_sqlite_integrity(connection, SQLITE_INTEGRITY_FAILED);
        _validate_schema(connection, SqlFamily::sqlcipher);
    } catch (const SqlCipherOperationalError&) {
        throw;
    } catch (const NewerSchemaError&) {
        throw;
    } catch (const SqlCipherDatabaseError& error) {
        // The file sound on its own: what broke it is the log.
        if (!file_alone_is_sound(path, password)) throw;
        throw UnreadLogError(store::log_failure_message(path), error.result_code(),
                             std::current_exception());
    }
}

void Database::_merge_left_log(SqlCipherConnection& connection) {
    // A log that a process left behind mid-checkpoint holds the current pages
    // while the file may still hold older ones (a killed re-key leaves them
    // under the old key); the cipher check reads the file itself.
    store::truncate_log(connection);
    connection.set_checkpoint_on_close(true);
}

HealthResult Database::check_health() {
    if (!is_configured()) return {true, QStringLiteral("Ready to create an encrypted database.")};

    if (is_legacy_plaintext()) {
        try {
            LegacyConnection connection = _open_legacy(_path);
            try {
                _validate_legacy_connection(connection);
            } catch (...) {
                try {
                    connection.close();
                } catch (...) {
                }
                throw;
            }
            connection.close();
        } catch (const FileSystemError& error) {
            return {false, error.message()};
        } catch (const LegacySqliteError& error) {
            return {false, error.message()};
        }
        return {true, QStringLiteral("Legacy database is ready for secure migration.")};
    }

    // A damage that a check found once the password was proven stays true
    // while nothing can look again.
    if (!is_unlocked()) {
        if (_damage) return {false, *_damage};
        return {true, QStringLiteral("SQLCipher database is encrypted and locked.")};
    }

    try {
        _check_active_file([this] {
            connect([](SqlCipherConnection& connection) { _validate_connection(connection); });
        });
    } catch (const FileSystemError& error) {
        return {false, error.message()};
    } catch (const SqlCipherError& error) {
        return {false, error.message()};
    } catch (const DatabaseLockedError& error) {
        return {false, error.message()};
    }
    return {true, QStringLiteral("SQLCipher integrity check passed.")};
}

}  // namespace vaspen
