// The migration of a legacy plaintext file into the encrypted format, and the
// carry-over of an unconfigured legacy file's records when a first password
// is set. Legacy files come from the fixture generator only.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <typeinfo>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/database_copy.h"
#include "support/folder_names.h"
#include "support/legacy_fixtures.h"
#include "support/store_checks.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;
using test::LegacyFile;
using test::LegacyRow;
using test::OldNote;

// The stamp in this name comes from the fixture's fixed clock `now`, so a successful first
// migration always produces exactly this name and the tests can compare folder contents by name.
const QString SAFETY_NAME = QStringLiteral("vaspen_pre_sqlcipher_2026-08-24_140307.db");
// Every column in id order, so whole rows compare as lists, nulls and stored types included.
const QString ALL_VASPEN = QStringLiteral(
    "SELECT vp_ID, vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, vp_key, "
    "vp_value, vp_notes, vp_created, vp_updated, vp_status FROM vaspen ORDER BY vp_ID");
// Every note column in id order, for the same whole-row comparison as ALL_VASPEN.
const QString ALL_NOTES = QStringLiteral(
    "SELECT ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline, "
    "ne_status FROM notes_events ORDER BY ne_ID");

// Views the bytes as an unsigned-char span without copying, so the span is only valid while
// `bytes` lives; RecordingDecrypt passes its own member for that reason.
std::span<const unsigned char> as_key(const QByteArray& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// The callback that the security service builds for `legacy`, recording
// every text it is given.
struct RecordingDecrypt {
    // Takes its own QByteArray of the key, so the callback does not depend on the LegacyFile
    // staying alive.
    explicit RecordingDecrypt(const LegacyFile& legacy) : aes_key(legacy.aes_key()) {}
    // The returned callback captures `this`, so this object must outlive every call of it; each
    // test keeps it alive across the whole migration call.
    Database::DecryptValue callback() {
        return [this](const QString& value) {
            // Recorded before decrypting, so a value whose decryption throws is still in `seen`.
            seen.push_back(value);
            // Uses the service's own legacy decryption, so the tests check how the migration feeds
            // values through it, not a decryptor of their own.
            return SecurityService::_decrypt_legacy_value(value, as_key(aes_key));
        };
    }
    QByteArray aes_key;
    std::vector<QString> seen;
};

// A decrypt callback that returns each value unchanged, for files whose values are plain text.
QString identity(const QString& value) { return value; }

// An ordered map makes the comparison independent of row order; emplace keeps the first row for a
// repeated key.
std::map<QString, Value> metadata_of(Database& db) {
    std::map<QString, Value> metadata;
    for (const auto& row : db.fetch_all(QStringLiteral("SELECT key, value FROM app_metadata")))
        metadata.emplace(row[0].text(), row[1]);
    return metadata;
}

// Copies each row's values out of the fetch result so whole rows can be compared with EXPECT_EQ.
std::vector<std::vector<Value>> rows_of(Database& db, const QString& query) {
    std::vector<std::vector<Value>> rows;
    for (const auto& row : db.fetch_all(query)) rows.push_back(row.values());
    return rows;
}

// Each test gets a fresh temporary folder with "vaspen.db" inside it; members initialise in
// declaration order, so `dir` exists before `db` asks file() for its path.
class LegacyMigrationTest : public ::testing::Test {
protected:
    fs::path file(const QString& name) const {
        return platform::to_path(dir.path()) / platform::to_path(name);
    }
    // Every name in the folder but the session's side files, hidden temporary files included.
    std::set<QString> names() const {
        // Hidden temporary files stay in the set, so a leftover conversion file shows up as an
        // extra name.
        return test::names_without_side_files(platform::to_path(dir.path()));
    }
    // What a successful conversion must leave: the converted active file and the untouched
    // plaintext copy.
    std::set<QString> active_and_safety_copy() const {
        return {QStringLiteral("vaspen.db"), SAFETY_NAME};
    }

    QTemporaryDir dir;
    const QDateTime now{QDate(2026, 8, 24), QTime(14, 3, 7)};
    // The clock lambda reads `now` at each call, which fixes the timestamp in SAFETY_NAME.
    Database db{file(QStringLiteral("vaspen.db")), [this] { return now; }};
};

// ---- Migration -----------------------------------------------------------------

TEST_F(LegacyMigrationTest, MigrationCarriesEveryRecordAndLeavesAPlainSafetyCopy) {
    LegacyFile legacy;
    // Enciphered with the legacy file's own key, so the migration must decrypt them back to "pin",
    // "1234", "bank card" and "token".
    const QString pin = legacy.encipher(QStringLiteral("pin"));
    const QString code = legacy.encipher(QStringLiteral("1234"));
    const QString card = legacy.encipher(QStringLiteral("bank card"));
    const QString token = legacy.encipher(QStringLiteral("token"));
    // Row 7 takes LegacyRow's defaults, which the expected rows below show as key "user" and value
    // "alice"; row 12's value has no encrypted prefix and passes through decryption unchanged.
    legacy.metadata(QStringLiteral("database_name"), QStringLiteral("Family Safe"))
        .metadata(QStringLiteral("last_backup_at"), QStringLiteral("2026-08-01 10:00:00"))
        .metadata(QStringLiteral("theme"), QStringLiteral("dark"))
        .row(LegacyRow{.id = 3,
                       .key = pin,
                       .value = code,
                       .notes = card,
                       .created = QStringLiteral("2026-01-02 03:04:05"),
                       .updated = QStringLiteral("20260102"),  // held as an integer
                       .status = QStringLiteral("A")})
        .row(LegacyRow{.id = 7, .main_category = QStringLiteral("Mail")})
        .row(LegacyRow{.id = 12,
                       .sub_category2 = QStringLiteral("Card"),
                       .sub_category3 = QStringLiteral("Old"),
                       .key = token,
                       .value = QStringLiteral("plain value"),
                       .notes = QString()})
        .note(OldNote{2, QStringLiteral("2026-08-01 09:00:00"), QStringLiteral("Home"),
                      QStringLiteral("Roof"), QStringLiteral("Call the roofer"),
                      QStringLiteral("2026-09-01"), QStringLiteral("In Progress")})
        .note(OldNote{5, QStringLiteral("20260802"), QStringLiteral("Work"), std::nullopt,
                      QStringLiteral("Plan"), std::nullopt, std::nullopt});
    // The original bytes are kept to prove the safety copy is the same database as the file before
    // conversion.
    legacy.write(db.path());
    const QByteArray original = test::read_file(db.path());

    RecordingDecrypt decrypt(legacy);
    const fs::path safety_copy = db.migrate_legacy_active(FIXTURE_PASSWORD, decrypt.callback());

    EXPECT_EQ(safety_copy, file(SAFETY_NAME));
    // The safety copy is still a plaintext legacy file, so the old program's data can be recovered
    // from it.
    test::expect_same_database(safety_copy, original);
    EXPECT_TRUE(Database::is_legacy_database(safety_copy));
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_FALSE(db.is_legacy_plaintext());
    // Only two names: the temporary file used while building the encrypted store is gone.
    EXPECT_EQ(names(), active_and_safety_copy());

    // Key, value and notes of each row in id order; a null notes text is passed as empty.
    EXPECT_EQ(decrypt.seen, (std::vector<QString>{pin, code, card, QStringLiteral("user"),
                                                  QStringLiteral("alice"), QString(), token,
                                                  QStringLiteral("plain value"), QString()}));
    // A default Value stands for SQL NULL in the expected rows.
    const Value null;
    using V = std::vector<Value>;
    // Row 3 keeps its integer `updated`, row 7's null notes come out as "", and its unset status,
    // created and updated stay null.
    EXPECT_EQ(
        rows_of(db, ALL_VASPEN),
        (std::vector<V>{
            V{3, "Bank", "Main", null, null, "pin", "1234", "bank card", "2026-01-02 03:04:05",
              20260102, "A"},
            V{7, "Mail", "Main", null, null, "user", "alice", "", null, null, null},
            V{12, "Bank", "Main", "Card", "Old", "token", "plain value", "", null, null, null},
        }));
    // Note 5's integer entry date is kept as an integer and its null status becomes "", while the
    // null sub-category and deadline stay null.
    EXPECT_EQ(rows_of(db, ALL_NOTES), (std::vector<V>{
                                          V{2, "2026-08-01 09:00:00", "Home", "Roof",
                                            "Call the roofer", "2026-09-01", "In Progress"},
                                          V{5, 20260802, "Work", null, "Plan", null, ""},
                                      }));
    // The comparison is exact, so schema_version must read "7" and no key other than these four
    // may remain, not even the legacy password settings.
    EXPECT_EQ(metadata_of(db), (std::map<QString, Value>{
                                   {QStringLiteral("schema_version"), "7"},
                                   {QStringLiteral("database_name"), "Family Safe"},
                                   {QStringLiteral("last_backup_at"), "2026-08-01 10:00:00"},
                                   {QStringLiteral("theme"), "dark"},
                               }));
    // The display name is read from the carried-over database_name.
    EXPECT_EQ(db.display_name(), QStringLiteral("Family Safe"));
    // Locking and unlocking again proves the written file opens under FIXTURE_PASSWORD, not only
    // the session that built it.
    db.lock();
    EXPECT_NO_THROW(db.unlock(FIXTURE_PASSWORD));
}

TEST_F(LegacyMigrationTest, AFileWithoutNotesOrNameGetsTheDefaultName) {
    // With no database_name stored, the default name comes from the file's name: "Family_Accounts"
    // becomes "Family Accounts".
    Database named(file(QStringLiteral("Family_Accounts.db")));
    LegacyFile legacy;
    // A schema-4 file with one default row and no notes; the migration must still create an empty
    // notes table and stamp schema version 7.
    legacy.schema(4).row(LegacyRow{});
    legacy.write(named.path());
    named.migrate_legacy_active(FIXTURE_PASSWORD, identity);
    EXPECT_EQ(metadata_of(named)[QStringLiteral("database_name")], Value("Family Accounts"));
    EXPECT_EQ(metadata_of(named)[QStringLiteral("schema_version")], Value("7"));
    EXPECT_EQ(rows_of(named, ALL_NOTES).size(), 0u);
    EXPECT_EQ(rows_of(named, ALL_VASPEN).size(), 1u);
}

// More pages than the page cache holds: the copy spills to the file before it commits.
TEST_F(LegacyMigrationTest, AMigrationLargerThanThePageCacheSucceeds) {
    LegacyFile legacy;
    const QString long_notes(8000, u'n');
    // 400 rows of 8000 characters each, about 3.2 million characters of notes in all, enough to
    // force pages out of the cache before the commit.
    for (int i = 0; i < 400; ++i) legacy.row(LegacyRow{.notes = long_notes});
    legacy.write(db.path());
    db.migrate_legacy_active(FIXTURE_PASSWORD, identity);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(db.fetch_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))->at(0), Value(400));
}

