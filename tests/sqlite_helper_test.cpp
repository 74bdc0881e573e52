// Database core: states, opening and keying, the session, the
// transaction scope and the statement operations.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "schema.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;

// Each test gets a fresh temporary folder, and every path built by file() lies inside it, so no
// test sees another test's files.
class DatabaseTest : public ::testing::Test {
protected:
    // Only builds the path and creates nothing, so each test decides for itself whether a file is
    // there.
    fs::path file(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
    QTemporaryDir dir;
};

// One row of the state table: make prepares whatever sits at the path, or nothing at all, and the
// other fields are what a Database must report right after initialize() with no unlock.
struct StateCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool configured;
    bool legacy;
    HealthResult health;  // an empty message means "not ok, any text"
};

// In this table, a non-empty file without the legacy header reads as a configured, locked
// encrypted store, random bytes included. A folder reads as nothing there. A legacy file counts as
// configured only with three keys, and with two or none it reads as ready for a new store.
TEST_F(DatabaseTest, StatesOfTheFileAtThePath) {
    const HealthResult ready{true, "Ready to create an encrypted database."};
    const HealthResult locked{true, "SQLCipher database is encrypted and locked."};
    const HealthResult migrate{true, "Legacy database is ready for secure migration."};
    const std::vector<StateCase> cases = {
        {"no file", [](const fs::path&) {}, false, false, ready},
        {"empty file", [](const fs::path& p) { test::write_file(p, {}); }, false, false, ready},
        {"short plain header", [](const fs::path& p) { test::write_file(p, "SQLite format"); },
         true, false, locked},
        {"random bytes", [](const fs::path& p) { test::write_random_bytes(p, 4096); }, true, false,
         locked},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, false, false, ready},
        {"encrypted", [](const fs::path& p) { test::make_encrypted_store(p); }, true, false,
         locked},
        {"legacy, three keys", [](const fs::path& p) { test::make_legacy_plaintext(p); }, true,
         true, migrate},
        {"legacy, three keys and more",
         [](const fs::path& p) {
             // An extra metadata row must not change the outcome: three keys plus more still reads
             // as ready to migrate.
             test::make_legacy_plaintext(p, test::LegacyOptions().metadata("database_name", "Old"));
         },
         true, true, migrate},
        {"legacy, two keys",
         [](const fs::path& p) { test::make_legacy_plaintext(p, test::LegacyOptions().keys(2)); },
         false, true, ready},
        {"legacy, no keys",
         [](const fs::path& p) { test::make_legacy_plaintext(p, test::LegacyOptions().keys(0)); },
         false, true, ready},
        {"legacy, no app_metadata",
         [](const fs::path& p) {
             // Without the app_metadata table the file is still a configured legacy file, but its
             // health check fails and names the missing table.
             test::make_legacy_plaintext(p, test::LegacyOptions().without_app_metadata());
         },
         true,
         true,
         {false, "The file is not a valid Vaspen database. Missing tables: app_metadata"}},
        {"legacy, damaged",
         [](const fs::path& p) {
             // The schema page is damaged only after a valid legacy file exists, so the header
             // check still passes while the health check fails.
             test::make_legacy_plaintext(p);
             test::damage_legacy_schema_page(p);
         },
         true,
         true,
         {false, ""}},
    };
    // n numbers the files per case: state0.db, state1.db and so on, so no case reuses an earlier
    // case's file.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = file(("state" + std::to_string(n++) + ".db").c_str());
        c.make(path);
        // No case unlocks, so is_unlocked must be false in every row, whatever the file holds.
        Database db(path);
        db.initialize();
        EXPECT_EQ(db.is_configured(), c.configured);
        EXPECT_EQ(db.is_legacy_plaintext(), c.legacy);
        EXPECT_FALSE(db.is_unlocked());
        const HealthResult health = db.check_health();
        EXPECT_EQ(health.ok, c.health.ok);
        // An empty expected message stands for the damaged case: the else branch then requires the
        // library's exact corruption text, not just any message.
        if (!c.health.message.isEmpty()) {
            EXPECT_EQ(health.message, c.health.message);
        } else {
            EXPECT_EQ(health.message, QStringLiteral("database disk image is malformed"));
        }
        // Reading the state never creates a file.
        if (std::string(c.name) == "no file") {
            // Only the no-file case can show this, since every other case creates something at the
            // path itself.
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

// Detection rests on the 16-byte plain header alone. The full header counts as legacy even with
// nothing after it, while the same bytes cut to 15 do not. A missing path, a folder and an
// encrypted store are all rejected.
TEST_F(DatabaseTest, LegacyHeaderRecognition) {
    const fs::path plain = file("plain.db");
    test::make_legacy_plaintext(plain);
    EXPECT_TRUE(Database::is_legacy_database(plain));
    const fs::path header_only = file("header.db");
    // The explicit length keeps the trailing NUL byte, which the constructor would stop at without
    // a length.
    test::write_file(header_only, QByteArray("SQLite format 3\0", 16));
    EXPECT_TRUE(Database::is_legacy_database(header_only));
    // The same text one byte shorter leaves out the NUL, so the header no longer matches.
    test::write_file(header_only, QByteArray("SQLite format 3\0", 15));
    EXPECT_FALSE(Database::is_legacy_database(header_only));
    EXPECT_FALSE(Database::is_legacy_database(file("missing.db")));
    EXPECT_FALSE(Database::is_legacy_database(fs::path(dir.path().toStdString())));
    const fs::path encrypted = file("enc.db");
    test::make_encrypted_store(encrypted);
    EXPECT_FALSE(Database::is_legacy_database(encrypted));
}

TEST_F(DatabaseTest, InitializeCreatesTheFolder) {
    // Neither a nor b exists yet. initialize() must create both folders but not the database file
    // itself.
    Database db(file("a") / "b" / "vaspen.db");
    db.initialize();
    EXPECT_TRUE(fs::is_directory(file("a") / "b"));
    db.initialize();  // an existing folder is no error
    EXPECT_FALSE(fs::exists(db.path()));

    // A regular file sits where the folder blocker/ would have to be, so creating that folder
    // fails and initialize reports FileSystemError.
    test::write_file(file("blocker"), "x");
    Database blocked(file("blocker") / "vaspen.db");
    EXPECT_THROW(blocked.initialize(), FileSystemError);
}

// The same text comes back with no file and with an encrypted store at the path, so the answer
// does not depend on what is at the path.
TEST_F(DatabaseTest, CipherVersionAnswersInEveryState) {
    Database db(file("none.db"));
    EXPECT_EQ(db.cipher_version(), QStringLiteral("4.14.0 community"));
    test::make_encrypted_store(db.path());
    EXPECT_EQ(db.cipher_version(), QStringLiteral("4.14.0 community"));
}

TEST_F(DatabaseTest, DefaultDisplayNames) {
    // The name comes from the file name alone. The last .db is dropped, each underscore becomes
    // one space, the ends are trimmed, and the default name matches case-insensitively. For
    // example, VASPEN.db gives the default name.
    const auto name = [](const char* p) { return Database::_default_display_name(fs::path(p)); };
    EXPECT_EQ(name("vaspen.db"), QStringLiteral("Vaspen"));
    EXPECT_EQ(name("/x/VASPEN.db"), QStringLiteral("Vaspen"));
    EXPECT_EQ(name("Family_Accounts_2.db"), QStringLiteral("Family Accounts 2"));
    // Two underscores give two spaces: runs of spaces are not collapsed.
    EXPECT_EQ(name("a__b.db"), QStringLiteral("a  b"));
    // Underscores alone trim to nothing, which falls back to the default name.
    EXPECT_EQ(name("__.db"), QStringLiteral("Vaspen"));
    // Only the last .db is removed, so the inner .tar stays.
    EXPECT_EQ(name("x.tar.db"), QStringLiteral("x.tar"));
    EXPECT_EQ(name("_ Mixed Case _.db"), QStringLiteral("Mixed Case"));
    EXPECT_EQ(name("noext"), QStringLiteral("noext"));
    // A bare ".db" is not treated as an extension on an empty name; it comes back unchanged.
    EXPECT_EQ(name(".db"), QStringLiteral(".db"));
    EXPECT_EQ(name("STRASSE_.db"), QStringLiteral("STRASSE"));
}

// Without OpenMode::create, a missing path throws FileNotFoundError whose message carries the
// path, and nothing is created. A folder at the path counts as missing too.
TEST_F(DatabaseTest, OpenEncryptedCreatesOnlyWhenAsked) {
    const fs::path path = file("new.db");
    try {
        Database::_open_encrypted(path, FIXTURE_PASSWORD);
        FAIL();
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The database does not exist: ") +
                                       QString::fromStdString(path.string()));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_THROW(Database::_open_encrypted(fs::path(dir.path().toStdString()), FIXTURE_PASSWORD),
                 FileNotFoundError);

    {
        // With create, the new file is keyed, as cipher_status "1" shows. The schema is written
        // inside the block so this connection is closed before the file is reopened.
        SqlCipherConnection c = Database::_open_encrypted(path, FIXTURE_PASSWORD, OpenMode::create);
        EXPECT_EQ(c.query_one(QStringLiteral("PRAGMA cipher_status")).value()[0].text(),
                  QStringLiteral("1"));
        c.execute_script(SCHEMA);
    }
    // Once keyed, the file no longer carries the plain header.
    EXPECT_FALSE(Database::is_legacy_database(path));
    SqlCipherConnection again = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    // SCHEMA seeds exactly one app_metadata row.
    EXPECT_EQ(again.query(QStringLiteral("SELECT * FROM app_metadata")).size(), 1u);
    // A wrong password and random bytes both surface as SqlCipherDatabaseError, so callers cannot
    // tell them apart by type.
    EXPECT_THROW(Database::_open_encrypted(path, QStringLiteral("wrong password")),
                 SqlCipherDatabaseError);
    const fs::path noise = file("noise.db");
    test::write_random_bytes(noise, 8192);
    EXPECT_THROW(Database::_open_encrypted(noise, FIXTURE_PASSWORD), SqlCipherDatabaseError);
}

TEST_F(DatabaseTest, PasswordsWithQuotesRoundTrip) {
    // Single and double quotes, a doubled quote, a semicolon, a comment marker and non-ASCII text
    // together would expose any flaw in quoting the key literal.
    const QString password = QStringLiteral("it's a \"quoted\" '' pass; -- word ß 😀");
    const fs::path path = file("quotes.db");
    {
        SqlCipherConnection c = Database::_open_encrypted(path, password, OpenMode::create);
        c.execute_script(SCHEMA);
    }
    EXPECT_NO_THROW(Database::_open_encrypted(path, password));
    // The same password missing one apostrophe must fail, so quotes are part of the key and are
    // not stripped.
    EXPECT_THROW(
        Database::_open_encrypted(path, QStringLiteral("its a \"quoted\" '' pass; -- word ß 😀")),
        SqlCipherDatabaseError);

    // The literal is the password itself: the raw key interface opens the file too.
    const QByteArray raw = password.toUtf8();
    // The C API is keyed with the raw UTF-8 bytes. Opening succeeds, so the quoted key the class
    // sends and these bytes are the same key.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(db, raw.constData(), static_cast<int>(raw.size())), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);

    // Each inner quote is doubled and the whole is wrapped in quotes. a'b''c has three quotes,
    // giving 'a''b''''c'; an empty password gives just two quotes.
    const SecretBytes quoted = Database::_quoted_password(QStringLiteral("a'b''c"));
    EXPECT_EQ(quoted.view(), std::string_view("'a''b''''c'"));
    EXPECT_EQ(Database::_quoted_password(QString()).view(), std::string_view("''"));
}

TEST_F(DatabaseTest, APasswordWithANullCharacterIsRefusedBeforeKeying) {
    // QChar(u'\0') embeds a NUL inside the QString, which quoting refuses with InvalidValueError.
    const QString password = QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def");
    try {
        Database::_quoted_password(password);
        FAIL();
    } catch (const InvalidValueError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The password cannot contain a null character."));
    }
    const fs::path path = file("null.db");
    // The refusal comes before any keying. The file may at most exist empty, with no database
    // written into it.
    EXPECT_THROW(Database::_open_encrypted(path, password, OpenMode::create), InvalidValueError);
    // Nothing was keyed or written: no database file came into being.
    EXPECT_TRUE(!fs::exists(path) || fs::file_size(path) == 0);

    // On an existing file it is the same refusal, not the library's wrong-key error.
    const fs::path existing = file("existing.db");
    // The store is keyed with "abc", the text before the NUL, so a key cut short at the NUL would
    // open it; InvalidValueError must come instead.
    test::make_encrypted_store(existing, QStringLiteral("abc"));
    EXPECT_THROW(Database::_open_encrypted(existing, password), InvalidValueError);
}

// Every access path checks the lock before doing anything; the ran flag proves no callback handed
// to connect was ever called.
TEST_F(DatabaseTest, LockedStoreRefusesEveryOperationAndRunsNothing) {
    const fs::path path = file("locked.db");
    test::make_encrypted_store(path);
    Database db(path);
    bool ran = false;
    const QString locked = QStringLiteral("Unlock the encrypted database before accessing data.");
    // Runs the action and requires DatabaseLockedError with the lock message. A normal return is
    // recorded as a failure without stopping the other checks.
    const auto expect_locked = [&](auto&& action) {
        try {
            action();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseLockedError& error) {
            EXPECT_EQ(error.message(), locked);
        }
    };
    expect_locked([&] { db.connect([&](SqlCipherConnection&) { ran = true; }); });
    expect_locked([&] { (void)db.connect(); });
    expect_locked([&] { db.execute(QStringLiteral("DELETE FROM vaspen")); });
    expect_locked([&] { db.fetch_all(QStringLiteral("SELECT 1")); });
    expect_locked([&] { db.fetch_one(QStringLiteral("SELECT 1")); });
    expect_locked([&] { db._current_password(); });
    expect_locked([&] { db._session_connection(); });
    EXPECT_FALSE(ran);
    // None of the refused calls leaves a transaction scope open.
    EXPECT_FALSE(DatabaseTestAccess::scope_open(db));

    // With a password held but no session, is_unlocked already reports true, yet connect still
    // refuses, with a different message about the missing session.
    DatabaseTestAccess::hold_password_only(db, FIXTURE_PASSWORD);
    EXPECT_TRUE(db.is_unlocked());
    EXPECT_EQ(db._current_password(), FIXTURE_PASSWORD);
    try {
        db.connect([&](SqlCipherConnection&) { ran = true; });
        FAIL();
    } catch (const DatabaseLockedError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The encrypted database session is not available."));
    }
    EXPECT_FALSE(ran);
}

// Builds on DatabaseTest with an encrypted store and a held session, so statements run without
// unlock().
class UnlockedTest : public DatabaseTest {
protected:
    void SetUp() override {
        test::make_encrypted_store(path);
        DatabaseTestAccess::hold_session(db);
    }
    // Assumes the count query gives one row holding an integer.
    std::int64_t count() {
        return db.fetch_one(QStringLiteral("SELECT COUNT(*) FROM vaspen"))
            .value()[0]
            .integer()
            .value();
    }
    const QString insert = QStringLiteral(
        "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) VALUES (?, ?, ?, "
        "?)");
    // path is declared before db, so it is set first and db is built from it; reversed, db would
    // be built from an empty path.
    fs::path path = file("unlocked.db");
    Database db{path};
};

// A callback passed to connect runs inside one transaction. The blank key breaks a rule of the
// store and raises SqlCipherIntegrityError with the store's message, and the earlier insert is
// rolled back with it.
TEST_F(UnlockedTest, AScopeCommitsTogetherOrNotAtAll) {
    try {
        db.connect([&](SqlCipherConnection& c) {
            c.execute(insert, {"Bank", "Main", "user", "alice"});
            c.execute(insert, {"Bank", "Main", "", "blank key"});
        });
        FAIL();
    } catch (const SqlCipherIntegrityError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Entity, Main Category, Key, and Value are required."));
    }
    // The session is left outside any transaction, so the next scope is not nested.
    EXPECT_FALSE(db._session_connection().in_transaction());
    EXPECT_EQ(count(), 0);

    // A failing statement of the library's own, then the next scope works.
    EXPECT_THROW(db.connect([&](SqlCipherConnection& c) {
        c.execute(insert, {"Bank", "Main", "user", "alice"});
        c.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
    }),
                 SqlCipherOtherError);
    EXPECT_EQ(count(), 0);

    // connect returns what the callback returns. The rolled-back inserts left no rows, so the
    // committed pair gets rowids 1 and 2.
    const auto id = db.connect([&](SqlCipherConnection& c) {
        c.execute(insert, {"Bank", "Main", "user", "alice"});
        return c.execute(insert, {"Bank", "Main", "user2", "bob"}).last_insert_rowid;
    });
    EXPECT_EQ(id, 2);
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(db.is_unlocked());

    // Work is visible to another connection only after the scope committed.
    SqlCipherConnection reader = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    EXPECT_EQ(reader.query_one(QStringLiteral("SELECT COUNT(*) FROM vaspen")).value()[0].integer(),
              2);
}

TEST_F(UnlockedTest, AnExceptionOfAnyKindRollsBack) {
    // An exception that does not come from the library also rolls back, and it reaches the caller
    // with its own type.
    EXPECT_THROW(db.connect([&](SqlCipherConnection& c) {
        c.execute(insert, {"Bank", "Main", "user", "alice"});
        throw std::runtime_error("caller's own failure");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 0);
    {
        // Without a callback, connect returns a scope object. Destroying it without commit() rolls
        // back, so only the second block's row remains.
        auto scope = db.connect();
        scope.connection().execute(insert, {"Bank", "Main", "user", "alice"});
        // left without commit
    }
    EXPECT_EQ(count(), 0);
    {
        auto scope = db.connect();
        scope.connection().execute(insert, {"Bank", "Main", "user", "alice"});
        scope.commit();
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(UnlockedTest, ANestedScopeFailsLoudlyAndCommitsNothing) {
    // db.execute inside an open scope would start a second scope. It throws std::logic_error, and
    // the outer insert is rolled back too.
    EXPECT_THROW(db.connect([&](SqlCipherConnection& c) {
        c.execute(insert, {"Bank", "Main", "user", "alice"});
        db.execute(insert, {"Bank", "Main", "user2", "bob"});
    }),
                 std::logic_error);
    EXPECT_FALSE(DatabaseTestAccess::scope_open(db));
    EXPECT_EQ(count(), 0);
}

TEST_F(UnlockedTest, StatementOperations) {
    // execute returns the number of changed rows: one for each insert and two for the update,
    // which touches both rows.
    EXPECT_EQ(db.execute(insert, {"Bank", "Main", "user", "alice"}), 1);
    EXPECT_EQ(db.execute(insert, {"Bank", "Main", "user2", "bob"}), 1);
    EXPECT_EQ(db.execute(QStringLiteral("UPDATE vaspen SET vp_notes = ?"), {"n"}), 2);
    const auto rows =
        db.fetch_all(QStringLiteral("SELECT vp_ID, vp_key FROM vaspen ORDER BY vp_ID"));
    ASSERT_EQ(rows.size(), 2u);
    // A row is indexed by column name or by position; position 0 is vp_ID.
    EXPECT_EQ(rows[1]["vp_key"].text(), QStringLiteral("user2"));
    EXPECT_EQ(rows[1][0].integer(), 2);
    // With no match, fetch_one gives an empty optional and fetch_all an empty vector; neither
    // throws.
    EXPECT_FALSE(db.fetch_one(QStringLiteral("SELECT * FROM vaspen WHERE vp_ID = 99")).has_value());
    EXPECT_TRUE(db.fetch_all(QStringLiteral("SELECT * FROM vaspen WHERE vp_ID = 99")).empty());
    EXPECT_THROW(db.execute(QStringLiteral("DELETE FROM nowhere")), SqlCipherOtherError);
    EXPECT_EQ(db.execute(QStringLiteral("DELETE FROM vaspen WHERE vp_ID = 1")), 1);
    EXPECT_EQ(count(), 1);
}

// The held session uses WAL journaling and has foreign keys switched on.
TEST_F(UnlockedTest, TheSessionIsInWalModeWithForeignKeys) {
    auto& c = db._session_connection();
    EXPECT_EQ(c.query_one(QStringLiteral("PRAGMA journal_mode")).value()[0].text(),
              QStringLiteral("wal"));
    EXPECT_EQ(c.query_one(QStringLiteral("PRAGMA foreign_keys")).value()[0].integer(), 1);
    EXPECT_EQ(db._current_password(), FIXTURE_PASSWORD);
}

// The observer sees each buffer SecretBytes releases. The long append makes the storage grow, so
// the smaller first buffer is released as well, and every byte of every released buffer must
// already be zero.
TEST(SecretBytesTest, WipesStorageBeforeReleasingIt) {
    std::vector<std::vector<unsigned char>> released;
    SecretBytes::set_release_observer_for_testing([&](std::span<const unsigned char> storage) {
        released.emplace_back(storage.begin(), storage.end());
    });
    {
        // The UTF-16 literal is stored as UTF-8 and must read back unchanged.
        SecretBytes secret = SecretBytes::from_utf8(u"pässwörd");
        EXPECT_EQ(secret.to_qstring(), QStringLiteral("pässwörd"));
        secret.append(std::string_view(" and a much longer tail that makes the storage grow"));
    }
    // The observer is removed before released goes out of scope, so no later release writes into a
    // dead vector.
    SecretBytes::set_release_observer_for_testing(nullptr);
    // Only at least one release is required, since how often the storage grows depends on its
    // growth steps.
    ASSERT_GE(released.size(), 1u);
    for (const auto& storage : released)
        for (unsigned char byte : storage) EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace vaspen
