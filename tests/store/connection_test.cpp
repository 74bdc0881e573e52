// Connections: the transaction rule, the two error families, rows by name
// and position, parameters, and opening without creating.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <filesystem>

#include "store/connection.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, and file() builds a path inside it, so two tests
// that both use "t.db" never share a file.
class ConnectionTest : public ::testing::Test {
protected:
    fs::path file(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
    QTemporaryDir dir;
};

TEST_F(ConnectionTest, DataChangingStatementsOpenATransactionOthersDoNot) {
    LegacyConnection c(file("t.db"), OpenMode::create);
    c.execute(QStringLiteral("CREATE TABLE t (x INTEGER, y TEXT)"));
    EXPECT_FALSE(c.in_transaction());
    c.query(QStringLiteral("SELECT * FROM t"));
    c.execute(QStringLiteral("PRAGMA user_version"));
    EXPECT_FALSE(c.in_transaction());

    // The cases cover a lowercase keyword, leading block and line comments, and REPLACE. Rolling
    // back first means each statement starts with nothing open, which the ASSERT confirms, so the
    // transaction seen afterwards is that statement's own.
    for (const char* sql : {"INSERT INTO t VALUES (1, 'a')", "  /* c */ -- c\n update t SET x = 2",
                            "replace INTO t VALUES (3, 'c')", "DELETE FROM t WHERE x = 3"}) {
        c.rollback();
        ASSERT_FALSE(c.in_transaction());
        c.execute(QString::fromUtf8(sql));
        EXPECT_TRUE(c.in_transaction()) << sql;
    }
    c.rollback();
    EXPECT_FALSE(c.in_transaction());
    // The table is empty because every insert was rolled back. The table itself survives because
    // CREATE TABLE opened no transaction to undo.
    EXPECT_TRUE(c.query(QStringLiteral("SELECT * FROM t")).empty());

    // Commit and rollback with nothing open do nothing.
    c.commit();
    c.rollback();
}

// execute_script commits the pending insert of 1 before it runs. The rollback after it then has
// nothing to undo, so rows 1, 2 and 3 all remain.
TEST_F(ConnectionTest, AScriptCommitsTheOpenTransactionFirst) {
    LegacyConnection c(file("t.db"), OpenMode::create);
    c.execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(c.in_transaction());
    c.execute_script(QStringLiteral("INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);"));
    EXPECT_FALSE(c.in_transaction());
    c.rollback();
    EXPECT_EQ(c.query(QStringLiteral("SELECT x FROM t")).size(), 3u);
}

TEST_F(ConnectionTest, RowsAreReadableByNameAndPosition) {
    // Runs in memory; the two ? placeholders are bound in order, the first to a non-ASCII string
    // and the second to nullptr, which reads back as SQL NULL.
    SqlCipherConnection c = SqlCipherConnection::in_memory();
    const auto row = c.query_one(
        QStringLiteral("SELECT 7 AS vp_ID, 'text' AS vp_key, NULL AS vp_notes, 2.5 AS r, "
                       "x'00ff' AS b, ? AS p, ? AS n"),
        {QStringLiteral("bound é"), nullptr});
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["vp_ID"].integer(), 7);
    // A value read by position compares equal to a Value built from 7, not only through integer().
    EXPECT_EQ((*row)[0], Value(7));
    EXPECT_EQ((*row)["vp_key"].text(), QStringLiteral("text"));
    EXPECT_EQ((*row)[1].text(), QStringLiteral("text"));
    EXPECT_TRUE((*row)["vp_notes"].is_null());
    // Reading a NULL as text gives an empty QString rather than throwing.
    EXPECT_EQ((*row)["vp_notes"].text(), QString());
    EXPECT_EQ((*row)["r"], Value(2.5));
    EXPECT_EQ((*row)["b"], Value(QByteArray("\x00\xff", 2)));
    EXPECT_EQ((*row)["p"].text(), QStringLiteral("bound é"));
    EXPECT_TRUE((*row)["n"].is_null());
    EXPECT_EQ((*row)["VP_KEY"].text(), QStringLiteral("text"));  // SQL names ignore ASCII case
    EXPECT_EQ(row->keys().at(1), QStringLiteral("vp_key"));
    // An unknown name throws, and so does position 7, since the row holds only positions 0 to 6.
    EXPECT_THROW((*row)["missing"], std::out_of_range);
    EXPECT_THROW((*row)[7], std::out_of_range);

    // With no rows, query_one gives no value and query gives an empty list.
    EXPECT_FALSE(c.query_one(QStringLiteral("SELECT 1 WHERE 0")).has_value());
    EXPECT_TRUE(c.query(QStringLiteral("SELECT 1 WHERE 0")).empty());
}

TEST_F(ConnectionTest, ExecuteReportsAffectedRowsAndLastRowId) {
    LegacyConnection c(file("t.db"), OpenMode::create);
    c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, x TEXT)"));
    // The first row in an empty INTEGER PRIMARY KEY table gets rowid 1. The UPDATE then touches
    // both rows (2), the DELETE matches none (0), and CREATE TABLE reports 0.
    EXPECT_EQ(c.execute(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {"a"}).last_insert_rowid,
              1);
    c.execute(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {"b"});
    EXPECT_EQ(c.execute(QStringLiteral("UPDATE t SET x = 'c'")).rows_affected, 2);
    EXPECT_EQ(c.execute(QStringLiteral("DELETE FROM t WHERE id = 99")).rows_affected, 0);
    EXPECT_EQ(c.execute(QStringLiteral("CREATE TABLE u (x)")).rows_affected, 0);
}