// An older program could store a note without an entry date; it gets what
// an omitted date gets, the database clock at the conversion, on both ways
// into the encrypted format.
TEST_F(LegacyMigrationTest, ANoteWithoutAnEntryDateTakesTheTimeOfTheConversion) {
    // Both ways into the encrypted format: migration of a configured file, and a first password
    // over a file that lacks SALT_KEY.
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "migration" : "first password over an unconfigured file");
        QTemporaryDir scratch;
        Database store(platform::to_path(scratch.path()) / "vaspen.db", [this] { return now; });
        LegacyFile legacy;
        if (!configured) legacy.without_key(SALT_KEY);
        legacy.row(LegacyRow{})
            .note(OldNote{4, std::nullopt, QStringLiteral("Home"), std::nullopt,
                          QStringLiteral("Undated"), std::nullopt, std::nullopt})
            .note(OldNote{6, QStringLiteral("2026-08-01 09:00:00"), QStringLiteral("Home"),
                          std::nullopt, QStringLiteral("Dated"), std::nullopt, std::nullopt});
        legacy.write(store.path());

        // Fixed-width UTC text compares in time order as a string, so readings taken before and
        // after bracket the stamp; the stamp comes from the real clock, not from the fixture's
        // `now`.
        const auto utc_now = [] {
            return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        const QString before = utc_now();
        if (configured)
            store.migrate_legacy_active(FIXTURE_PASSWORD, identity);
        else
            store.create_encrypted(FIXTURE_PASSWORD);
        const QString after = utc_now();

        const auto notes = rows_of(
            store, QStringLiteral("SELECT ne_ID, ne_entryDate FROM notes_events ORDER BY ne_ID"));
        ASSERT_EQ(notes.size(), 2u);
        // Note 4, the undated one, sorts first by ne_ID.
        const QString stamped = notes[0][1].text();
        EXPECT_TRUE(before <= stamped && stamped <= after) << stamped.toStdString();
        // A note that had a date keeps it unchanged.
        EXPECT_EQ(notes[1][1], Value("2026-08-01 09:00:00"));
    }
}

