#pragma once

// Fixture tool for store tests and benchmarks (not installed): makes and
// edits encrypted (SQLCipher) and legacy plaintext database files.
//
// Until the create-and-unlock issue lands, encrypted files are built with
// Database::_open_encrypted(..., OpenMode::create) and SCHEMA, and an
// "unlocked" Database is made with DatabaseTestAccess::hold_session.
// Legacy plaintext files come from the generator in legacy_fixtures.h;
// make_legacy_plaintext is a short form of it for the common cases.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "sqlite_helper.h"
#include "store/connection.h"

namespace vaspen::test {

namespace fs = std::filesystem;

inline const QString FIXTURE_PASSWORD = QStringLiteral("correct horse battery staple");

// ---- Encrypted files ---------------------------------------------------------

// A new encrypted file at the current schema (SCHEMA), keyed with `password`.
void make_encrypted_store(const fs::path& path, const QString& password = FIXTURE_PASSWORD);

// Opens an existing encrypted file, runs `edit`, commits and closes.
void edit_encrypted(const fs::path& path, const std::function<void(SqlCipherConnection&)>& edit,
                    const QString& password = FIXTURE_PASSWORD);

// The current app_metadata and vaspen tables and the two vaspen triggers;
// legacy files of every schema version have the same.
extern const QString APP_METADATA_TABLE;
extern const QString VASPEN_TABLE;
extern const QString VASPEN_TRIGGERS;
// The notes_events triggers of schema versions 5 and 6.
extern const QString OLD_NOTES_TRIGGERS;

// One notes_events row of a schema-5 or schema-6 file (any column may be null there).
struct OldNote {
    std::int64_t id = 0;
    std::optional<QString> entry_date;
    std::optional<QString> main_category;
    std::optional<QString> sub_category;
    std::optional<QString> note;
    std::optional<QString> deadline;
    std::optional<QString> status;
};

// Inserts `note` with its id into notes_events.
void insert_old_note(Connection& connection, const OldNote& note);

// The notes_events definition of schema versions 5 and 6 as far as it matters:
// the seven columns, a nullable entry date (defaulting to CURRENT_TIMESTAMP)
// and a nullable, unchecked status.
extern const QString OLD_NOTES_EVENTS_TABLE;

// An encrypted file of schema `version` (5 or 6): the current app_metadata and
// vaspen tables with their triggers, the old notes_events table with old
// triggers, the given notes rows and schema_version set to `version`.
void make_old_schema_store(const fs::path& path, int version, const std::vector<OldNote>& notes,
                           const QString& password = FIXTURE_PASSWORD);

// Sets the stored schema_version of an encrypted file; nothing deletes the row.
void set_schema_version(const fs::path& path, const std::optional<QString>& value,
                        const QString& password = FIXTURE_PASSWORD);

// A current-schema file whose stored version is "8".
void make_newer_version_store(const fs::path& path, const QString& password = FIXTURE_PASSWORD);

// Adds a vaspen row whose key is `key` (blank or null) past the triggers
// (dropped for the insert, then re-created).
void add_blank_required_value(const fs::path& path, const std::optional<QString>& key = QString(),
                              const QString& password = FIXTURE_PASSWORD);

// Inserts `count` keys-and-values records of realistic sizes in one transaction.
void add_keys_and_values(const fs::path& path, int count,
                         const QString& password = FIXTURE_PASSWORD);
// The same records through an open `connection`, in its transaction.
void add_keys_and_values(SqlCipherConnection& connection, int count);

// ---- Legacy plaintext files ---------------------------------------------------

struct LegacyOptions {
    // How many of SECURITY_METADATA_KEYS are stored (in their order): 0 to 3.
    int security_keys = 3;
    // Further app_metadata keys besides the password keys.
    std::vector<std::pair<QString, QString>> extra_metadata;
    bool with_app_metadata = true;
    bool with_notes_events = true;
    QString schema_version = QStringLiteral("6");

