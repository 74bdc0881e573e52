// The schema: declared types, constraints, triggers and their
// order and messages, the scripts, and Database::_upgrade_schema.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>

#include "schema.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;

// Gives each test its own temporary directory for store files, plus helpers that read schema facts
// back through any Connection; the directory and its files go away with the fixture.
class SchemaTest : public ::testing::Test {
protected:
    fs::path file(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
    // Opens an in-memory connection and runs the full SCHEMA script on it, so a test starts from
    // the current definition without touching disk.
    SqlCipherConnection fresh() {
        SqlCipherConnection c = SqlCipherConnection::in_memory();
        c.execute_script(SCHEMA);
        return c;
    }
    // The value() call assumes the schema_version row exists, so use this only on a store that
    // SCHEMA or an upgrade has already written.
    static QString version_of(Connection& c) {
        return c
            .query_one(
                QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_version'"))
            .value()[0]
            .text();
    }
    // Names come back in rowid order, which is the order of creation; tests compare these lists
    // exactly, so reordering the CREATE statements in a script changes the expected result.
    static QStringList names(Connection& c, const char* type) {
        QStringList out;
        for (const auto& row :
             c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? ORDER BY rowid"),
                     {type}))
            out << row[0].text();
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(SchemaTest, VersionIsSeven) { EXPECT_EQ(SCHEMA_VERSION, 7); }

// Each column is flattened to "name TYPE nn=notnull d=default pk=flag"; for example ne_status
// reads "ne_status TEXT nn=1 d='' pk=0", because the default is reported as the SQL literal with
// its quotes.
TEST_F(SchemaTest, DeclaredColumnTypesAndConstraints) {
    auto c = fresh();
    const auto columns = [&](const char* table) {
        QStringList out;
        for (const auto& row : c.query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            out << QStringLiteral("%1 %2 nn=%3 d=%4 pk=%5")
                       .arg(row["name"].text(), row["type"].text(), row["notnull"].text(),
                            row["dflt_value"].text(), row["pk"].text());
        return out;
    };
    EXPECT_EQ(columns("app_metadata"),
              QStringList({"key TEXT nn=0 d= pk=1", "value TEXT nn=1 d= pk=0"}));
    EXPECT_EQ(columns("vaspen"),
              QStringList({"vp_ID INTEGER nn=0 d= pk=1", "vp_mainCategory TEXT nn=0 d= pk=0",
                           "vp_subCategory1 TEXT nn=0 d= pk=0", "vp_subCategory2 TEXT nn=0 d= pk=0",
                           "vp_subCategory3 TEXT nn=0 d= pk=0", "vp_key TEXT nn=0 d= pk=0",
                           "vp_value TEXT nn=0 d= pk=0", "vp_notes TEXT nn=0 d= pk=0",
                           "vp_created DATETIME nn=0 d= pk=0", "vp_updated DATETIME nn=0 d= pk=0",
                           "vp_status CHAR nn=0 d= pk=0"}));
    EXPECT_EQ(columns("notes_events"),
              QStringList({"ne_ID INTEGER nn=0 d= pk=1",
                           "ne_entryDate DATETIME nn=1 d=CURRENT_TIMESTAMP pk=0",
                           "ne_mainCategory TEXT nn=0 d= pk=0", "ne_subCategory TEXT nn=0 d= pk=0",
                           "ne_eventNote TEXT nn=0 d= pk=0", "ne_deadline DATE nn=0 d= pk=0",
                           "ne_status TEXT nn=1 d='' pk=0"}));
    // table_info does not report CHECK constraints, so the stored CREATE text is searched for the
    // exact list of allowed statuses.
    const QString notes_sql =
        c.query_one(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'notes_events'"))
            .value()[0]
            .text();
    EXPECT_TRUE(notes_sql.contains(QStringLiteral(
        "CHECK (ne_status IN ('', 'Not Complete', 'In Progress', 'Complete', 'Cancelled'))")));
    // AUTOINCREMENT shows only in the CREATE text, and it is also why sqlite_sequence appears in
    // the table list below.
    for (const char* table : {"vaspen", "notes_events"}) {
        const QString sql =
            c.query_one(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table})
                .value()[0]
                .text();
        EXPECT_TRUE(sql.contains(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))) << table;
    }
    // sqlite_sequence sits between vaspen and notes_events because SQLite creates it together with
    // the first AUTOINCREMENT table.
    EXPECT_EQ(names(c, "table"),
              QStringList({"app_metadata", "vaspen", "sqlite_sequence", "notes_events"}));
    EXPECT_TRUE(names(c, "view").isEmpty());
    EXPECT_TRUE(c.query(QStringLiteral("PRAGMA foreign_key_list(vaspen)")).empty());
}

// Only the vaspen update trigger's text is compared in full, character for character, so a change
// to its spacing, line breaks or message breaks this test.
TEST_F(SchemaTest, TriggersInOrderWithTheirTestsAndMessages) {
    auto c = fresh();
    EXPECT_EQ(
        names(c, "trigger"),
        QStringList({"vaspen_required_fields_insert", "notes_events_required_fields_insert",
                     "notes_events_required_fields_update", "vaspen_required_fields_update"}));
    const QString sql =
        c
            .query_one(QStringLiteral(
                "SELECT sql FROM sqlite_master WHERE name = 'vaspen_required_fields_update'"))
            .value()[0]
            .text();
    EXPECT_EQ(sql,
              QStringLiteral("CREATE TRIGGER vaspen_required_fields_update\n"
                             "BEFORE UPDATE ON vaspen\n"
                             "WHEN TRIM(COALESCE(NEW.vp_mainCategory, '')) = ''\n"
                             "  OR TRIM(COALESCE(NEW.vp_subCategory1, '')) = ''\n"
                             "  OR TRIM(COALESCE(NEW.vp_key, '')) = ''\n"
                             "  OR TRIM(COALESCE(NEW.vp_value, '')) = ''\n"
                             "BEGIN\n"
                             "    SELECT RAISE(ABORT, 'Entity, Main Category, Key, and Value are "
                             "required.');\n"
                             "END"));
}

// After the version is forced to '6', a second run must give back every object's type, name and
// SQL row for row, keep app_metadata at one row and rewrite the version to "7"; so the script
// tolerates existing objects and overwrites the version.
TEST_F(SchemaTest, RunningSchemaTwiceChangesNothingButTheVersion) {
    auto c = fresh();
    const auto before = c.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    c.execute(QStringLiteral("UPDATE app_metadata SET value = '6' WHERE key = 'schema_version'"));
    c.execute_script(SCHEMA);
    const auto after = c.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    // The sizes are asserted first so the loop below never indexes past the end of after.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i].values(), after[i].values());
    EXPECT_EQ(c.query(QStringLiteral("SELECT * FROM app_metadata")).size(), 1u);
    EXPECT_EQ(version_of(c), QStringLiteral("7"));
}

TEST_F(SchemaTest, VaspenTriggersRefuseBlankRequiredFields) {
    auto c = fresh();
    const QString insert = QStringLiteral(
        "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) "
        "VALUES ('Bank', 'Main', ?, 'v')");
    // Empty text, three spaces and NULL all count as blank under TRIM(COALESCE(...)), so each must
    // fail with the trigger's exact message.
    for (const Value& key : {Value(QString()), Value("   "), Value(nullptr)}) {
        try {
            c.execute(insert, {key});
            // Reaching this line means the blank key was stored, so the test fails.
            FAIL();
        } catch (const SqlCipherIntegrityError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Entity, Main Category, Key, and Value are required."));
        }
    }
    // TRIM removes spaces only: a key of tabs passes.
    c.execute(insert, {QStringLiteral("\t\t")});
    // One space in vp_value is blank to the update trigger, even though the row with a tab key was
    // accepted.
    EXPECT_THROW(c.execute(QStringLiteral("UPDATE vaspen SET vp_value = ' '")),
                 SqlCipherIntegrityError);
    EXPECT_TRUE(c.in_transaction());  // the abort undoes the statement only
}

// Inserts with only the main category, note and deadline set, then checks the defaults, the stored
// types and the refusals by NOT NULL, CHECK and the triggers.
TEST_F(SchemaTest, NotesConstraintsDefaultsAndTriggers) {
    auto c = fresh();
    c.execute(QStringLiteral(
        "INSERT INTO notes_events (ne_mainCategory, ne_eventNote, ne_deadline) VALUES ('m', 'n', "
        "'20260824')"));
    const auto row = c.query_one(QStringLiteral("SELECT * FROM notes_events"));
    ASSERT_TRUE(row);
    // An omitted ne_status takes its default of empty text, not NULL.
    EXPECT_EQ((*row)["ne_status"], Value(QString()));
    // The basic ISO form is stored as a number and reads back as its digits.
    EXPECT_TRUE((*row)["ne_deadline"].is_integer());
    EXPECT_EQ((*row)["ne_deadline"].text(), QStringLiteral("20260824"));
    // CURRENT_TIMESTAMP writes UTC in "yyyy-MM-dd HH:mm:ss" form, so the parsed time is marked UTC
    // before it is compared with the clock.
    QDateTime entry =
        QDateTime::fromString((*row)["ne_entryDate"].text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    entry.setTimeSpec(Qt::UTC);
    ASSERT_TRUE(entry.isValid()) << (*row)["ne_entryDate"].text().toStdString();
    // Two minutes of slack covers a slow run between the insert and this check.
    EXPECT_LT(std::abs(entry.secsTo(QDateTime::currentDateTimeUtc())), 120);

    // An explicit NULL does not fall back to the default, because a default applies only to
    // omitted columns, so NOT NULL refuses it.
    EXPECT_THROW(
        c.execute(QStringLiteral("INSERT INTO notes_events (ne_mainCategory, ne_eventNote, "
                                 "ne_status) VALUES ('m', 'n', NULL)")),
        SqlCipherIntegrityError);
    // 'Done' is not one of the five values in the CHECK list.
    EXPECT_THROW(
        c.execute(QStringLiteral("INSERT INTO notes_events (ne_mainCategory, ne_eventNote, "
                                 "ne_status) VALUES ('m', 'n', 'Done')")),
        SqlCipherIntegrityError);
    // Emptying the note on update trips the notes update trigger, which carries its own message.
    try {
        c.execute(QStringLiteral("UPDATE notes_events SET ne_eventNote = ''"));
        FAIL();
    } catch (const SqlCipherIntegrityError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Main Category and Event / Note are required."));
    }
    // A main category of one space is blank to the insert trigger.
    EXPECT_THROW(c.execute(QStringLiteral(
                     "INSERT INTO notes_events (ne_mainCategory, ne_eventNote) VALUES (' ', 'n')")),
                 SqlCipherIntegrityError);
}

// Each upgrade script names its temporary old table three times, and the two scripts may differ
// only in that suffix.
TEST_F(SchemaTest, UpgradeScriptsDifferOnlyInTheOldTableName) {
    EXPECT_EQ(SCHEMA_V5_TO_CURRENT.count(QStringLiteral("notes_events_schema_v5")), 3);
    EXPECT_EQ(SCHEMA_V6_TO_CURRENT.count(QStringLiteral("notes_events_schema_v6")), 3);
    EXPECT_EQ(SCHEMA_V6_TO_CURRENT.count(QStringLiteral("notes_events_schema_v5")), 0);
    QString v6 = SCHEMA_V6_TO_CURRENT;
    // replace changes v6 in place, so the copy is made first; turning every "_v6" into "_v5" must
    // give the v5 script exactly, so "_v6" may appear nowhere else.
    EXPECT_EQ(v6.replace(QStringLiteral("_v6"), QStringLiteral("_v5")), SCHEMA_V5_TO_CURRENT);
    EXPECT_TRUE(SCHEMA_V5_TO_CURRENT.startsWith(QStringLiteral("BEGIN IMMEDIATE;\n")));
    EXPECT_TRUE(SCHEMA_V5_TO_CURRENT.endsWith(QStringLiteral("COMMIT;\n")));
    // The upgrade scripts bring their own BEGIN IMMEDIATE and COMMIT, while SCHEMA has none and is
    // run inside whatever transaction the connection holds.
    EXPECT_FALSE(SCHEMA.contains(QStringLiteral("BEGIN IMMEDIATE")));
}

// Accepted: optional surrounding white space, one sign and ASCII digits of any length; anything
// else gives nothing. to_string prints the normalised value, so "008" gives "8" and "-0" gives
// "0".
TEST_F(SchemaTest, SchemaVersionParsing) {
    const auto parse = [](const Value& v) -> QString {
        const auto parsed = parse_schema_version(v);
        return parsed ? parsed->to_string() : QStringLiteral("none");
    };
    EXPECT_EQ(parse(Value("7")), "7");
    EXPECT_EQ(parse(Value(" 5 ")), "5");
    EXPECT_EQ(parse(Value("+7")), "7");
    EXPECT_EQ(parse(Value("\t-3\n")), "-3");
    EXPECT_EQ(parse(Value("008")), "8");
    EXPECT_EQ(parse(Value("-0")), "0");
    EXPECT_EQ(parse(Value(6)), "6");
    // Digits beyond 64 bits are kept exactly, and compare below still orders such values against
    // small integers.
    EXPECT_EQ(parse(Value("123456789012345678901234567890")), "123456789012345678901234567890");
    // Fractions, underscores, trailing letters, hex prefixes, doubled signs, a lone sign and inner
    // spaces are all refused.
    for (const char* bad : {"", " ", "abc", "7.0", "1_0", "+", "7a", "0x7", "+-7", "7 7"})
        EXPECT_EQ(parse(Value(bad)), "none") << bad;
    EXPECT_EQ(parse(Value(QStringLiteral("\u0667"))), "none");  // Arabic-Indic seven
    EXPECT_EQ(parse(Value(nullptr)), "none");
    EXPECT_GT(parse_schema_version(Value("123456789012345678901234567890"))->compare(7), 0);
    EXPECT_LT(parse_schema_version(Value("-123456789012345678901234567890"))->compare(5), 0);
    EXPECT_EQ(parse_schema_version(Value("-0"))->compare(0), 0);
}

// A version-5 store with one NULL status is upgraded, SCHEMA is rerun and the connection validated
// as on a normal open, then the file is reopened to check that ids and entry dates survived and
// NULL became ''.
TEST_F(SchemaTest, SchemaFiveWithNullStatusesUpgradesKeepingIdsAndDates) {
    const fs::path path = file("v5.db");
    test::make_old_schema_store(
        path, 5,
        {{3, "2020-01-02 03:04:05", "Work", "Sub", "Call", "2020-02-01", std::nullopt},
         {9, "2021-05-06 07:08:09", "Home", std::nullopt, "Fix", std::nullopt, "Complete"}});
    SqlCipherConnection c = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    Database::_upgrade_schema(c);
    // The upgrade script's own COMMIT must leave no transaction open on the connection.
    EXPECT_FALSE(c.in_transaction());
    c.execute_script(SCHEMA);
    Database::_validate_connection(c);
    c.close();

    SqlCipherConnection again = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    EXPECT_EQ(version_of(again), QStringLiteral("7"));
    const auto rows = again.query(
        QStringLiteral("SELECT ne_ID, ne_entryDate, ne_status FROM notes_events ORDER BY ne_ID"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ne_ID"].integer(), 3);
    EXPECT_EQ(rows[0]["ne_entryDate"].text(), QStringLiteral("2020-01-02 03:04:05"));
    EXPECT_EQ(rows[0]["ne_status"], Value(QString()));
    EXPECT_EQ(rows[1]["ne_ID"].integer(), 9);
    EXPECT_EQ(rows[1]["ne_entryDate"].text(), QStringLiteral("2021-05-06 07:08:09"));
    EXPECT_EQ(rows[1]["ne_status"].text(), QStringLiteral("Complete"));
    // The temporary copy of the old table is dropped once its rows are moved.
    EXPECT_FALSE(names(again, "table").contains(QStringLiteral("notes_events_schema_v5")));
    EXPECT_EQ(names(again, "trigger").size(), 4);
    // The current definition is in force, and ids continue after the highest copied one.
    EXPECT_THROW(
        again.execute(QStringLiteral("INSERT INTO notes_events (ne_mainCategory, "
                                     "ne_eventNote, ne_status) VALUES ('a', 'b', 'Done')")),
        SqlCipherIntegrityError);
    // Rolled back so the failed insert's transaction does not carry into the id check below.
    again.rollback();
    // Rows 3 and 9 were copied, so AUTOINCREMENT hands out 10, which shows sqlite_sequence holds
    // the highest copied id.
    EXPECT_EQ(again
                  .execute(QStringLiteral(
                      "INSERT INTO notes_events (ne_mainCategory, ne_eventNote) VALUES ('a', 'b')"))
                  .last_insert_rowid,
              10);
}

// A version-6 store goes through the v6 script, whose temporary table ends in _v6, and ends at
// version 7 with its NULL status turned into ''.
TEST_F(SchemaTest, SchemaSixUpgradesThroughItsOwnOldTable) {
    const fs::path path = file("v6.db");
    test::make_old_schema_store(path, 6,
                                {{1, "2022-01-01 00:00:00", "A", "", "B", "", std::nullopt}});
    SqlCipherConnection c = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    Database::_upgrade_schema(c);
    EXPECT_EQ(version_of(c), QStringLiteral("7"));
    EXPECT_FALSE(names(c, "table").contains(QStringLiteral("notes_events_schema_v6")));
    EXPECT_EQ(c.query_one(QStringLiteral("SELECT ne_status FROM notes_events")).value()[0],
              Value(QString()));
}

// Every case starts from a version-5 store with one NULL status and then overwrites the stored
// version; whether the upgrade ran is read from that status turning from NULL into ''.
TEST_F(SchemaTest, UpgradeRunsOnlyForFiveAndSix) {
    struct Case {
        std::optional<QString> stored;
        bool upgrades;
    };
    // " 5 " and "+6" parse as 5 and 6 and upgrade, while "4", "8", garbage, empty text and a
    // missing row leave the file untouched.
    const std::vector<Case> cases = {{"7", false},   {"8", false}, {"4", false},
                                     {"abc", false}, {"", false},  {std::nullopt, false},
                                     {" 5 ", true},  {"+6", true}};
    int n = 0;
    for (const auto& test_case : cases) {
        // A numbered file for each case keeps the stores apart.
        const fs::path path = file(("case" + std::to_string(n++) + ".db").c_str());
        test::make_old_schema_store(path, 5,
                                    {{1, "2020-01-01 00:00:00", "A", "", "B", "", std::nullopt}});
        test::set_schema_version(path, test_case.stored);
        SqlCipherConnection c = Database::_open_encrypted(path, FIXTURE_PASSWORD);
        Database::_upgrade_schema(c);
        const auto status = c.query_one(QStringLiteral("SELECT ne_status FROM notes_events"));
        ASSERT_TRUE(status);
        // A status still NULL means the upgrade did not run.
        EXPECT_EQ((*status)[0].is_null(), !test_case.upgrades)
            << test_case.stored.value_or(QStringLiteral("<missing>")).toStdString();
    }
}

// The second note has a NULL entry date, which the new NOT NULL column refuses during the copy;
// the script's transaction must then leave version 5, the original table, no temporary table and
// identical file bytes.
TEST_F(SchemaTest, AFailingUpgradeLeavesTheFileAsItWas) {
    const fs::path path = file("fails.db");
    test::make_old_schema_store(path, 5,
                                {{1, "2020-01-01 00:00:00", "A", "", "B", "", std::nullopt},
                                 {2, std::nullopt, "C", "", "D", "", "In Progress"}});
    // The bytes are read before the connection opens, so the comparison at the end covers
    // everything the failed upgrade did.
    const QByteArray before = test::read_file(path);
    SqlCipherConnection c = Database::_open_encrypted(path, FIXTURE_PASSWORD);
    try {
        Database::_upgrade_schema(c);
        FAIL() << "the null entry date should fail the copy";
    } catch (const SqlCipherIntegrityError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("NOT NULL constraint failed: notes_events.ne_entryDate"));
    }
    EXPECT_FALSE(c.in_transaction());
    EXPECT_EQ(version_of(c), QStringLiteral("5"));
    EXPECT_TRUE(names(c, "table").contains(QStringLiteral("notes_events")));
    EXPECT_FALSE(names(c, "table").contains(QStringLiteral("notes_events_schema_v5")));
    c.close();
    EXPECT_EQ(test::read_file(path), before);
}

}  // namespace
}  // namespace vaspen
