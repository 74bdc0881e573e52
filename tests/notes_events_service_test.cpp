// Notes-and-events service: the order of the validation rules, the status
// vocabulary and the deadline forms, the lock gate and its order, duplicate
// detection and the category lists.
#include <gtest/gtest.h>

#include "support/notes_events_store.h"
#include "support/service_checks.h"

namespace vaspen {
namespace {

using test::note;

class NotesEventsServiceTest : public ::testing::Test {
protected:
    // The message of the validation's refusal, or "" when it passes.
    static QString refusal(const NoteEventValues& values) {
        try {
            NotesEventsService::_validate_values(values);
            return {};
        } catch (const NoteEventValidationError& error) {
            return error.message();
        }
    }

    test::NotesEventsStore store;
};

// The cases trace the rule order. A blank main category and a blank event note name both fields,
// in field order. A no-break space with a newline counts as blank. A missing value is reported
// before a bad status or an impossible day, and a bad status before the deadline. Status matching
// is case-sensitive.
TEST_F(NotesEventsServiceTest, TheFirstFailingRuleIsReportedBeforeTheLockCheck) {
    const struct {
        NoteEventValues values;
        const char* message;
    } cases[] = {
        {note("  ", ""), "Enter a value for: Main Category, Event / Note."},
        {note("Work", QStringLiteral("\u00A0\n")), "Enter a value for: Event / Note."},
        // Missing values come before the status, the status before the deadline.
        {note("Work", "", "2024-02-30", "Done"), "Enter a value for: Event / Note."},
        {note("Work", "Call", "2024-02-30", "Done"), "Select a valid Status."},
        {note("Work", "Call", "", "complete"), "Select a valid Status."},
        {note("Work", "Call", "2024-02-30", "Complete"), "Deadline must contain a valid date."},
    };
    // The store is locked before any write, so each expected validation message shows that
    // validation runs ahead of the lock gate.
    store.lock();
    for (const auto& c : cases)
        test::expect_writes_refused<NoteEventValidationError>(store.service, c.values, c.message);
}

TEST_F(NotesEventsServiceTest, OnlyTheFiveStatusesPassAndTheyAreStoredTrimmed) {
    // Every entry of NOTES_EVENTS_STATUSES passes validation.
    for (const QStringView status : NOTES_EVENTS_STATUSES)
        EXPECT_EQ(refusal(note("W", "n", "", status.toString())), QString())
            << status.toString().toStdString();
    // Near misses are all refused: wrong case, a synonym, a doubled inner blank, and wrong case on
    // one word only.
    for (const char* status : {"complete", "Done", "In  Progress", "Not complete"})
        EXPECT_EQ(refusal(note("W", "n", "", status)), QStringLiteral("Select a valid Status."))
            << status;

    // Outer blanks are trimmed before the status is checked and stored. The update below shows
    // that a tab and a no-break space are trimmed as well.
    const std::int64_t id = store.service.create_entry(note("W", "n", "", " Complete "));
    EXPECT_EQ(store.service.list_entries().at(0).status, QStringLiteral("Complete"));
    ASSERT_TRUE(store.service.update_entry(id, note("W", "n", "", "\tIn Progress\u00A0")));
    EXPECT_EQ(store.service.list_entries().at(0).status, QStringLiteral("In Progress"));
}

TEST_F(NotesEventsServiceTest, DeadlinesMustBeDatesAndAreStoredAsTyped) {
    const struct {
        const char* deadline;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"2024-02-30", nullptr},
        {"01/05/2024", nullptr},
        {"2024-05-01T10:00", nullptr},
        {"2024-05-01 10:00:00", nullptr},
        {"2024-5-1", nullptr},
        {"2024-W53-1", nullptr},  // 2024 has 52 ISO weeks
        {"   ", ""},
        {"2024-02-29", "2024-02-29"},
        {" 20240501 ", "20240501"},
        {"2024-W18-3", "2024-W18-3"},
        {"2024W18", "2024W18"},
    };
    for (const auto& c : cases) {
        const QString deadline = QString::fromUtf8(c.deadline);
        if (c.stored == nullptr) {
            EXPECT_EQ(refusal(note("W", "n", deadline)),
                      QStringLiteral("Deadline must contain a valid date."))
                << c.deadline;
            continue;
        }
        // Accepted cases pile up in one store, so each row is found by its id and not by position.
        const std::int64_t id = store.service.create_entry(note("W", "n", deadline));
        const auto stored = store.service.list_entries();
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const auto& r) { return r.record_id == id; });
        ASSERT_NE(found, stored.end());
        EXPECT_EQ(found->deadline, QString::fromUtf8(c.stored)) << c.deadline;
    }
}