// A legacy connection raises only Legacy* classes and an encrypted one only SqlCipher* classes.
// result_code() carries the extended code, here SQLITE_CONSTRAINT_NOTNULL rather than plain
// SQLITE_CONSTRAINT.
TEST_F(ConnectionTest, EachFamilyRaisesItsOwnKindsWithTheExtendedCode) {
    LegacyConnection legacy(file("plain.db"), OpenMode::create);
    legacy.execute(QStringLiteral("CREATE TABLE t (x TEXT NOT NULL UNIQUE)"));
    try {
        legacy.execute(QStringLiteral("INSERT INTO t VALUES (NULL)"));
        FAIL();
    } catch (const LegacySqliteIntegrityError& error) {
        EXPECT_EQ(error.result_code(), SQLITE_CONSTRAINT_NOTNULL);
        EXPECT_EQ(error.message(), QStringLiteral("NOT NULL constraint failed: t.x"));
    }
    EXPECT_THROW(legacy.execute(QStringLiteral("SELECT * FROM nowhere")), LegacySqliteOtherError);
    // A second statement in one execute is refused, and so is a placeholder left without a
    // parameter.
    EXPECT_THROW(legacy.execute(QStringLiteral("SELECT 1; SELECT 2")), LegacySqliteOtherError);
    EXPECT_THROW(legacy.execute(QStringLiteral("SELECT ?"), {}), LegacySqliteOtherError);
    // Trailing semicolons and comments are not a second statement.
    legacy.execute(QStringLiteral("SELECT 1; -- done\n;"));

    SqlCipherConnection encrypted = SqlCipherConnection::in_memory();
    encrypted.execute(QStringLiteral("CREATE TABLE t (x TEXT CHECK (x <> 'bad'))"));
    EXPECT_THROW(encrypted.execute(QStringLiteral("INSERT INTO t VALUES ('bad')")),
                 SqlCipherIntegrityError);
    EXPECT_THROW(encrypted.execute_script(QStringLiteral("INSERT INTO t VALUES ('bad');")),
                 SqlCipherIntegrityError);
    // The legacy handler comes first so that an encrypted connection raising the legacy family
    // fails the test instead of being caught by a broader match.
    try {
        encrypted.execute(QStringLiteral("SELECT * FROM nowhere"));
        FAIL();
    } catch (const LegacySqliteError&) {
        FAIL() << "an encrypted connection raised a legacy error";
    } catch (const SqlCipherOtherError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("no such table: nowhere"));
    }
}

TEST_F(ConnectionTest, BusyIsOperationalNotADatabaseAndCorruptAreDatabaseErrors) {
    const fs::path path = file("busy.db");
    LegacyConnection writer(path, OpenMode::create);
    // BEGIN IMMEDIATE keeps a write lock open, so the second connection's insert meets
    // SQLITE_BUSY. Masking with 0xFF compares only the primary code.
    writer.execute_script(QStringLiteral("CREATE TABLE t (x); BEGIN IMMEDIATE;"));
    LegacyConnection other(path, OpenMode::existing);
    try {
        other.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        FAIL();
    } catch (const LegacySqliteOperationalError& error) {
        EXPECT_EQ(error.result_code() & 0xFF, SQLITE_BUSY);
    }
    writer.rollback();

    const fs::path noise = file("noise.db");
    // Random bytes still open in existing mode; the error surfaces only at the first query. The
    // typeid check requires that exact class, not a subclass of it.
    test::write_random_bytes(noise, 8192);
    LegacyConnection not_a_database(noise, OpenMode::existing);
    try {
        not_a_database.query(QStringLiteral("SELECT * FROM sqlite_master"));
        FAIL();
    } catch (const LegacySqliteDatabaseError& error) {
        EXPECT_EQ(error.result_code(), SQLITE_NOTADB);
        EXPECT_EQ(typeid(error), typeid(LegacySqliteDatabaseError));
    }

    const fs::path broken = file("broken.db");
    test::make_legacy_plaintext(broken);
    // A damaged schema page is reported with the primary code SQLITE_CORRUPT, again as the base
    // database error class.
    test::damage_legacy_schema_page(broken);
    LegacyConnection corrupt(broken, OpenMode::existing);
    try {
        corrupt.query(QStringLiteral("SELECT * FROM app_metadata"));
        FAIL();
    } catch (const LegacySqliteDatabaseError& error) {
        EXPECT_EQ(error.result_code() & 0xFF, SQLITE_CORRUPT);
        EXPECT_EQ(typeid(error), typeid(LegacySqliteDatabaseError));
    }
}

// With OpenMode::existing, a missing path throws for both families and leaves no empty file
// behind.
TEST_F(ConnectionTest, ExistingModeNeverCreatesAFile) {
    const fs::path path = file("vanished.db");
    EXPECT_THROW(LegacyConnection(path, OpenMode::existing), LegacySqliteOperationalError);
    EXPECT_THROW(SqlCipherConnection(path, OpenMode::existing), SqlCipherOperationalError);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConnectionTest, StatementTextClassification) {
    EXPECT_TRUE(is_data_changing_statement("insert into t values (1)"));
    EXPECT_TRUE(is_data_changing_statement("\n -- note\n /* x */ REPLACE INTO t VALUES (1)"));
    EXPECT_FALSE(is_data_changing_statement("INSERTED"));
    EXPECT_FALSE(is_data_changing_statement("SELECT 1"));
    EXPECT_FALSE(is_data_changing_statement("CREATE TABLE x (y)"));
    EXPECT_FALSE(is_data_changing_statement("PRAGMA key = 'x'"));
}

}  // namespace
}  // namespace vaspen
