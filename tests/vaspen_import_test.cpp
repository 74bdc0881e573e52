// Keys-and-values CSV import: the row checks and their order, the trimmed
// preview, duplicate marking, the choice of IDs and the one transaction.
#include <gtest/gtest.h>

#include "support/vaspen_store.h"

namespace vaspen {
namespace {

using test::csv_row;
using test::entry;

class VaspenImportTest : public ::testing::Test {
protected:
    // The message of the preview's refusal, or "" when it passes.
    QString refusal(const std::vector<VaspenRecord>& rows) {
        try {
            store.service.preview_import(rows);
            return {};
        } catch (const EntryValidationError& error) {
            return error.message();
        }
    }

    test::VaspenStore store;
};

// The preview's fields are, in order, the records, the duplicate indexes, the count of stored
// records, and whether file IDs are kept. With an empty store the IDs are kept; once one record is
// stored the count is 1 and they are not.
TEST_F(VaspenImportTest, AnEmptyFileGivesAnEmptyPreview) {
    const ImportPreview preview = store.service.preview_import({});
    EXPECT_EQ(preview, (ImportPreview{{}, {}, 0, true}));
    EXPECT_EQ(store.service.import_entries(preview, {.skip_duplicates = false}), 0);

    store.service.create_entry(entry("A", "B", "k"));
    EXPECT_EQ(store.service.preview_import({}), (ImportPreview{{}, {}, 1, false}));
}

// Although the second row has ID 0 and blank fields, the locked store is reported first.
TEST_F(VaspenImportTest, TheLockCheckComesBeforeAnyRow) {
    store.lock();
    EXPECT_THROW(store.service.preview_import(
                     {csv_row(1, entry("A", "B", "k")), csv_row(0, entry("", "", ""))}),
                 SecurityLockedError);
}

// CSV row numbers count the header line, so the first record is row 2. The cases show the order of
// checks: a positive ID, then a repeated ID, then required fields, then the Created time, then the
// Updated time.
TEST_F(VaspenImportTest, TheFirstFailingRowIsReportedWithItsFirstFault) {
    const EntryFields ok = entry("A", "B", "k");
    const EntryFields no_entity = entry("", "B", "k");
    const EntryFields no_key = entry("A", "B", "");
    const struct {
        std::vector<VaspenRecord> rows;
        const char* message;
    } cases[] = {
        {{csv_row(0, ok)}, "CSV row 2: ID must be a positive integer."},
        {{csv_row(1, ok), csv_row(-4, no_entity)}, "CSV row 3: ID must be a positive integer."},
        {{csv_row(5, ok), csv_row(9, ok), csv_row(5, ok)}, "CSV row 4: ID 5 is repeated."},
        {{csv_row(5, ok), csv_row(5, no_entity)}, "CSV row 3: ID 5 is repeated."},
        {{csv_row(1, no_key, "not a date")}, "CSV row 2: Enter a value for: Key."},
        {{csv_row(1, ok, "13/01/2024", "nope")},
         "CSV row 2: Created must contain a valid date and time."},
        {{csv_row(1, ok, "", "2024-1-1")},
         "CSV row 2: Updated must contain a valid date and time."},
        // Later faults are never looked at.
        {{csv_row(1, no_key), csv_row(1, ok)}, "CSV row 2: Enter a value for: Key."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.rows), QString::fromUtf8(c.message));
    // A refused preview stores nothing.
    EXPECT_EQ(store.count(), 0);
}

TEST_F(VaspenImportTest, TimesMustBeEmptyOrAcceptedIsoDateTimes) {
    const struct {
        const char* time;
        bool accepted;
    } cases[] = {
        {"2024-02-29", true},
        {"2024-01-31 23:59:59", true},
        {"2024-01-31T10:20:30.123456+01:00", true},
        {"20240131T102030Z", true},
        {"   ", true},
        {"31/01/2024", false},
        {"2024-1-3", false},
        {"2024-01-31T25:00", false},
        {"2024-13-01", false},
    };
    // Each time text is tried as Created and again as Updated; "   " is accepted because it trims
    // to an empty time.
    for (const auto& c : cases) {
        const QString time = QString::fromUtf8(c.time);
        EXPECT_EQ(refusal({csv_row(1, entry("A", "B", "k"), time)}).isEmpty(), c.accepted)
            << c.time;
        EXPECT_EQ(refusal({csv_row(1, entry("A", "B", "k"), {}, time)}).isEmpty(), c.accepted)
            << c.time;
    }
}

// Leading and trailing whitespace is trimmed, including a non-breaking space, a tab and an
// ideographic space, while inner spaces and the inner newline of the notes are kept.
TEST_F(VaspenImportTest, ThePreviewHoldsTrimmedRowsAndTheImportStoresThemAsTheyAre) {
    EntryFields fields = entry(" Bank\u00A0", "\tOn line ", " User ", " a  b ");
    fields.notes = QStringLiteral("\n one\ntwo \n");
    fields.status = QStringLiteral(" Open ");
    const ImportPreview preview =
        store.service.preview_import({csv_row(3, fields, " 2024-01-31T10:20:30.5+01:00 ",
                                              "\u3000"
                                              "20240131 ")});

    const VaspenRecord expected{.record_id = 3,
                                .main_category = "Bank",
                                .subcategory1 = "On line",
                                .subcategory2 = "",
                                .subcategory3 = "",
                                .key = "User",
                                .value = "a  b",
                                .notes = "one\ntwo",
                                .created = "2024-01-31T10:20:30.5+01:00",
                                .updated = "20240131",
                                .status = "Open"};
    ASSERT_EQ(preview.records, std::vector<VaspenRecord>{expected});
    // The import stores the preview's trimmed record unchanged, keeping ID 3 because the store was
    // empty.
    EXPECT_EQ(store.service.import_entries(preview, {.skip_duplicates = false}), 1);
    EXPECT_EQ(store.service.list_entries(), std::vector<VaspenRecord>{expected});
}

// Duplicates are judged on entity, first subcategory and key alone, compared trimmed and without
// regard to case, including "Straße" against "STRASSE"; value, notes, status and times are
// ignored. A row may match a stored record or an earlier row.
TEST_F(VaspenImportTest, DuplicatesOfStoredRecordsAndOfEarlierRowsAreMarked) {
    EntryFields stored = entry("Bank", "Online", "User", "old value");
    store.service.create_entry(stored);

    EntryFields same_but_details = entry(" BANK", "online", "user", "new value");
    same_but_details.notes = QStringLiteral("other notes");
    same_but_details.status = QStringLiteral("Done");
    const ImportPreview preview = store.service.preview_import({
        csv_row(1, same_but_details, "2020-01-01"),   // 0: matches the stored record
        csv_row(2, entry("Bank", "Online", "User")),  // 1: matches too
        csv_row(3, entry("Straße", "B", "k")),        // 2: first of its key
        csv_row(4, entry("STRASSE", "b", "K", "x")),  // 3: same key as row 2
        csv_row(5, entry("Straße", "B", "k2")),       // 4: another key
    });
    EXPECT_EQ(preview.duplicate_indexes, (std::set<std::size_t>{0, 1, 3}));
    EXPECT_EQ(preview.existing_count, 1);
    EXPECT_FALSE(preview.preserve_ids);

    // Skipping indexes 0, 1 and 3 leaves rows 2 and 4, so 2 records are added beside the stored
    // "User".
    EXPECT_EQ(store.service.import_entries(preview, {.skip_duplicates = true}), 2);
    QStringList keys;
    for (const auto& record : store.service.list_entries()) keys << record.key;
    EXPECT_EQ(keys, (QStringList{"User", "k", "k2"}));
}

// IDs 40 and 7 are kept on the first import into an empty store. On the second import, stored
// without skipping, the rows receive new IDs 41 and 42, following the highest stored ID of 40.
TEST_F(VaspenImportTest, FileIdsAreKeptOnlyWhenNothingIsStored) {
    const std::vector<VaspenRecord> rows{csv_row(40, entry("A", "B", "k1")),
                                         csv_row(7, entry("A", "B", "k2"))};
    const ImportPreview into_empty = store.service.preview_import(rows);
    ASSERT_TRUE(into_empty.preserve_ids);
    store.service.import_entries(into_empty, {.skip_duplicates = false});
    std::set<std::int64_t> ids;
    for (const auto& record : store.service.list_entries()) ids.insert(record.record_id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{7, 40}));

