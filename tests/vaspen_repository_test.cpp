// Keys-and-values repository: what each write stores (NULL or text), what
// reads give back, the one-transaction import and the category and key lists.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>

#include "support/vaspen_store.h"

namespace vaspen {
namespace {

using test::csv_row;
using test::entry;

class VaspenRepositoryTest : public ::testing::Test {
protected:
    // The storage class and text of one column of one row.
    std::pair<QString, QString> stored(const char* column, std::int64_t id) {
        return store.stored(QStringLiteral("vaspen"), QStringLiteral("vp_ID"), column, id);
    }
    VaspenRecord record(std::int64_t id) { return test::listed_record(store.repository, id); }

    test::VaspenStore store;
    const std::pair<QString, QString> null{QStringLiteral("null"), QString()};
};

// The "YYYY-MM-DD HH:MM:SS" form that insert and update stamp into the time columns.
const QRegularExpression CLOCK_FORM(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

// Insert stores an empty subcategory or empty notes as NULL, but an empty status as empty text;
// reading NULL gives an empty string, and both times get the same stamp.
TEST_F(VaspenRepositoryTest, InsertStoresEmptyOptionalTextsAsNullAndAnEmptyStatusAsText) {
    EntryFields fields = entry("Bank", "Online", "User");
    fields.subcategory3 = QStringLiteral(" ");  // not empty: stored as it is
    const std::int64_t id = store.repository.insert(fields);

    EXPECT_EQ(stored("vp_subCategory2", id), null);
    EXPECT_EQ(stored("vp_subCategory3", id),
              std::make_pair(QStringLiteral("text"), QStringLiteral(" ")));
    EXPECT_EQ(stored("vp_notes", id), null);
    EXPECT_EQ(stored("vp_status", id), std::make_pair(QStringLiteral("text"), QString()));

    const VaspenRecord read = record(id);
    EXPECT_EQ(read.subcategory2, QString());
    EXPECT_EQ(read.notes, QString());
    EXPECT_EQ(read.status, QString());
    EXPECT_TRUE(CLOCK_FORM.match(read.created).hasMatch()) << read.created.toStdString();
    EXPECT_EQ(read.created, read.updated);
}

TEST_F(VaspenRepositoryTest, UpdateRewritesTheTextsAndOnlyTheUpdateTime) {
    const EntryFields fields = entry("Bank", "Online", "User");
    const std::int64_t id = store.repository.insert(fields);
    // Both times are set to a fixed past value so a fresh update stamp can be told apart from
    // them.
    store.database.execute(
        QStringLiteral("UPDATE vaspen SET vp_created = '2001-01-01 00:00:00', "
                       "vp_updated = '2001-01-01 00:00:00'"));
    EntryFields changed = fields;
    changed.notes = QStringLiteral("n");
    changed.subcategory2 = QStringLiteral(" ");
    ASSERT_TRUE(store.repository.update(id, changed));
    changed.notes.clear();
    // Update returns true even when the values are unchanged. Clearing the notes turns them back
    // into NULL, while a single-space subcategory is stored as given.
    ASSERT_TRUE(store.repository.update(id, changed));  // the same values again

    const VaspenRecord read = record(id);
    EXPECT_EQ(read.created, QStringLiteral("2001-01-01 00:00:00"));
    EXPECT_TRUE(CLOCK_FORM.match(read.updated).hasMatch());
    EXPECT_NE(read.updated, read.created);
    EXPECT_EQ(stored("vp_notes", id), null);
    EXPECT_EQ(stored("vp_subCategory2", id).second, QStringLiteral(" "));
}

TEST_F(VaspenRepositoryTest, UpdateAndDeleteOfAMissingIdChangeNothing) {
    const std::int64_t id = store.repository.insert(entry("Bank", "Online", "User"));
    // An ID one past the only row matches nothing: update and delete both return false and the
    // stored row is untouched.
    EXPECT_FALSE(store.repository.update(id + 1, entry("X", "Y", "Z")));
    EXPECT_FALSE(store.repository.delete_record(id + 1));
    EXPECT_EQ(record(id).main_category, QStringLiteral("Bank"));
    EXPECT_TRUE(store.repository.delete_record(id));
    EXPECT_EQ(store.count(), 0);
}

// Unlike insert, import also stores empty times and an empty status as NULL, while notes of one
// space are kept. Without preserve_ids the file's ID 42 is not used.
TEST_F(VaspenRepositoryTest, ImportStoresEmptyOptionalTextsTimesAndStatusAsNull) {
    EntryFields fields = entry("Bank", "Online", "User");
    fields.notes = QStringLiteral(" ");
    VaspenRecord row = csv_row(42, fields);
    store.repository.import_records({row}, {.preserve_ids = false});
    const std::int64_t id = store.repository.list_records().at(0).record_id;

    EXPECT_NE(id, 42);
    for (const char* column :
         {"vp_subCategory2", "vp_subCategory3", "vp_created", "vp_updated", "vp_status"})
        EXPECT_EQ(stored(column, id), null) << column;
    EXPECT_EQ(stored("vp_notes", id).second, QStringLiteral(" "));
    row.record_id = id;
    // Once the ID is set to the stored one, the record read back equals the row, because every
    // NULL reads as an empty string.
    EXPECT_EQ(record(id), row);  // every NULL reads as the empty text
}

TEST_F(VaspenRepositoryTest, ImportWithPreservedIdsKeepsThemAndTheSequenceGoesOn) {
    store.repository.import_records(
        {csv_row(7, entry("A", "B", "k1")), csv_row(3, entry("A", "B", "k2"))},
        {.preserve_ids = true});
    EXPECT_EQ(record(7).key, QStringLiteral("k1"));
    EXPECT_EQ(record(3).key, QStringLiteral("k2"));
    // After IDs 7 and 3 are imported, the next insert takes 8, one past the highest.
    EXPECT_EQ(store.repository.insert(entry("A", "B", "k3")), 8);
}

// The file keeps every imported time as the text given, digits included.
TEST_F(VaspenRepositoryTest, ImportedTimesReadBackAsTheirText) {
    const struct {
        const char* time;
        const char* storage;
    } cases[] = {
        {"2024-01-01 10:00:00", "text"},
        {"20240101", "integer"},  // numeric affinity; reads back as the same digits
        {"20240101T1200Z", "text"},
        {"00010101", "blob"},     // as a number it would lose its zeros
        {"20240101.10", "blob"},  // as a number it would read "20240101.1"
        {"20240101e10", "blob"},  // as a number it would read "202401010000000000"
        {"0001010111200", "blob"},
    };
    std::vector<VaspenRecord> rows;
    // Rows get IDs 1 to 7 in case order, each using its time as key, Created and Updated, so
    // stored ID i+1 is checked against cases[i].
    for (const auto& c : cases)
        rows.push_back(csv_row(static_cast<std::int64_t>(rows.size()) + 1, entry("A", "B", c.time),
                               c.time, c.time));
    store.repository.import_records(rows, {.preserve_ids = true});
    for (const auto& row : rows) {
        const VaspenRecord read = record(row.record_id);
        EXPECT_EQ(read.created, row.created);
        EXPECT_EQ(read.updated, row.updated);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(stored("vp_created", static_cast<std::int64_t>(i) + 1).first,
                  QString::fromUtf8(cases[i].storage))
            << cases[i].time;
    // The read in id order, past the Row layer, gives the same texts.
    std::vector<VaspenRecord> by_row = store.repository.list_records();
    // Sorting list_records by ID must give exactly what list_records_by_id returns, including the
    // same time texts.
    std::sort(by_row.begin(), by_row.end(),
              [](const auto& a, const auto& b) { return a.record_id < b.record_id; });
    EXPECT_EQ(store.repository.list_records_by_id(), by_row);
}

TEST_F(VaspenRepositoryTest, AFailingImportLeavesTheTableAsItWas) {
    // ID 1 is already taken, so in the first case row 2 inserts before row 1 collides, and in the
    // second case row 5 inserts before row 6's blank key; the count of 1 afterwards shows each
    // partial insert was rolled back.
    store.repository.import_records({csv_row(1, entry("A", "B", "k"))}, {.preserve_ids = true});
    const struct {
        std::vector<VaspenRecord> rows;
        const char* message;
    } cases[] = {
        {{csv_row(2, entry("A", "B", "k2")), csv_row(1, entry("A", "B", "k3"))},
         "UNIQUE constraint failed: vaspen.vp_ID"},
        {{csv_row(5, entry("A", "B", "k2")), csv_row(6, entry("A", "B", "  "))},
         "Entity, Main Category, Key, and Value are required."},
    };
    for (const auto& c : cases) {
        try {
            store.repository.import_records(c.rows, {.preserve_ids = true});
            ADD_FAILURE() << c.message;
        } catch (const SqlCipherIntegrityError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(store.count(), 1) << c.message;
    }
}

TEST_F(VaspenRepositoryTest, CallsThatNeedNoQueryWorkWhileLocked) {
    store.lock();
    // These calls return without touching the database: an empty import returns 0, and a blank
    // parent gives an empty list. Calls that do query throw DatabaseLockedError.
    EXPECT_EQ(store.repository.import_records({}, {.preserve_ids = true}), 0);
    EXPECT_TRUE(
        store.repository.list_category_values("subcategory1", {.main_category = " "}).isEmpty());
    EXPECT_TRUE(
        store.repository.list_key_values({.main_category = "A", .subcategory1 = ""}).isEmpty());
    EXPECT_THROW(store.repository.list_records(), DatabaseLockedError);
    EXPECT_THROW(store.repository.insert(entry("A", "B", "k")), DatabaseLockedError);
}

// "alpha" and "Alpha" compare equal without ASCII case, so the second subcategory decides between
// them, with the NULL one first; the others follow as alpha, beta, gamma despite the capital
// letter.
TEST_F(VaspenRepositoryTest, ListRecordsOrdersTheCategoriesWithoutRegardToAsciiCase) {
    auto add = [&](const char* main, const char* sub2) {
        EntryFields fields = entry(main, "B", "k");
        fields.subcategory2 = QString::fromUtf8(sub2);
        return store.repository.insert(fields);
    };
    const auto gamma = add("gamma", "");
    const auto alpha_a = add("Alpha", "a");
    const auto beta = add("beta", "");
    const auto alpha_null = add("alpha", "");
    std::vector<std::int64_t> ids;
    for (const auto& r : store.repository.list_records()) ids.push_back(r.record_id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{alpha_null, alpha_a, beta, gamma}));
}

// What COLLATE NOCASE compares: ASCII letters folded, everything else as is.
QString ascii_lower(QString text) {
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return text;
}

class VaspenListsTest : public VaspenRepositoryTest {
protected:
    // Six rows that differ only in ASCII case, surrounding spaces, a non-ASCII initial letter, or
    // blank subcategories and statuses.
    void SetUp() override {
        const struct {
            const char *main, *sub1, *sub2, *key, *status;
        } rows[] = {
            {"Bank", "Online", "Web", "PIN", "Open"},   {"bank", "online", "App", "pin ", "Done"},
            {"Bank", "Online", "", "Email", " "},       {"Ärzte", "Praxis", "", "Tel", "open"},
            {" Bank", "Online", "  ", "Other", "Open"}, {"Cafe", "Shop", "", "Card", ""},
        };
        for (const auto& r : rows) {
            EntryFields fields = entry(r.main, r.sub1, r.key);
            fields.subcategory2 = QString::fromUtf8(r.sub2);
            fields.status = QString::fromUtf8(r.status);
            store.repository.insert(fields);
        }
    }
};

// For example, " Bank" sorts before "Bank" because a space comes before letters, and "Ärzte" comes
// last because "Ä" lies above ASCII. "ärzte" finds nothing, because only ASCII letters are folded.
TEST_F(VaspenListsTest, CategoryValuesAreDistinctNonBlankAndMatchParentsByAsciiCase) {
    const struct {
        const char* category;
        CategoryParents parents;
        QStringList expected;
    } cases[] = {
        // Distinct by exact text, ordered by ASCII case only; the parents are ignored.
        {"main_category", {.main_category = "nothing"}, {" Bank", "Bank", "bank", "Cafe", "Ärzte"}},
        // Trimmed parents match the stored texts as stored, ASCII letters in any case.
        {"subcategory1", {.main_category = "  BANK "}, {"online", "Online"}},
        {"subcategory1", {.main_category = "ärzte"}, {}},
        {"subcategory1", {.main_category = "Ärzte"}, {"Praxis"}},
        {"subcategory1", {.main_category = "\t"}, {}},
        {"subcategory2", {.main_category = "bank", .subcategory1 = "ONLINE"}, {"App", "Web"}},
        {"subcategory2", {.main_category = "bank", .subcategory1 = " "}, {}},
        {"subcategory3", {.main_category = "bank", .subcategory1 = "online"}, {}},
        // Blank parents of the status list are left out; subcategory2 never counts.
        {"status", {.main_category = " ", .subcategory2 = "nothing"}, {"Done", "open", "Open"}},
        {"status", {.main_category = "bank", .subcategory1 = ""}, {"Done", "Open"}},
    };
    for (const auto& c : cases) {
        const QStringList values = store.repository.list_category_values(c.category, c.parents);
        // Texts equal but for ASCII case may come in either order.
        for (qsizetype i = 1; i < values.size(); ++i)
            EXPECT_LE(ascii_lower(values[i - 1]), ascii_lower(values[i])) << c.category;
        QStringList sorted = values;
        QStringList expected = c.expected;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.category;
    }
}

TEST_F(VaspenListsTest, AnUnknownCategoryIsRefusedBeforeAnyQuery) {
    // The store is locked, so getting InvalidValueError shows the name is checked before any
    // query; names must match exactly, case included.
    store.lock();
    for (const char* name :
         {"Main_Category", "vp_mainCategory", "key", "status; DROP TABLE vaspen"}) {
        try {
            store.repository.list_category_values(name);
            ADD_FAILURE() << name;
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Unknown category field: ") + name);
        }
    }
}

TEST_F(VaspenListsTest, KeyValuesComeOncePerRowInIdOrderWithoutBlankKeys) {
    // Blank keys only get past the triggers from elsewhere (older files).
    store.database.execute(QStringLiteral("DROP TRIGGER vaspen_required_fields_insert"));
    // With the insert trigger dropped, rows with keys of spaces, an empty key and, below, a NULL
    // key can be stored.
    for (const char* key : {"   ", ""})
        store.database.execute(
            QStringLiteral(
                "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) "
                "VALUES ('Bank', 'Online', ?, 'v')"),
            {key});
    store.database.execute(
        QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_value) VALUES "
                       "('Bank', 'Online', 'v')"));
    // The parents are trimmed and matched by ASCII case, so "PIN", "pin " and "Email" come once
    // each in ID order. "Other" is left out because its stored entity " Bank" keeps its space, and
    // the blank keys are left out as well.
    EXPECT_EQ(
        store.repository.list_key_values({.main_category = " BANK", .subcategory1 = "online "}),
        (QStringList{"PIN", "pin ", "Email"}));
}

}  // namespace
}  // namespace vaspen
