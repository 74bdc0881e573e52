// Notes-and-events CSV import: the row checks and their order, the required
// entry date, the trimmed preview, duplicate marking, the choice of IDs and
// the one transaction.
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/notes_events_store.h"

namespace vaspen {
namespace {

using test::csv_note;
using test::note;

const char* const DATE = "2024-05-01 10:00:00";

// Each test gets a fresh fixture and so a fresh store, which is why every test can assume an empty
// store at its start.
class NotesEventsImportTest : public ::testing::Test {
protected:
    // The message of the preview's refusal, or "" when it passes.
    QString refusal(const std::vector<NoteEventRecord>& rows) {
        // Only NoteEventValidationError is caught, so any other exception, such as
        // SecurityLockedError, escapes and fails the test instead of turning into a message.
        try {
            store.service.preview_import(rows);
            return {};
        } catch (const NoteEventValidationError& error) {
            return error.message();
        }
    }
    // A set is used so the comparison ignores the order in which list_entries returns the records.
    std::set<std::int64_t> stored_ids() {
        std::set<std::int64_t> ids;
        for (const auto& record : store.service.list_entries()) ids.insert(record.record_id);
        return ids;
    }

    test::NotesEventsStore store;
};

TEST_F(NotesEventsImportTest, AnEmptyFileGivesAnEmptyPreview) {
    const NoteEventImportPreview preview = store.service.preview_import({});
    // The fields are the trimmed records, the duplicate row indexes, the count of stored entries
    // and whether file IDs are kept; an empty store gives a count of 0 and keeps IDs.
    EXPECT_EQ(preview, (NoteEventImportPreview{{}, {}, 0, true}));
    EXPECT_EQ(store.service.import_entries(preview, {.skip_duplicates = false}), 0);

    store.service.create_entry(note("W", "n"));
    // With one stored entry the count becomes 1 and IDs are no longer kept, even though the file
    // has no rows.
    EXPECT_EQ(store.service.preview_import({}), (NoteEventImportPreview{{}, {}, 1, false}));
}

TEST_F(NotesEventsImportTest, TheLockCheckComesBeforeAnyRow) {
    store.lock();
    // Both rows are invalid (ID 0, empty values), so only a lock check made before any row
    // explains a SecurityLockedError rather than a validation error.
    EXPECT_THROW(store.service.preview_import(
                     {csv_note(0, "", note("", "")), csv_note(0, "", note("", ""))}),
                 SecurityLockedError);
}

TEST_F(NotesEventsImportTest, TheFirstFailingRowIsReportedWithItsFirstFault) {
    const NoteEventValues ok = note("W", "n");
    // The first record is numbered CSV row 2 and each later record one more, so the row number in
    // a message is the record index plus 2.
    const struct {
        std::vector<NoteEventRecord> rows;
        const char* message;
    } cases[] = {
        {{csv_note(0, DATE, ok)}, "CSV row 2: ID must be a positive integer."},
        {{csv_note(5, DATE, ok), csv_note(9, DATE, ok), csv_note(5, "", note("", ""))},
         "CSV row 4: ID 5 is repeated."},
        // The one sentence for a refused entry date, empty or not.
        {{csv_note(1, DATE, ok), csv_note(2, "", ok)},
         "CSV row 3: Date / Time must contain a valid date and time."},
        {{csv_note(1, " \t", ok)}, "CSV row 2: Date / Time must contain a valid date and time."},
        {{csv_note(1, "01/05/2024", ok)},
         "CSV row 2: Date / Time must contain a valid date and time."},
        // The entry values are checked before the entry date.
        {{csv_note(1, "nope", note("W", ""))}, "CSV row 2: Enter a value for: Event / Note."},
        {{csv_note(1, "nope", note("W", "n", "", "Done"))}, "CSV row 2: Select a valid Status."},
        {{csv_note(1, DATE, note("W", "n", "", "complete"))}, "CSV row 2: Select a valid Status."},
        {{csv_note(1, "nope", note("W", "n", "2024-02-30"))},
         "CSV row 2: Deadline must contain a valid date."},
    };
    // The second case's third row has both a repeated ID and empty values, yet the repeated ID is
    // reported, so ID checks come before value checks.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.rows), QString::fromUtf8(c.message));
    // A refused preview writes nothing to the store.
    EXPECT_EQ(store.count(), 0);
}

// Unlike the creation and update times of keys and values, an entry date is
// never optional: every accepted form is stored exactly as trimmed.
TEST_F(NotesEventsImportTest, EntryDatesInEveryAcceptedFormAreKeptAsTrimmed) {
    // Several of these strings carry surrounding whitespace, to show that trimming happens before
    // the date is parsed and before it is stored.
    const char* dates[] = {
        "2024-05-01 10:00:00", "2024-05-01", "2024-05-01T10:00:00+01:00",
        " 20240501T1000Z\t",   "20240501",   "2024-W18-3T10",
    };
    std::vector<NoteEventRecord> rows;
    // IDs run from 1 to 6, and each note holds its row's raw date, so after import the note's
    // trimmed text is the date that is expected to be stored.
    for (const char* date : dates)
        rows.push_back(csv_note(static_cast<std::int64_t>(rows.size()) + 1, date, note("W", date)));
    const NoteEventImportPreview preview = store.service.preview_import(rows);
    ASSERT_EQ(store.service.import_entries(preview, {.skip_duplicates = false}),
              static_cast<std::int64_t>(rows.size()));
    // For " 20240501T1000Z\t" this expects the stored entry date to be "20240501T1000Z", not a
    // reformatted date.
    for (const auto& record : store.service.list_entries())
        EXPECT_EQ(record.entry_datetime, text::trim(record.event_note));
}

TEST_F(NotesEventsImportTest, ThePreviewHoldsTrimmedRowsAndTheImportStoresThemAsTheyAre) {
    // The padding includes an ideographic space, a no-break space, tabs and newlines, so trimming
    // removes more than ASCII spaces.
    const NoteEventImportPreview preview =
        store.service.preview_import({csv_note(3, "\u3000 2024-05-01T10:20:30.5+01:00 ",
                                               {.main_category = " Work\u00A0",
                                                .subcategory = "\tMeetings ",
                                                .event_note = "\n Call\nBob \n",
                                                .deadline = " 20240501 ",
                                                .status = " Not Complete "})});
    // The inner newline of "Call\nBob" stays, since only the ends are trimmed, and ID 3 is kept
    // because the store is empty.
    const NoteEventRecord expected{.record_id = 3,
                                   .entry_datetime = "2024-05-01T10:20:30.5+01:00",
                                   .main_category = "Work",
                                   .subcategory = "Meetings",
                                   .event_note = "Call\nBob",
                                   .deadline = "20240501",
                                   .status = "Not Complete"};
    ASSERT_EQ(preview.records, std::vector<NoteEventRecord>{expected});
    EXPECT_EQ(store.service.import_entries(preview, {.skip_duplicates = false}), 1);
    // The stored record equals the preview record field for field, so the import adds no
    // reformatting of its own.
    EXPECT_EQ(store.service.list_entries(), std::vector<NoteEventRecord>{expected});
}

TEST_F(NotesEventsImportTest, DuplicatesOfStoredRecordsAndOfEarlierRowsAreMarked) {
    store.service.create_entry(note("Work", "Call Bob", "2024-05-01", "Complete"));
    const NoteEventImportPreview preview = store.service.preview_import({
        csv_note(1, "2020-01-01", note(" WORK", "call bob", "2024-05-01")),  // 0: the stored one
        csv_note(2, DATE, note("Home", "Garden", "2024-05-01", "")),         // 1: first of its key
        csv_note(3, "2021-01-01", note("home", "GARDEN", "2024-05-01", "Cancelled")),  // 2: as 1
        csv_note(4, DATE, note("Home", "Garden", "20240501")),  // 3: another deadline form
        csv_note(5, DATE, note("Home", "Garden")),              // 4: no deadline
    });
    // Rows 0 and 2 match an earlier key despite differences in case, padding, status and entry
    // date; rows 3 and 4 differ only in the deadline text, so the deadline is compared as written.
    EXPECT_EQ(preview.duplicate_indexes, (std::set<std::size_t>{0, 2}));
    EXPECT_EQ(preview.existing_count, 1);
    // One entry is already stored, so the file's IDs cannot be kept.
    EXPECT_FALSE(preview.preserve_ids);

    // Skipping the 2 marked rows of 5 stores 3, giving 1 + 3 = 4 entries.
    EXPECT_EQ(store.service.import_entries(preview, {.skip_duplicates = true}), 3);
    EXPECT_EQ(store.count(), 4);
}

TEST_F(NotesEventsImportTest, FileIdsAreKeptOnlyWhenNothingIsStored) {
    // The IDs come out of order, 40 before 7, to show that kept IDs are taken as given rather than
    // renumbered.
    const std::vector<NoteEventRecord> rows{csv_note(40, DATE, note("W", "a")),
                                            csv_note(7, DATE, note("W", "b"))};
    const NoteEventImportPreview into_empty = store.service.preview_import(rows);
    ASSERT_TRUE(into_empty.preserve_ids);
    store.service.import_entries(into_empty, {.skip_duplicates = false});
    EXPECT_EQ(stored_ids(), (std::set<std::int64_t>{7, 40}));

    // The same file again: every row a duplicate, new IDs if stored at all.
    const NoteEventImportPreview again = store.service.preview_import(rows);
    EXPECT_FALSE(again.preserve_ids);
    EXPECT_EQ(again.duplicate_indexes, (std::set<std::size_t>{0, 1}));
    // With every row marked as a duplicate, skipping them stores nothing.
    EXPECT_EQ(store.service.import_entries(again, {.skip_duplicates = true}), 0);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.service.import_entries(again, {.skip_duplicates = false}), 2);
    // Without skipping, both duplicates are stored with new IDs 41 and 42, just above the highest
    // stored ID, 40.
    EXPECT_EQ(stored_ids(), (std::set<std::int64_t>{7, 40, 41, 42}));
}

// The import trusts its preview; a store that changed since then makes the
// database refuse, and then no row of the file is stored.
TEST_F(NotesEventsImportTest, AUniquenessFailureStoresNoRowOfTheFile) {
    const NoteEventImportPreview preview = store.service.preview_import(
        {csv_note(2, DATE, note("W", "a")), csv_note(3, DATE, note("W", "b")),
         csv_note(1, DATE, note("W", "c"))});
    ASSERT_TRUE(preview.preserve_ids);
    // The first entry in an empty store gets ID 1, the same ID as the file's last row, which the
    // preview still means to keep.
    const std::int64_t meanwhile = store.service.create_entry(note("Meanwhile", "n"));  // ID 1
    ASSERT_EQ(meanwhile, 1);
    EXPECT_THROW(store.service.import_entries(preview, {.skip_duplicates = false}),
                 SqlCipherIntegrityError);
    // Only the entry with ID 1 remains, so the rows with IDs 2 and 3 did not survive the failed
    // import either.
    EXPECT_EQ(stored_ids(), std::set<std::int64_t>{1});
}

}  // namespace
}  // namespace vaspen