    // The same file again: every row a duplicate, new IDs if stored at all.
    const ImportPreview again = store.service.preview_import(rows);
    EXPECT_FALSE(again.preserve_ids);
    EXPECT_EQ(again.duplicate_indexes, (std::set<std::size_t>{0, 1}));
    EXPECT_EQ(store.service.import_entries(again, {.skip_duplicates = true}), 0);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.service.import_entries(again, {.skip_duplicates = false}), 2);
    ids.clear();
    for (const auto& record : store.service.list_entries()) ids.insert(record.record_id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{7, 40, 41, 42}));
}

// The import trusts its preview; a store that changed since then makes the
// database refuse, and then nothing of the file is stored.
TEST_F(VaspenImportTest, AFailingImportStoresNothing) {
    // The preview keeps IDs because the store is empty when it is made; the entry created
    // afterwards takes ID 1, so the row with ID 1 collides, and the row with ID 2 is rolled back
    // with it, leaving the count at 1.
    const ImportPreview preview = store.service.preview_import(
        {csv_row(2, entry("A", "B", "k1")), csv_row(1, entry("A", "B", "k2"))});
    ASSERT_TRUE(preview.preserve_ids);
    store.service.create_entry(entry("Meanwhile", "B", "k"));  // takes ID 1
    EXPECT_THROW(store.service.import_entries(preview, {.skip_duplicates = false}),
                 SqlCipherIntegrityError);
    EXPECT_EQ(store.count(), 1);

    // A hand-made preview with a blank key meets the table's trigger.
    ImportPreview unchecked{
        {csv_row(5, entry("A", "B", "k")), csv_row(6, entry("A", "B", " "))}, {}, 1, false};
    EXPECT_THROW(store.service.import_entries(unchecked, {.skip_duplicates = false}),
                 SqlCipherIntegrityError);
    EXPECT_EQ(store.count(), 1);
}

}  // namespace
}  // namespace vaspen
