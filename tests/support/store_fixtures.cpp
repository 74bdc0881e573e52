/*
 * Builds the stores and damaged files the tests need: encrypted stores with the current or an
 * older layout, legacy plaintext files made through LegacyFile, and byte-level damage to pages,
 * write-ahead logs and rollback journals. Most helpers open their own connection, make one change,
 * commit and close, so each call leaves a finished file. Failed steps raise std::runtime_error
 * through require. The log helpers read SQLite's write-ahead log format directly (a 32-byte
 * header, then frames of a 24-byte header and one page) and return changed copies instead of
 * touching files. DatabaseTestAccess puts a password straight into a Database, with or without an
 * open session connection.
 */
#include "support/store_fixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <stdexcept>

#include "schema.h"
#include "store/repeated_statement.h"
#include "support/legacy_fixtures.h"

namespace vaspen::test {
namespace {

// Turns a failed step into std::runtime_error carrying `what`, so a fixture problem stops the test
// instead of leaving a half-made file.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// The current tables and their required-field triggers without notes_events, so that an older
// notes layout can be appended in its place.
QString current_tables_without_notes() {
    return APP_METADATA_TABLE + VASPEN_TABLE + VASPEN_TRIGGERS;
}

}  // namespace

const QString APP_METADATA_TABLE =
    QStringLiteral("CREATE TABLE app_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n");

const QString VASPEN_TABLE = QStringLiteral(
    "CREATE TABLE vaspen (\n"
    "    vp_ID INTEGER PRIMARY KEY AUTOINCREMENT, vp_mainCategory TEXT, vp_subCategory1 TEXT,\n"
    "    vp_subCategory2 TEXT, vp_subCategory3 TEXT, vp_key TEXT, vp_value TEXT, vp_notes "
    "TEXT,\n"
    "    vp_created DATETIME, vp_updated DATETIME, vp_status CHAR);\n");

// Both triggers refuse a row whose main category, first sub category, key or value is null or only
// spaces; COALESCE turns null into '' before TRIM.
const QString VASPEN_TRIGGERS = QStringLiteral(
    "CREATE TRIGGER vaspen_required_fields_insert BEFORE INSERT ON vaspen\n"
    "WHEN TRIM(COALESCE(NEW.vp_mainCategory, '')) = '' OR TRIM(COALESCE(NEW.vp_subCategory1, "
    "'')) = ''\n"
    "  OR TRIM(COALESCE(NEW.vp_key, '')) = '' OR TRIM(COALESCE(NEW.vp_value, '')) = ''\n"
    "BEGIN SELECT RAISE(ABORT, 'Entity, Main Category, Key, and Value are required.'); END;\n"
    "CREATE TRIGGER vaspen_required_fields_update BEFORE UPDATE ON vaspen\n"
    "WHEN TRIM(COALESCE(NEW.vp_mainCategory, '')) = '' OR TRIM(COALESCE(NEW.vp_subCategory1, "
    "'')) = ''\n"
    "  OR TRIM(COALESCE(NEW.vp_key, '')) = '' OR TRIM(COALESCE(NEW.vp_value, '')) = ''\n"
    "BEGIN SELECT RAISE(ABORT, 'Entity, Main Category, Key, and Value are required.'); END;\n");

// These triggers check only the main category and the event note, and they act only once created,
// which make_old_schema_store delays.
const QString OLD_NOTES_TRIGGERS = QStringLiteral(
    "CREATE TRIGGER notes_events_required_fields_insert BEFORE INSERT ON notes_events\n"
    "WHEN TRIM(COALESCE(NEW.ne_mainCategory, '')) = '' OR TRIM(COALESCE(NEW.ne_eventNote, '')) = "
    "''\n"
    "BEGIN SELECT RAISE(ABORT, 'Main Category and Event / Note are required.'); END;\n"
    "CREATE TRIGGER notes_events_required_fields_update BEFORE UPDATE ON notes_events\n"
    "WHEN TRIM(COALESCE(NEW.ne_mainCategory, '')) = '' OR TRIM(COALESCE(NEW.ne_eventNote, '')) = "
    "''\n"
    "BEGIN SELECT RAISE(ABORT, 'Main Category and Event / Note are required.'); END;\n");

// ne_entryDate falls back to CURRENT_TIMESTAMP only when an insert leaves the column out;
// insert_old_note always names it.
const QString OLD_NOTES_EVENTS_TABLE = QStringLiteral(
    "CREATE TABLE notes_events (\n"
    "    ne_ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    ne_entryDate DATETIME DEFAULT CURRENT_TIMESTAMP,\n"
    "    ne_mainCategory TEXT, ne_subCategory TEXT, ne_eventNote TEXT, ne_deadline DATE,\n"
    "    ne_status TEXT);\n");

void insert_old_note(Connection& connection, const OldNote& note) {
    // The id is bound explicitly, so each note keeps the id the test gave it instead of one from
    // AUTOINCREMENT.
    connection.execute(
        QStringLiteral("INSERT INTO notes_events (ne_ID, ne_entryDate, ne_mainCategory, "
                       "ne_subCategory, ne_eventNote, ne_deadline, ne_status) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {static_cast<long long>(note.id), note.entry_date, note.main_category, note.sub_category,
         note.note, note.deadline, note.status});
}

// Creates a new encrypted file holding the current SCHEMA and commits it before closing.
void make_encrypted_store(const fs::path& path, const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password, OpenMode::create);
    connection.execute_script(SCHEMA);
    connection.commit();
    connection.close();
}