    // Builders, so that callers name only what differs.
    LegacyOptions& keys(int count) {
        security_keys = count;
        return *this;
    }
    LegacyOptions& metadata(const QString& key, const QString& value) {
        extra_metadata.emplace_back(key, value);
        return *this;
    }
    LegacyOptions& without_app_metadata() {
        with_app_metadata = false;
        return *this;
    }
};

// A plaintext SQLite file (no key) in the legacy layout with one row
// ("Bank", "Main", "user", "alice") and, by default, the password
// configuration of FIXTURE_PASSWORD.
void make_legacy_plaintext(const fs::path& path, const LegacyOptions& options = {});

// Opens an existing plaintext file, runs `edit`, commits and closes.
void edit_legacy(const fs::path& path, const std::function<void(LegacyConnection&)>& edit);

// Overwrites the b-tree header of page 1 (the schema page) of a plaintext
// file so that every statement that reads the schema fails as corrupt; the
// 16-byte header stays, so the file is still recognised as legacy plaintext.
void damage_legacy_schema_page(const fs::path& path);

// ---- Bytes on disk --------------------------------------------------------------

void write_file(const fs::path& path, const QByteArray& bytes);
QByteArray read_file(const fs::path& path);
void write_random_bytes(const fs::path& path, std::size_t size);
// Inverts the bits of the byte at `offset`.
void flip_byte(const fs::path& path, std::uintmax_t offset);
// Flips one byte in the middle of page `page_number` (1-based).
void damage_page(const fs::path& path, int page_number = 2, int page_size = 4096);
// Overwrites the whole of page `page_number` (1-based) with a fixed pattern,
// as a failing disk or an interrupted copy does.
void overwrite_page(const fs::path& path, int page_number, int page_size = 4096);
// The first page of the table or index `name` of the encrypted file at `path`.
int root_page(const fs::path& path, const QString& name,
              const QString& password = FIXTURE_PASSWORD);

// Cuts the file at `path` down to `size` bytes, as an interrupted copy does.
void cut_file(const fs::path& path, std::uintmax_t size);

// ---- Write-ahead logs -------------------------------------------------------

// Runs `edit` on the encrypted file at `path` in write-ahead-log mode and
// returns the log it leaves, unmerged: the file itself stays as it was and no
// log is left beside it. Writing the log back beside the file gives the file
// as a run that ended abruptly leaves it.
QByteArray log_of_edit(const fs::path& path, const std::function<void(SqlCipherConnection&)>& edit,
                       const QString& password = FIXTURE_PASSWORD);
// The page numbers of the frames of `log`, in order.
std::vector<int> logged_pages(const QByteArray& log);
// `log` with the page of its frame `frame` overwritten with a fixed pattern
// and every checksum made anew, so that SQLite takes the frame as written.
QByteArray with_frame_overwritten(QByteArray log, int frame);

// The indexes (from 0) of the frames of `log` that end a transaction.
std::vector<int> commit_frames(const QByteArray& log);
// `log` with `size` bytes in the middle of the page of its frame `frame`
// overwritten with a fixed pattern and the checksums left as they were, as a
// failing disk or a broken copy leaves it: SQLite reads no frame from there on.
QByteArray with_frame_damaged(QByteArray log, int frame, int size = 1024);

// ---- Rollback journals ------------------------------------------------------

// The journal that a process ended in the middle of a transaction leaves
// beside the encrypted rollback-mode file at `path` (such as one made by
// make_encrypted_store, holding records): a transaction changes every
// record, its cache spills the changes into the file, and the journal is
// taken then; the transaction is rolled back afterwards, so the file stays
// as it was.
QByteArray hot_journal_of(const fs::path& path, const QString& password = FIXTURE_PASSWORD);

// A statement that makes SQLite's integrity check (not the cipher check) fail:
// adds a table "damaged(x)" holding a NULL and rewrites its declaration to
// "x NOT NULL" through writable_schema. Works on either kind of connection.
void break_sqlite_integrity(Connection& connection);

}  // namespace vaspen::test

namespace vaspen {

// A health result as its flag and text in a failed check.
inline void PrintTo(const HealthResult& health, std::ostream* out) {
    *out << '{' << (health.ok ? "true" : "false") << ", \"" << health.message.toStdString()
         << "\"}";
}

// Test seam into Database's fields (declared a friend of Database).
class DatabaseTestAccess {
public:
    // A minimal stand-in for unlock: opens `database.path()` with `password`,
    // configures it as the session and holds both. No validation, no upgrade.
    static void hold_session(Database& database, const QString& password = test::FIXTURE_PASSWORD);
    // Holds a password without a session connection.
    static void hold_password_only(Database& database, const QString& password);
    // Drops the session and the password (closing the connection).
    static void release(Database& database);
    static bool scope_open(const Database& database) { return database._scope_open; }
};

}  // namespace vaspen