TEST_F(NotesEventsServiceTest, EntriesAreStoredTrimmedAndKeepTheirEntryDate) {
    // The ideographic space, the outer blanks and the trailing newline are trimmed away, while the
    // double blank inside the note is kept.
    NoteEventValues values = note(QStringLiteral("\u3000Work "), " Call  Bob\n", " 2024-05-01");
    values.subcategory = QStringLiteral("  Meetings ");
    const std::int64_t id = store.service.create_entry(values);
    const NoteEventRecord created = store.service.list_entries().at(0);
    EXPECT_EQ(note_event_values(created), (NoteEventValues{.main_category = "Work",
                                                           .subcategory = "Meetings",
                                                           .event_note = "Call  Bob",
                                                           .deadline = "2024-05-01",
                                                           .status = ""}));
    // Backdates the entry date in SQL. The update must keep that text and reset the optionals it
    // was not given to "".
    store.database.execute(QStringLiteral("UPDATE notes_events SET ne_entryDate = '2001-01-01'"));
    ASSERT_TRUE(store.service.update_entry(id, note("Home", "Other")));
    EXPECT_EQ(store.service.list_entries().at(0),
              (NoteEventRecord{id, "2001-01-01", "Home", "", "Other", "", ""}));
}

TEST_F(NotesEventsServiceTest, EveryRecordOperationNeedsTheUnlockedStore) {
    auto& service = store.service;
    // Each operation must be refused while the store is locked. That includes both category_values
    // calls, which the repository alone would answer without a query (blank parent) or refuse by
    // name.
    const test::NamedOperations operations = {
        {"list_entries", [&] { service.list_entries(); }},
        {"create_entry", [&] { service.create_entry(note("W", "n")); }},
        {"update_entry", [&] { service.update_entry(1, note("W", "n")); }},
        {"delete_entry", [&] { service.delete_entry(1); }},
        {"duplicate_entry_exists", [&] { service.duplicate_entry_exists(note("W", "n")); }},
        // The gate comes before the repository's own answers.
        {"category_values blank parent", [&] { service.category_values("subcategory", " "); }},
        {"category_values unknown name", [&] { service.category_values("Status"); }},
        {"preview_import", [&] { service.preview_import({}); }},
        {"import_entries",
         [&] {
             service.import_entries(NoteEventImportPreview{{}, {}, 0, true},
                                    {.skip_duplicates = false});
         }},
    };
    test::expect_refused_until_unlocked(store, operations);
}

TEST_F(NotesEventsServiceTest, UpdateAndDeleteOfAMissingIdReturnFalse) {
    const std::int64_t id = store.service.create_entry(note("W", "n"));
    EXPECT_FALSE(store.service.update_entry(id + 1, note("W", "other")));
    EXPECT_FALSE(store.service.delete_entry(id + 1));
    EXPECT_EQ(store.service.list_entries().at(0).event_note, QStringLiteral("n"));
    EXPECT_TRUE(store.service.delete_entry(id));
    EXPECT_EQ(store.count(), 0);
}

TEST_F(NotesEventsServiceTest, DuplicatesFoldTheTextsButNotTheDeadline) {
    // Main category, subcategory and event note are compared after trimming and full case folding,
    // so "Straße" matches "STRASSE". The deadline is only trimmed: "20240501" differs from the
    // dashed form, and an empty deadline differs from a set one. The status is not compared, since
    // both "" and "Cancelled" still match the stored "Complete". A blank subcategory differs from
    // "Meetings".
    NoteEventValues stored = note("Work", "Call Bob", "2024-05-01", "Complete");
    stored.subcategory = QStringLiteral("Meetings");
    store.service.create_entry(stored);
    store.service.create_entry(note(QStringLiteral("Straße"), "Tür", "", ""));

    const struct {
        const char *main, *sub, *event, *deadline, *status;
        bool duplicate;
    } cases[] = {
        {"work", "MEETINGS", "call bob ", " 2024-05-01", "", true},
        {"Work", "Meetings", "Call Bob", "2024-05-01", "Cancelled", true},
        {"Work", "Meetings", "Call Bob", "", "Complete", false},
        {"Work", "Meetings", "Call Bob", "20240501", "Complete", false},
        {"Work", "", "Call Bob", "2024-05-01", "Complete", false},
        {"STRASSE", "", "TÜR", "  ", "", true},
    };
    for (const auto& c : cases) {
        const NoteEventValues values{.main_category = c.main,
                                     .subcategory = c.sub,
                                     .event_note = c.event,
                                     .deadline = c.deadline,
                                     .status = c.status};
        EXPECT_EQ(store.service.duplicate_entry_exists(values), c.duplicate)
            << c.main << "/" << c.sub << "/" << c.deadline;
    }
}

TEST_F(NotesEventsServiceTest, CategoryValuesComeFromTheRepository) {
    NoteEventValues values = note("Work", "n", "", "Complete");
    values.subcategory = QStringLiteral("Calls");
    store.service.create_entry(values);
    store.service.create_entry(note("work", "n", "", "Cancelled"));
    // The parent " WORK " matches both the "Work" and "work" rows, but only the first has a
    // subcategory, so one value is returned.
    EXPECT_EQ(store.service.category_values("subcategory", " WORK "), QStringList{"Calls"});
    // Statuses come back in sorted order.
    EXPECT_EQ(store.service.category_values("status"), (QStringList{"Cancelled", "Complete"}));
    try {
        store.service.category_values("Status");
        ADD_FAILURE();
    } catch (const InvalidValueError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown Notes and Events category: Status"));
    }
}

}  // namespace
}  // namespace vaspen