// Opens an existing encrypted store, runs `edit` and commits afterwards, so the edit itself need
// not commit.
void edit_encrypted(const fs::path& path, const std::function<void(SqlCipherConnection&)>& edit,
                    const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    edit(connection);
    connection.commit();
    connection.close();
}

void make_old_schema_store(const fs::path& path, int version, const std::vector<OldNote>& notes,
                           const QString& password) {
    // Both versions get the same tables; only the stored schema_version differs.
    require(version == 5 || version == 6, "make_old_schema_store: version 5 or 6");
    SqlCipherConnection connection = Database::_open_encrypted(path, password, OpenMode::create);
    // The old triggers only test inserts of complete rows; rows with nulls
    // (the cases the upgrade must meet) are inserted before they exist.
    connection.execute_script(current_tables_without_notes() + OLD_NOTES_EVENTS_TABLE);
    for (const auto& note : notes) insert_old_note(connection, note);
    connection.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES "
                                      "('schema_version', ?)"),
                       {QString::number(version)});
    connection.execute_script(OLD_NOTES_TRIGGERS);
    connection.commit();
    connection.close();
}

void set_schema_version(const fs::path& path, const std::optional<QString>& value,
                        const QString& password) {
    edit_encrypted(
        path,
        [&](SqlCipherConnection& c) {
            // A value inserts or overwrites the schema_version row; nothing deletes the row, so a
            // test can meet a store with no version at all.
            if (value)
                c.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES "
                                         "('schema_version', ?) ON CONFLICT(key) DO UPDATE SET "
                                         "value = excluded.value"),
                          {*value});
            else
                c.execute(QStringLiteral("DELETE FROM app_metadata WHERE key = 'schema_version'"));
        },
        password);
}

void make_newer_version_store(const fs::path& path, const QString& password) {
    make_encrypted_store(path, password);
    // A fresh current store whose schema_version then reads 8.
    set_schema_version(path, QStringLiteral("8"), password);
}

void add_blank_required_value(const fs::path& path, const std::optional<QString>& key,
                              const QString& password) {
    edit_encrypted(
        path,
        [&](SqlCipherConnection& c) {
            // Without the insert trigger, the row can carry a null or blank key that the trigger
            // would refuse.
            c.execute_script(QStringLiteral("DROP TRIGGER vaspen_required_fields_insert;"));
            c.execute(QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, "
                                     "vp_key, vp_value) VALUES ('Bank', 'Main', ?, 'value')"),
                      {key});
            // The row is committed on its own before SCHEMA runs again.
            c.commit();
            c.execute_script(SCHEMA);  // re-creates the dropped trigger
        },
        password);
}

void add_keys_and_values(const fs::path& path, int count, const QString& password) {
    edit_encrypted(
        path, [count](SqlCipherConnection& c) { add_keys_and_values(c, count); }, password);
}

