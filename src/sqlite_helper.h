#pragma once

// The `Database` class: the one object over the active database file.
//
// Source files: sqlite_helper.cpp (states, connections, transactions),
// schema.cpp (`_upgrade_schema`), and one file under store/ for each group
// of members named in the section headings below.

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app_paths.h"
#include "common/clock.h"
#include "common/errors.h"
#include "common/kept_beside.h"
#include "common/secret_bytes.h"
#include "legacy_format.h"
#include "store/connection.h"

namespace vaspen {

// ---- Module constants -------------------------------------------------------

// The first 16 bytes of an unencrypted SQLite file: "SQLite format 3" and one zero byte.
inline constexpr std::string_view SQLITE_HEADER{"SQLite format 3\0", 16};

inline constexpr std::array<QStringView, 11> REQUIRED_VASPEN_COLUMNS{
    u"vp_ID",           u"vp_mainCategory", u"vp_subCategory1", u"vp_subCategory2",
    u"vp_subCategory3", u"vp_key",          u"vp_value",        u"vp_notes",
    u"vp_created",      u"vp_updated",      u"vp_status"};

inline constexpr std::array<QStringView, 7> REQUIRED_NOTES_EVENTS_COLUMNS{
    u"ne_ID",        u"ne_entryDate", u"ne_mainCategory", u"ne_subCategory",
    u"ne_eventNote", u"ne_deadline",  u"ne_status"};

// The password configuration keys of a legacy plaintext file, in the order
// in which the password check reads them.
inline constexpr std::array<QStringView, 3> SECURITY_METADATA_KEYS{SALT_KEY, VERIFIER_KEY,
                                                                   ITERATIONS_KEY};

inline constexpr QStringView DATABASE_NAME_METADATA_KEY{u"database_name"};
inline constexpr QStringView LAST_BACKUP_METADATA_KEY{u"last_backup_at"};

// One character that a file name derived from a display name may not hold
// (Windows rules): < > : " / \ | ? * or a code point from 0 to 31.
inline const QRegularExpression INVALID_FILENAME_CHARACTERS{
    QStringLiteral("[<>:\"/\\\\|?*\\x{0}-\\x{1F}]")};

inline constexpr std::array<QStringView, 22> WINDOWS_RESERVED_FILENAMES{
    u"CON",  u"PRN",  u"AUX",  u"NUL",  u"COM1", u"COM2", u"COM3", u"COM4",
    u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1", u"LPT2", u"LPT3",
    u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8", u"LPT9"};

// The answer of `Database::check_health`.
struct HealthResult {
    bool ok = false;
    QString message;
    friend bool operator==(const HealthResult&, const HealthResult&) = default;
};

class DatabaseTestAccess;  // test seam, defined in tests/support

class Database {
public:
    // ---- Construction and set-up (sqlite_helper.cpp) ------------------------

    // Sets the fields; no file-system access. `clock` is the local "now".
    explicit Database(std::filesystem::path path, Clock clock = system_now);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates the directory that holds `path` (with missing parents); then, for
    // a legacy plaintext file, loads the display-name and last-backup copies
    // from it, ignoring read errors.
    void initialize();

    // The active database file, as passed in (not made absolute).
    const std::filesystem::path& path() const { return _path; }

    // ---- Read-only properties (evaluated on every read) ---------------------

    bool is_configured() const;
    bool is_unlocked() const { return _password.has_value(); }
    bool is_legacy_plaintext() const { return is_legacy_database(_path); }
    // The words of the last check that found the active file damaged once its
    // password was proven (by an unlock, a password change or the health
    // check); nothing once a check passes or the file is replaced or removed.
    const std::optional<QString>& found_damaged() const { return _damage; }
    // What the latest unlock, password change, restore, migration or rename
    // found beside the active file and kept under a name of its own, handed
    // over once: the list is empty afterwards.
    std::vector<KeptBeside> take_kept_beside() { return std::exchange(_kept_beside, {}); }
    // The SQLCipher library's version text, or "Unavailable"; works in every state.
    QString cipher_version() const;

    // ---- Class-level operations ---------------------------------------------

    static bool is_legacy_database(const std::filesystem::path& path);

    // Opens and keys an encrypted connection. `mode` is OpenMode::create only
    // for a file being built; otherwise a missing file raises FileNotFoundError
    // "The database does not exist: <path>" and nothing is opened or created.
    // A connection to an existing file that has a log beside it never merges
    // the log into the file when it closes, unless allowed to
    // (_merge_left_log). The first
    // read proves the password: a file whose first page decrypted and which
    // then failed to read raises DatabaseDamagedError in the library's words;
    // a file that reads with the password without its log while the log
    // holds another file's first page raises UnreadLogError
    // (store::log_failure_message).
    static SqlCipherConnection _open_encrypted(const std::filesystem::path& path,
                                               const QString& password,
                                               OpenMode mode = OpenMode::existing);
    // The same with the password's UTF-8 bytes in secret storage (such as the
    // held password), so that no other copy of it is made.
    static SqlCipherConnection _open_encrypted(const std::filesystem::path& path,
                                               const SecretBytes& password,
                                               OpenMode mode = OpenMode::existing);
    // Opens a legacy plaintext file (never creating it) with foreign keys on.
    static LegacyConnection _open_legacy(const std::filesystem::path& path);
    // The password as a single-quoted SQL literal, UTF-8 in secret storage.
    // Raises InvalidValueError "The password cannot contain a null character."
    // or "The password cannot contain an unpaired surrogate character."
    static SecretBytes _quoted_password(QStringView password);
    // The password's UTF-8 bytes in secret storage, refused as _quoted_password refuses.
    static SecretBytes _password_bytes(QStringView password);
    static QString _default_display_name(const std::filesystem::path& path);
    // Rows by name (always so here), "PRAGMA foreign_keys = ON" and a page
    // cache that holds the whole store, up to PAGE_CACHE_LIMIT_KIB. Nothing
    // is written to the file.
    static void _configure_session_connection(SqlCipherConnection& connection);
    // "PRAGMA journal_mode = WAL", the step of a session's set-up that writes
    // to a file not yet in that mode: taken once the file has passed its checks.
    static void _start_write_ahead_log(SqlCipherConnection& connection);

    // ---- Operations of the object -------------------------------------------

    // The held password decoded from UTF-8; DatabaseLockedError
    // "Unlock the encrypted database before accessing data." when none is held.
    QString _current_password() const;
    // The session connection; DatabaseLockedError when locked (as above) or,
    // with a password but no session, "The encrypted database session is not available.".
    SqlCipherConnection& _session_connection();

    // A transaction scope over the session connection. Statements run on
    // `connection()`; `commit()` commits (rolling back and passing the error
    // on if the commit fails); a scope left without `commit()` (an exception,
    // an early return) rolls back. The session connection stays open either way.
    class TransactionScope {
    public:
        TransactionScope(TransactionScope&& other) noexcept;
        TransactionScope& operator=(TransactionScope&&) = delete;
        ~TransactionScope();

        SqlCipherConnection& connection() const { return *_connection; }
        void commit();

    private:
        friend class Database;
        TransactionScope(Database& owner, SqlCipherConnection& connection);
        void finish() noexcept;

        Database* _owner;
        SqlCipherConnection* _connection;
    };

    // Enters a scope: raises DatabaseLockedError (nothing entered) when locked
    // or without session; raises std::logic_error when a scope is already open
    // (an inner scope would commit the outer scope's work early).
    [[nodiscard]] TransactionScope connect();

    // Runs `block(connection)` in one scope: commits when it returns normally,
    // rolls back and passes the same error on when it or the commit raises.
    // Returns what the block returns.
    template <typename Block>
    decltype(auto) connect(Block&& block) {
        TransactionScope scope = connect();
        using Result = std::invoke_result_t<Block&, SqlCipherConnection&>;
        if constexpr (std::is_void_v<Result>) {
            block(scope.connection());
            scope.commit();
        } else {
            Result result = block(scope.connection());
            scope.commit();
            return result;
        }
    }

    // One statement in its own scope: the number of rows it inserted, updated or deleted.
    std::int64_t execute(const QString& query, const Params& parameters = {});
    std::vector<Row> fetch_all(const QString& query, const Params& parameters = {});
    std::optional<Row> fetch_one(const QString& query, const Params& parameters = {});
    // One statement in its own scope, each row handed to `on_row` as it is read.
    void for_each_row(const QString& query, const Params& parameters,
                      const std::function<void(const RowCursor&)>& on_row);

    // ---- Schema upgrade (schema.cpp) ----------------------------------------

    // Runs the upgrade script that matches the stored schema version (5 or 6);
    // on failure rolls back an open transaction and passes the error on.
    static void _upgrade_schema(Connection& connection);

    // ---- Working files (store/working_files.cpp) -----------------------------

    // A hidden sibling of `path`: ".", its file name, ".", 32 lower-case hex
    // digits of a new random UUID, "." and `purpose`. Creates nothing.
    std::filesystem::path _temporary_path(const QString& purpose) const;
    // `path` when nothing exists under it, else the first free "<stem>_<n><suffix>"
    // (n from 1 to 999); FileExistsError "Unable to create a unique backup
    // filename." when every one is taken.
    static std::filesystem::path _available_path(const std::filesystem::path& path);
    // Deletes "<path>-wal", then "<path>-shm", where they exist.
    static void _remove_sidecar_files(const std::filesystem::path& database_path);
    // Truncating checkpoint of the unlocked store (nothing while locked or
    // without a file); SqlCipherOperationalError "The database is currently
    // busy and cannot be replaced." when another connection keeps the log busy.
    void _checkpoint_active_database();
    // The same, except that a file damaged under the session, which no longer
    // takes its log, is left as it is.
    void _checkpoint_where_the_file_takes_it();
    // Checkpoints (while unlocked), locks, removes the active file's stale side
    // files and renames `replacement` onto `path`. Does not unlock again. Where
    // `previous_kept` (a safety backup holds what the file held), a file that
    // no longer takes its log is replaced all the same; another connection
    // holding the log still makes it busy.
    void _replace_active_file(const std::filesystem::path& replacement, bool previous_kept);
    // The free name of the plain safety copy of a legacy file: its stem,
    // "_pre_sqlcipher_", the clock's "%Y-%m-%d_%H%M%S" and ".db", numbered
    // by `_available_path` when taken.
    std::filesystem::path _legacy_safety_copy_path() const;

    // Test seam: a hook called at named steps of the file operations, so that
    // a test can fail an operation (by raising) or end its process there.
    enum class Step {
        create_built,        // the new file is committed and closed, not yet renamed
        rekeyed,             // the re-key statement has run
        rekey_checkpointed,  // the re-keyed pages are checkpointed into the file
        backup_copied,       // the pages are copied, not yet validated
        backup_built,        // the copy is validated and closed, not yet renamed
        replacing,           // the old side files are gone, the rename comes next
        closing_session,     // `lock` is about to close the session connection
        restore_copied,      // the backup's pages are copied, not yet upgraded
        restore_built,       // the restored copy is validated and closed, not yet in place
        renaming,            // the store is locked for a rename, the file not yet moved
        renamed,             // the file is under its new name, not yet unlocked
        legacy_copied,       // the plain safety copy is checked, the encrypted file not yet built
        legacy_built,        // the encrypted file is committed and closed, not yet in place
        restore_placed,      // the restored file is in place, not yet unlocked
        damaged_copied,      // the damaged file's bytes are copied, not yet named
        recording_time,      // the last-backup time is about to be written in its transaction
        resetting,           // the store is locked for a reset, its files not yet removed
        initializing,        // `initialize` has begun; nothing is created yet
    };
    static void set_step_hook_for_testing(std::function<void(Step)> hook);
    static void _reach_step(Step step);

    // ---- Validation and health check (store/validation.cpp) -----------------

    static void _validate_connection(SqlCipherConnection& connection);
    static void _validate_legacy_connection(LegacyConnection& connection);
    // Raises every schema message as the database error of `error_type`.
    static void _validate_schema(Connection& connection, SqlFamily error_type);
    // Runs `checks` on a file whose password is proven (its first page was
    // read). A database failure there that is not operational (busy, locked,
    // I/O) means the file is damaged: raised as DatabaseDamagedError in its
    // own words, the failure as its cause.
    static void _checked_as_proven(const std::function<void()>& checks);
    // Where a log beside the file at `path` holds pages (a run that ended
    // abruptly left it, or a copy put it there), checks the file through it
    // on `connection`, opened with `password` (on `path` itself, or on a
    // private copy of it and its log): the SQLite integrity and schema
    // checks. A failure there while the file alone passes every check raises
    // UnreadLogError naming the log. Nothing is written.
    static void _check_through_log(SqlCipherConnection& connection,
                                   const std::filesystem::path& path, const SecretBytes& password);
    // Merges the log that `connection` read into its file and empties it;
    // `connection` then removes it when it closes. For a file whose password
    // is proven and whose checks through the log passed.
    static void _merge_left_log(SqlCipherConnection& connection);
    // A locked store found damaged reports that damage, unlooked.
    HealthResult check_health();

    // ---- Display name and last-backup metadata (store/metadata.cpp) ---------

    // Never empty. Refreshes the copy from the session while unlocked (a blank
    // or missing stored name keeps the copy), from the file when it is legacy.
    QString display_name();
    // Refreshes like `display_name`, except that a missing row clears the copy.
    std::optional<QString> last_backup_at();
    // Stores `completed_at` (else the clock's now) as "yyyy-MM-dd HH:mm:ss"
    // (seconds truncated) in one scope; returns the stored text.
    QString record_successful_backup(std::optional<QDateTime> completed_at = std::nullopt);
    void _refresh_caches(Connection& connection);
    void _load_legacy_caches();
    void _ensure_database_name(Connection& connection);
    static void _write_database_name(Connection& connection, const QString& display_name);

    // ---- Create, unlock, lock, password change (store/lifecycle.cpp) ---------

    // Builds the encrypted database at `path` under `password`, with the
    // display name known now, and leaves the store unlocked. A legacy file
    // without a complete password configuration is first copied beside itself
    // (the copy's path is returned) and its records are carried over.
    std::optional<std::filesystem::path> create_encrypted(const QString& password);
    // Opens, upgrades and validates the file; replaces the session only on success.
    void unlock(const QString& password);
    // Closes the session and wipes the held password, also when the close fails.
    void lock();
    // Re-keys the file in place and leaves the store unlocked under the new
    // password. A failure once the re-key has begun raises SecurityError that
    // tells which password now opens the file.
    void change_password(const QString& current_password, const QString& new_password);

    // ---- Backup and reset (store/backup.cpp) ----------------------------------

    // Writes a validated encrypted copy of the unlocked store; returns its
    // absolute path (the suffix made ".db"). The active file and a folder as
    // destination are refused with InvalidValueError before anything is written.
    std::filesystem::path backup(const std::filesystem::path& destination);
    // The file that `backup(destination)` writes: "~" expanded, the suffix
    // made ".db" (".db" in any letter case stays), made absolute and resolved.
    static std::filesystem::path backup_target(const std::filesystem::path& destination);
    // Removes the active file and its side files; the store ends locked.
    void reset();

    // ---- Restore of encrypted backups (store/restore.cpp) ---------------------

    // Puts the content of the encrypted backup `source` in place of the active
    // file and leaves the store unlocked under `source_password`. Returns the
    // safety backup made of the previous database, or nothing when there was
    // nothing to keep. A failure after the safety backup raises
    // RestoreFailedError, and once the backup is in place
    // RestoreIncompleteError.
    std::optional<SafetyBackup> restore_encrypted(
        const std::filesystem::path& source, const QString& source_password,
        UnverifiedCopy unverified_copy = UnverifiedCopy::refused);
    // The first half of restore_encrypted: the backup's checked path, once it
    // has opened with `source_password` and passed validation. Nothing is
    // written; a wrong password or an unsound backup fails here.
    std::filesystem::path check_restore_backup(const std::filesystem::path& source,
                                               const QString& source_password) const;
    // The second half: the restore of a backup that check_restore_backup passed.
    std::optional<SafetyBackup> restore_checked_backup(
        const std::filesystem::path& backup_path, const QString& source_password,
        UnverifiedCopy unverified_copy = UnverifiedCopy::refused);
    // `source` with "~" expanded, absolute and resolved; FileNotFoundError when
    // it is no regular file, InvalidValueError when it is the active file.
    std::filesystem::path _validate_restore_source(const std::filesystem::path& source) const;
    // An encrypted backup of the unlocked store beside the active file, or a
    // plain copy of a legacy file without its password keys; nothing for a
    // store without records. Of an active file found damaged, the bytes as
    // they are, where the store is locked or its session cannot make the
    // backup; so too of a locked store when `unverified_copy` allows it.
    // DatabaseLockedError for any other locked store.
    std::optional<SafetyBackup> _create_pre_restore_backup(
        UnverifiedCopy unverified_copy = UnverifiedCopy::refused);
    // Runs `steps`, the part of a restore between its safety backup and the
    // backup's taking the active file's place. A failure there leaves the
    // previous data in the active file; once a safety backup was made, it is
    // raised as RestoreFailedError with that backup, the failure as its cause.
    static void _restore_after_safety_backup(const std::optional<SafetyBackup>& safety_backup,
                                             const std::function<void()>& steps);
    // The check that a backup passed before its restore began: raises when the
    // backup at the path no longer passes it.
    using CheckBackup = std::function<void(const std::filesystem::path&)>;
    // Runs `read`, which reads the checked backup `backup_path` again once the
    // safety backup is made. A database library's failure there, when the
    // backup no longer passes `check_backup` (it was replaced since), raises
    // FileSystemError "The selected backup could not be read: " and the path,
    // the failure as its cause; any other failure passes on.
    static void _read_checked_backup(const std::filesystem::path& backup_path,
                                     const CheckBackup& check_backup,
                                     const std::function<void()>& read);
    // Unlocks the restored file that now stands at `path` under
    // `source_password`. Any failure leaves the store locked and raises
    // RestoreIncompleteError with `safety_backup`, the failure as its cause.
    void _unlock_restored(const QString& source_password,
                          const std::optional<SafetyBackup>& safety_backup);

    // ---- Legacy migration and legacy restore (store/legacy_migration.cpp) ----

    // One stored legacy text to its plaintext; raises when it cannot be deciphered.
    using DecryptValue = std::function<QString(const QString&)>;

    // Converts the active legacy file into an encrypted file under `password`
    // after a checked plain safety copy of it, and leaves the store unlocked.
    // Returns the safety copy's path. `password` is taken as already proven.
    std::filesystem::path migrate_legacy_active(const QString& password,
                                                const DecryptValue& decrypt_value);
    // Puts an encrypted copy of the legacy backup `source` in place of the
    // active file, after the pre-restore safety backup, and leaves the store
    // unlocked under `source_password`. The backup itself is only read;
    // `check_backup` is the check it passed before (its password), run again
    // when reading it fails. A failure after the safety backup raises
    // RestoreFailedError, and once the copy is in place RestoreIncompleteError.
    std::optional<SafetyBackup> restore_legacy(
        const std::filesystem::path& source, const QString& source_password,
        const DecryptValue& decrypt_value, const CheckBackup& check_backup,
        UnverifiedCopy unverified_copy = UnverifiedCopy::refused);
    // Builds, validates and commits a new encrypted file at `destination` from
    // the open legacy connection `source` (which stays open): metadata without
    // the password keys, keys and values with key, value and notes run through
    // `decrypt_value`, notes and events as stored. `display_name`, when given,
    // is stored in place of the copied name (or the default one).
    void _build_encrypted_from_legacy(LegacyConnection& source,
                                      const std::filesystem::path& destination,
                                      const QString& password, const DecryptValue& decrypt_value,
                                      const std::optional<QString>& display_name = std::nullopt);

    // ---- Display name and file renaming (store/naming.cpp) --------------------

    // The trimmed name; InvalidValueError when it is empty, longer than 100
    // code points or holds a control character.
    static QString _validate_display_name(const QString& display_name);
    // The Windows-safe file name ("<stem>.db") derived from a display name.
    static QString filename_for_display_name(const QString& display_name);
    // Stores the name and, when `rename_file` is set, moves the file to the
    // name's file name (also a legacy file without its password keys, before
    // any password is set); `remember_path` learns the new path. While the
    // file moves, a pending rename is recorded beside it (record_pending_rename)
    // for a start after a kill. Undoes the move when a later step fails.
    // Returns the active path afterwards.
    std::filesystem::path update_identity(const QString& display_name, bool rename_file,
                                          const RememberPath& remember_path = {});

private:
    friend class DatabaseTestAccess;

    // Raises the locked error when no password is held, without decoding it.
    void _require_password() const;

    // unlock's refusals of the file's state, which come before any refusal
    // of the password.
    void _require_unlockable_file() const;
    // unlock with the password's UTF-8 bytes (store/lifecycle.cpp).
    void _unlock(const SecretBytes& password);
    // The active file opened with `password` for an unlock or a password
    // change, with nothing beside it played or merged unproven: a journal set
    // aside once the file alone takes the password; a log that a run left
    // (only while locked: the session's own log is its own) read through
    // and merged once the checks pass, set aside where the password does not
    // read it or it fails them while the file alone passes them, and copied
    // with the file first where it has whole changes after a damaged point
    // (store/lifecycle.cpp). What is set aside or copied is noted in
    // `_kept_beside`; a damage found, in `_damage`.
    SqlCipherConnection _open_active(const SecretBytes& password);
    void _set_aside_journal(const SecretBytes& password);
    void _take_left_log(const SecretBytes& password);
    void _keep_damaged_log();
    // Moves `original`, a file beside the active one, to a free name of its
    // own ("<stem>_set_aside_<date>_<time><suffix>") where no library reads it,
    // and notes it as `kind` (store/working_files.cpp).
    void _set_aside(KeptBeside::Kind kind, const std::filesystem::path& original,
                    const QString& suffix);
    // Runs `action` on the active file: a damage it finds is kept in
    // `_damage` (store/validation.cpp).
    void _note_damage(const std::function<void()>& action);
    // _checked_as_proven for the active file: a damage found is kept in
    // `_damage`, and checks that pass clear it (store/validation.cpp).
    void _check_active_file(const std::function<void()>& checks);
    // The active file, found damaged or not unlocked, copied byte for byte
    // under a free safety-backup name beside it, and a log with pages beside
    // it copied under the same name with ".wal", where no library reads it;
    // while unlocked, the session's log is merged into the file first where
    // the file still takes it. Returns the copy (store/restore.cpp).
    SafetyBackup _keep_unverified_copy();

    // Steps of update_identity (store/naming.cpp): the move of the locked file
    // to `target` and its unlock there, and the way back to `old_path`.
    void _move_active_file(const std::filesystem::path& old_path,
                           const std::filesystem::path& target, const SecretBytes& password);
    void _move_file_back(const std::filesystem::path& old_path, const std::filesystem::path& target,
                         const SecretBytes& password);

    std::filesystem::path _path;
    // The UTF-8 encoding of the password of the unlocked store; nothing while locked.
    std::optional<SecretBytes> _password;
    // The session connection; nothing while locked.
    std::optional<SqlCipherConnection> _connection;
    QString _display_name_cache;
    std::optional<QString> _last_backup_cache;
    // See found_damaged().
    std::optional<QString> _damage;
    // See take_kept_beside().
    std::vector<KeptBeside> _kept_beside;
    Clock _clock;
    // Whether a transaction scope is open (nested scopes are refused).
    bool _scope_open = false;
};

}  // namespace vaspen