// `error` is compared with typeid, so a subclass of the expected type fails the case; typeid
// results live for the whole program, so holding a reference to one is valid.
struct FailureCase {
    const char* name;
    std::function<void(LegacyFile&)> make;
    const std::type_info& error;
    QString message;
};

// Any bad row fails the whole migration: the legacy file stays as it was, the
// safety copy stays, the temporary file goes and the store stays locked.
TEST_F(LegacyMigrationTest, OneBadRowFailsTheWholeMigrationAndChangesNothing) {
    const std::vector<FailureCase> cases = {
        {"a value that does not authenticate",
         [](LegacyFile& f) {
             // A 20-byte payload wrapped as a legacy value; it does not authenticate under the
             // fixture password.
             f.row(LegacyRow{.value = test::legacy_value_of_payload(QByteArray(20, 'x'))});
         },
         typeid(SecurityError),
         QStringLiteral("A legacy value could not be decrypted with this password.")},
        {"a value of another password",
         [](LegacyFile& f) {
             // Enciphered under a different password, so it fails authentication under
             // FIXTURE_PASSWORD like a forged value.
             f.row(LegacyRow{
                 .notes =
                     LegacyFile(QStringLiteral("another password")).encipher(QStringLiteral("x"))});
         },
         typeid(SecurityError),
         QStringLiteral("A legacy value could not be decrypted with this password.")},
        {"a value that is not base64",
         [](LegacyFile& f) {
             // The prefix makes the migration decode what follows, and a lone "a" is not valid
             // encoded data.
             f.row(LegacyRow{.key = ENCRYPTED_VALUE_PREFIX.toString() + QStringLiteral("a")});
         },
         typeid(InvalidValueError),
         QStringLiteral("The encrypted value contains invalid encoded data.")},
        {"a key that deciphers to blank text",
         [](LegacyFile& f) { f.row(LegacyRow{.key = f.encipher(QStringLiteral("  "))}); },
         typeid(SqlCipherIntegrityError),
         QStringLiteral("Entity, Main Category, Key, and Value are required.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const fs::path path = platform::to_path(scratch.path()) / "vaspen.db";
        Database store(path, [this] { return now; });
        LegacyFile legacy;
        // A sound row with id 1 comes before the bad one, so the failure must also undo work
        // already done on a good row.
        legacy.row(LegacyRow{.id = 1});
        c.make(legacy);
        legacy.write(path);
        const QByteArray original = test::read_file(path);

        RecordingDecrypt decrypt(legacy);
        // try/catch rather than EXPECT_THROW, to check the exact type and the message together.
        try {
            store.migrate_legacy_active(FIXTURE_PASSWORD, decrypt.callback());
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(typeid(error), c.error) << error.what();
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(test::read_file(path), original);
        const fs::path safety_copy =
            platform::to_path(scratch.path()) / platform::to_path(SAFETY_NAME);
        test::expect_same_database(safety_copy, original);
        // A plain directory listing with no side files filtered out, so any leftover file in the
        // folder fails the comparison.
        std::set<QString> left;
        for (const auto& entry : fs::directory_iterator(platform::to_path(scratch.path())))
            left.insert(platform::to_qstring(entry.path().filename()));
        EXPECT_EQ(left, (std::set<QString>{QStringLiteral("vaspen.db"), SAFETY_NAME}));
        // After any failure the store is still the locked plaintext legacy file it was before.
        EXPECT_FALSE(store.is_unlocked());
        EXPECT_TRUE(store.is_legacy_plaintext());
    }
}

TEST_F(LegacyMigrationTest, ARetryInTheSameSecondTakesTheNextSafetyCopyName) {
    LegacyFile legacy;
    legacy.row(LegacyRow{});
    legacy.write(db.path());
    // Throws on the first value, failing the migration after its safety copy has been written.
    const auto refuse = [](const QString&) -> QString {
        throw SecurityError(QStringLiteral("refused"));
    };
    EXPECT_THROW(db.migrate_legacy_active(FIXTURE_PASSWORD, refuse), SecurityError);
    // The fixed clock gives the same stamp again, and the first attempt's copy still holds that
    // name, so the retry takes the "_1" suffix.
    EXPECT_EQ(db.migrate_legacy_active(FIXTURE_PASSWORD, identity),
              file(QStringLiteral("vaspen_pre_sqlcipher_2026-08-24_140307_1.db")));
    EXPECT_TRUE(db.is_unlocked());
}

TEST_F(LegacyMigrationTest, NothingIsWrittenForAFileThatIsNotLegacyOrFailsItsChecks) {
    // Checks the exact error type and message, and that no safety copy or temporary file appeared.
    const auto expect_refusal = [&](const std::type_info& kind, const QString& message) {
        try {
            db.migrate_legacy_active(FIXTURE_PASSWORD, identity);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(typeid(error), kind) << error.what();
            EXPECT_EQ(error.message(), message);
        }
        EXPECT_EQ(names(), std::set<QString>{QStringLiteral("vaspen.db")});
    };
    // An encrypted store is refused before any copy is made.
    test::make_encrypted_store(db.path());
    expect_refusal(typeid(InvalidValueError),
                   QStringLiteral("The active database is not a legacy database."));

    fs::remove(db.path());
    LegacyFile legacy;
    // A blank key gets past the legacy file's own triggers but fails the migration's
    // required-values check, which runs before anything is written.
    legacy.row(LegacyRow{.key = QStringLiteral(" ")});  // past the legacy file's triggers
    legacy.write(db.path());
    expect_refusal(typeid(LegacySqliteDatabaseError),
                   QStringLiteral("The Vaspen database contains records with missing required "
                                  "values."));
}

// ---- Set-password over a legacy file without its password configuration ---------

TEST_F(LegacyMigrationTest, AFirstPasswordKeepsAnUnconfiguredLegacyFilesRecordsAsStored) {
    LegacyFile legacy;
    const QString enciphered = legacy.encipher(QStringLiteral("cannot be read"));
    // Without ITERATIONS_KEY the file is unconfigured: its enciphered value cannot be read, so a
    // first password must keep it as stored.
    legacy.without_key(ITERATIONS_KEY)
        .metadata(QStringLiteral("database_name"), QStringLiteral("Old Safe"))
        .row(LegacyRow{.id = 4, .value = enciphered, .updated = QStringLiteral("20260102")})
        .note(OldNote{9, QStringLiteral("2026-08-01 09:00:00"), QStringLiteral("Home"),
                      std::nullopt, QStringLiteral("Note"), std::nullopt, std::nullopt});
    legacy.write(db.path());
    const QByteArray original = test::read_file(db.path());
    db.initialize();  // as at start-up: the file's stored name becomes the known one

    // The result holds a path here because the old file was replaced and a safety copy of it was
    // kept.
    const auto safety_copy = db.create_encrypted(QStringLiteral("first password"));
    ASSERT_TRUE(safety_copy);
    test::expect_same_database(*safety_copy, original);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(names(), active_and_safety_copy());
    const Value null;
    using V = std::vector<Value>;
    // The enciphered text is carried byte for byte, null notes become "", and the integer
    // `updated` stays an integer.
    EXPECT_EQ(rows_of(db, ALL_VASPEN), (std::vector<V>{V{4, "Bank", "Main", null, null, "user",
                                                         enciphered, "", null, 20260102, null}}));
    EXPECT_EQ(rows_of(db, ALL_NOTES).size(), 1u);
    EXPECT_EQ(metadata_of(db), (std::map<QString, Value>{
                                   {QStringLiteral("schema_version"), "7"},
                                   {QStringLiteral("database_name"), "Old Safe"},
                               }));
}

TEST_F(LegacyMigrationTest, AFirstPasswordOverALegacyFileThatFailsItsChecksStartsEmpty) {
    LegacyFile legacy;
    // Missing SALT_KEY plus a row with a null value: the records are not carried over and the new
    // store starts empty, while the safety copy keeps them.
    legacy.without_key(SALT_KEY).row(LegacyRow{.value = QString()});
    legacy.write(db.path());
    const QByteArray original = test::read_file(db.path());

    const auto safety_copy = db.create_encrypted(QStringLiteral("first password"));
    ASSERT_TRUE(safety_copy);
    test::expect_same_database(*safety_copy, original);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_TRUE(rows_of(db, ALL_VASPEN).empty());
}

TEST_F(LegacyMigrationTest, AFirstPasswordThatFailsWhileBuildingChangesNothing) {
    LegacyFile legacy;
    legacy.without_key(VERIFIER_KEY)
        .row(LegacyRow{})
        .note(OldNote{1, std::nullopt, QStringLiteral("Home"), std::nullopt, QStringLiteral("Note"),
                      std::nullopt, std::nullopt});
    legacy.write(db.path());
    const QByteArray original = test::read_file(db.path());

    // The guard makes the build step fail for as long as it is in scope, which here is the rest of
    // the test.
    const test::FailAt failure(Database::Step::create_built);
    EXPECT_THROW(db.create_encrypted(QStringLiteral("first password")), SqlCipherDatabaseError);
    // The failure leaves the legacy file byte for byte, no safety copy or temporary file, and the
    // store locked.
    EXPECT_EQ(test::read_file(db.path()), original);
    EXPECT_EQ(names(), std::set<QString>{QStringLiteral("vaspen.db")});
    EXPECT_FALSE(db.is_unlocked());
}

}  // namespace
}  // namespace vaspen