void add_keys_and_values(SqlCipherConnection& connection, int count) {
    // Prepared once: stores of 300 000 records are made this way.
    RepeatedStatement insert(
        connection,
        QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_subCategory2, "
                       "vp_subCategory3, vp_key, vp_value, vp_notes, vp_created, vp_updated, "
                       "vp_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Columns cycle with different periods, so groupings vary. For example, i = 5 gives Entity 5,
    // Main category 5, Sub category 5 and a null second sub (5 % 3 is not 0), key "account key 5",
    // and a value of "value-5-" followed by 24 x. Only i = 0, 3, 6 and so on get a second sub.
    for (int i = 0; i < count; ++i)
        insert.execute({QStringLiteral("Entity %1").arg(i % 17),
                        QStringLiteral("Main category %1").arg(i % 53),
                        QStringLiteral("Sub category %1").arg(i % 101),
                        i % 3 ? QString() : QStringLiteral("Second sub %1").arg(i % 7),
                        QStringLiteral("account key %1").arg(i),
                        QStringLiteral("value-%1-%2").arg(i).arg(QString(24, QChar(u'x'))),
                        QStringLiteral("Notes for record %1, with a little more text.").arg(i),
                        QStringLiteral("2026-08-24 14:03:07"),
                        QStringLiteral("2026-08-24 14:03:07"), QStringLiteral("A")});
}

// ---- Legacy ------------------------------------------------------------------------

void make_legacy_plaintext(const fs::path& path, const LegacyOptions& options) {
    // Starts from the full password configuration and schema 6, then removes whatever the options
    // leave out.
    LegacyFile file;
    // Keeps the first security_keys of the three password keys and drops the rest: 1 keeps only
    // index 0, a negative count drops all three, and 3 or more drops none.
    for (int i = std::max(options.security_keys, 0); i < 3; ++i)
        file.without_key(SECURITY_METADATA_KEYS[static_cast<std::size_t>(i)]);
    // Notes and events come with the schema 6 layout; without them the file has the schema 4
    // layout, while the stored version text comes from the options.
    file.schema(options.with_notes_events ? 6 : 4).schema_version_text(options.schema_version);
    if (!options.with_app_metadata) file.without_app_metadata();
    for (const auto& [key, value] : options.extra_metadata) file.metadata(key, value);
    // Every file gets one row with LegacyRow's defaults.
    file.row(LegacyRow{});
    file.write(path);
}

void edit_legacy(const fs::path& path, const std::function<void(LegacyConnection&)>& edit) {
    // Opens only an existing legacy file and commits after `edit`.
    LegacyConnection connection(path, OpenMode::existing);
    edit(connection);
    connection.commit();
    connection.close();
}

void damage_legacy_schema_page(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    require(file.open(QIODevice::ReadWrite), "damage_legacy_schema_page: open");
    // Bytes 100 to 199 lie just past SQLite's 100-byte file header, at the start of page 1, where
    // the schema table begins.
    require(file.seek(100), "damage_legacy_schema_page: seek");
    require(file.write(QByteArray(100, '\xFF')) == 100, "damage_legacy_schema_page: write");
    file.close();
}

// ---- Bytes -------------------------------------------------------------------------

void write_file(const fs::path& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path.string()));
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "write_file: open");
    require(file.write(bytes) == bytes.size(), "write_file: write");
}

QByteArray read_file(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    require(file.open(QIODevice::ReadOnly), "read_file: open");
    return file.readAll();
}

void write_random_bytes(const fs::path& path, std::size_t size) {
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (auto& byte : bytes) byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // Never the plain header by accident.
    if (bytes.startsWith("SQLite")) bytes[0] = 'X';
    write_file(path, bytes);
}

// Inverts every bit of the byte at `offset`, so the byte always changes.
void flip_byte(const fs::path& path, std::uintmax_t offset) {
    QFile file(QString::fromStdString(path.string()));
    require(file.open(QIODevice::ReadWrite), "flip_byte: open");
    require(file.seek(static_cast<qint64>(offset)), "flip_byte: seek");
    char byte = 0;
    require(file.getChar(&byte), "flip_byte: read");
    require(file.seek(static_cast<qint64>(offset)), "flip_byte: seek");
    require(file.putChar(static_cast<char>(~byte)), "flip_byte: write");
}

void damage_page(const fs::path& path, int page_number, int page_size) {
    // Pages count from 1, and page_number * page_size must fit in the file, so the last page is
    // allowed.
    require(fs::file_size(path) >= static_cast<std::uintmax_t>(page_number) * page_size,
            "damage_page: the file has no such page");
    // The middle byte of the page: for page 3 of 4096 bytes, this flips offset 2 * 4096 + 2048 =
    // 10240.
    flip_byte(path, static_cast<std::uintmax_t>(page_number - 1) * page_size + page_size / 2);
}

void overwrite_page(const fs::path& path, int page_number, int page_size) {
    require(fs::file_size(path) >= static_cast<std::uintmax_t>(page_number) * page_size,
            "overwrite_page: the file has no such page");
    QFile file(QString::fromStdString(path.string()));
    require(file.open(QIODevice::ReadWrite), "overwrite_page: open");
    require(file.seek(static_cast<qint64>(page_number - 1) * page_size), "overwrite_page: seek");
    // The whole page gets one repeated byte, replacing everything that was on it.
    require(file.write(QByteArray(page_size, '\xA5')) == page_size, "overwrite_page: write");
}

void cut_file(const fs::path& path, std::uintmax_t size) { fs::resize_file(path, size); }

QByteArray log_of_edit(const fs::path& path, const std::function<void(SqlCipherConnection&)>& edit,
                       const QString& password) {
    fs::path log = path;
    log += "-wal";
    fs::path index = path;
    index += "-shm";
    // No earlier log may exist, so the returned bytes come from this edit only.
    require(!fs::exists(log), "log_of_edit: a log is already there");
    QByteArray bytes;
    {
        SqlCipherConnection connection = Database::_open_encrypted(path, password);
        // Switches the file to write-ahead logging, so the edit's pages go to the -wal file.
        connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
        connection.set_checkpoint_on_close(false);
        edit(connection);
        connection.commit();
        // Read after the commit and before close, while the log still holds the committed frames.
        bytes = read_file(log);
        connection.close();
    }
    // Both files are removed, so the caller keeps the log only as the returned bytes.
    fs::remove(log);
    fs::remove(index);
    return bytes;
}

namespace {

constexpr int LOG_HEADER = 32;
constexpr int FRAME_HEADER = 24;

// Big-endian unless asked otherwise, which is how the log's header fields and frame header fields
// are stored.
std::uint32_t read_u32(const QByteArray& bytes, qsizetype at, bool big_endian = true) {
    const auto byte = [&](qsizetype i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return big_endian ? (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3)
                      : (byte(3) << 24) | (byte(2) << 16) | (byte(1) << 8) | byte(0);
}

void write_u32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    // Always writes big-endian, as the log stores its checksums whatever byte order was used to
    // compute them.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// The page size is the 32-bit field at offset 8 of the log header.
int log_page_size(const QByteArray& log) { return static_cast<int>(read_u32(log, 8)); }

// SQLite's log checksum: pairs of 32-bit words, in the byte order the log's
// magic number names, summed on from `sums`.
void add_checksum(const QByteArray& log, qsizetype from, qsizetype size, bool big_endian,
                  std::uint32_t sums[2]) {
    // `size` is walked in steps of 8; each pair of words feeds both running sums, so the order in
    // which ranges are added matters.
    for (qsizetype at = from; at < from + size; at += 8) {
        sums[0] += read_u32(log, at, big_endian) + sums[1];
        sums[1] += read_u32(log, at + 4, big_endian) + sums[0];
    }
}

}  // namespace

std::vector<int> logged_pages(const QByteArray& log) {
    std::vector<int> pages;
    // Each frame's first word is its page number; a trailing partial frame is not counted.
    const int frame_size = FRAME_HEADER + log_page_size(log);
    for (qsizetype at = LOG_HEADER; at + frame_size <= log.size(); at += frame_size)
        pages.push_back(static_cast<int>(read_u32(log, at)));
    return pages;
}

QByteArray with_frame_overwritten(QByteArray log, int frame) {
    const int page_size = log_page_size(log);
    const int frame_size = FRAME_HEADER + page_size;
    // Frames count from 0: with 4096-byte pages, frame 2's page starts at 32 + 2 * 4120 + 24 =
    // 8296.
    const qsizetype damaged = LOG_HEADER + qsizetype{frame} * frame_size + FRAME_HEADER;
    require(damaged + page_size <= log.size(), "with_frame_overwritten: no such frame");
    log.replace(damaged, page_size, QByteArray(page_size, '\xA5'));
    // The low bit of the magic number says whether the checksums read words big-endian.
    const bool big_endian = (read_u32(log, 0) & 1) != 0;
    std::uint32_t sums[2] = {0, 0};
    // The chain starts over the header's first 24 bytes, then runs through each frame's first 8
    // header bytes and its page. Every frame's stored sums are rewritten, so the overwritten frame
    // still passes its checksum, and so do the frames after it.
    add_checksum(log, 0, 24, big_endian, sums);
    for (qsizetype at = LOG_HEADER; at + frame_size <= log.size(); at += frame_size) {
        add_checksum(log, at, 8, big_endian, sums);
        add_checksum(log, at + FRAME_HEADER, page_size, big_endian, sums);
        write_u32(log, at + 16, sums[0]);
        write_u32(log, at + 20, sums[1]);
    }
    return log;
}

std::vector<int> commit_frames(const QByteArray& log) {
    std::vector<int> commits;
    const int frame_size = FRAME_HEADER + log_page_size(log);
    // Bytes 4 to 7 of a frame header are non-zero only on a frame that ends a commit; the returned
    // indices count from 0.
    int frame = 0;
    for (qsizetype at = LOG_HEADER; at + frame_size <= log.size(); at += frame_size, ++frame)
        if (read_u32(log, at + 4) != 0) commits.push_back(frame);
    return commits;
}

// Unlike with_frame_overwritten, this leaves the checksums as they were, so the damaged frame no
// longer matches its stored sums.
QByteArray with_frame_damaged(QByteArray log, int frame, int size) {
    const int page_size = log_page_size(log);
    const qsizetype page =
        LOG_HEADER + qsizetype{frame} * (FRAME_HEADER + page_size) + FRAME_HEADER;
    require(page + page_size <= log.size() && size <= page_size,
            "with_frame_damaged: no such frame");
    // The damage sits in the middle of the page: 16 bytes of a 4096-byte page start at offset
    // (4096 - 16) / 2 = 2040.
    log.replace(page + (page_size - size) / 2, size, QByteArray(size, '\xA5'));
    return log;
}

QByteArray hot_journal_of(const fs::path& path, const QString& password) {
    fs::path journal = path;
    journal += "-journal";
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    // A two-page cache makes the update spill changed pages to the file before commit, so the
    // journal holds the original pages while the transaction is open.
    connection.execute(QStringLiteral("PRAGMA cache_size = 2"));
    connection.execute(QStringLiteral("UPDATE vaspen SET vp_value = vp_value || 'changed'"));
    // Read while the transaction is still open, before rollback ends it.
    const QByteArray bytes = read_file(journal);
    connection.rollback();
    connection.close();
    // An empty journal, or one whose header starts with a zero byte, has nothing to play back.
    require(!bytes.isEmpty() && bytes[0] != '\0', "hot_journal_of: no journal left to play");
    return bytes;
}

int root_page(const fs::path& path, const QString& name, const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    const auto row = connection.query_one(
        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name});
    connection.close();
    require(row.has_value(), "root_page: no such table or index");
    // A null rootpage reads as 0.
    return static_cast<int>((*row)[0].integer().value_or(0));
}

void break_sqlite_integrity(Connection& connection) {
    // The table's one row is null in x; the stored schema is then rewritten to declare x NOT NULL
    // without any check, so the file holds a row its own schema forbids.
    connection.execute_script(
        QStringLiteral("CREATE TABLE damaged(x);\n"
                       "INSERT INTO damaged VALUES (NULL);\n"
                       "PRAGMA writable_schema = ON;\n"
                       "UPDATE sqlite_master SET sql = 'CREATE TABLE damaged(x NOT NULL)' WHERE "
                       "name = 'damaged';\n"
                       "PRAGMA writable_schema = OFF;\n"));
}

}  // namespace vaspen::test

namespace vaspen {

// The new connection is opened and prepared before the old state is released, so a failed open
// leaves `database` as it was.
void DatabaseTestAccess::hold_session(Database& database, const QString& password) {
    SqlCipherConnection connection = Database::_open_encrypted(database.path(), password);
    Database::_configure_session_connection(connection);
    Database::_start_write_ahead_log(connection);
    release(database);
    database._password = SecretBytes::from_utf8(password);
    database._connection = std::move(connection);
}

// Leaves `database` holding a password and no connection.
void DatabaseTestAccess::hold_password_only(Database& database, const QString& password) {
    release(database);
    database._password = SecretBytes::from_utf8(password);
}

void DatabaseTestAccess::release(Database& database) {
    // Closes an open connection before dropping it; afterwards both the password and the
    // connection are reset.
    if (database._connection) database._connection->close();
    database._connection.reset();
    database._password.reset();
}

}  // namespace vaspen
