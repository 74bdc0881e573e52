// Notes-and-events repository: what each write stores (NULL or text), the
// entry date left to the database or kept from the file, the newest-first
// order, the one-transaction import and the category lists.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "support/notes_events_store.h"

namespace vaspen {
namespace {

using test::csv_note;
using test::note;

// Fixture holding one test store per test, so every test starts from its own table; the delete
// test below shows it starts empty, since removing its single insert leaves a count of zero.
class NotesEventsRepositoryTest : public ::testing::Test {
protected:
    // The storage class and text of one column of one row.
    std::pair<QString, QString> stored(const char* column, std::int64_t id) {
        // The storage class comes back as a lowercase name such as "null", "text" or "integer",
        // which is what the null and one_space members below are compared against.
        return store.stored(QStringLiteral("notes_events"), QStringLiteral("ne_ID"), column, id);
    }
    NoteEventRecord record(std::int64_t id) { return test::listed_record(store.repository, id); }
    // The ids come in exactly the order list_records returns them, so an order check can compare
    // the whole sequence at once.
    std::vector<std::int64_t> listed_ids() {
        std::vector<std::int64_t> ids;
        for (const auto& r : store.repository.list_records()) ids.push_back(r.record_id);
        return ids;
    }

    test::NotesEventsStore store;
    // How a SQL NULL column reads back: the class "null" together with a null QString.
    const std::pair<QString, QString> null{QStringLiteral("null"), QString()};
    // A text column that holds exactly one blank; writes keep it as it is and do not turn it into
    // NULL.
    const std::pair<QString, QString> one_space{QStringLiteral("text"), QStringLiteral(" ")};
};

// The caller never gives an entry date, so the test brackets the database's time between two UTC
// readings, each widened by two seconds to absorb rounding to whole seconds.
TEST_F(NotesEventsRepositoryTest, InsertTakesTheDatabaseClockAndStoresEmptyOptionalsAsNull) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const std::int64_t id = store.repository.insert(note("Work", "Call Bob"));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);

    EXPECT_EQ(stored("ne_subCategory", id), null);
    EXPECT_EQ(stored("ne_deadline", id), null);
    // Status is the exception: an empty status stays as empty text and is not stored as NULL. That
    // is the '' value the status CHECK allows in the failing-import test.
    EXPECT_EQ(stored("ne_status", id), std::make_pair(QStringLiteral("text"), QString()));
    const NoteEventRecord read = record(id);
    // On the read, NULL columns come back as empty strings. The entry date is copied from the read
    // itself because only its range is checked below.
    EXPECT_EQ(read, (NoteEventRecord{id, read.entry_datetime, "Work", "", "Call Bob", "", ""}));
    // UTC, in the database clock's form.
    const QDateTime local =
        QDateTime::fromString(read.entry_datetime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // If the stored text does not match the pattern exactly, the test stops here and prints that
    // text.
    ASSERT_TRUE(local.isValid()) << read.entry_datetime.toStdString();
    // The parsed time is relabelled as UTC, not converted, because the stored text carries no
    // zone.
    const QDateTime entry(local.date(), local.time(), QTimeZone::utc());
    EXPECT_GE(entry, before);
    EXPECT_LE(entry, after);
}

TEST_F(NotesEventsRepositoryTest, OneSpaceIsStoredAsOneSpaceByEveryWrite) {
    const NoteEventValues spaces{.main_category = "Work",
                                 .subcategory = " ",
                                 .event_note = "Call",
                                 .deadline = " ",
                                 .status = ""};
    const std::int64_t inserted = store.repository.insert(spaces);
    // This second row starts with empty optionals, so the update on the next line is the write
    // that puts the spaces in.
    const std::int64_t updated = store.repository.insert(note("Work", "Call"));
    ASSERT_TRUE(store.repository.update(updated, spaces));
    // With preserve_ids the imported row keeps id 50, which lets the loop below check it next to
    // the inserted and updated rows.
    store.repository.import_records({csv_note(50, "2024-01-01", spaces)}, {.preserve_ids = true});
    for (const std::int64_t id : {inserted, updated, std::int64_t{50}}) {
        EXPECT_EQ(stored("ne_subCategory", id), one_space) << id;
        EXPECT_EQ(stored("ne_deadline", id), one_space) << id;
        EXPECT_EQ(stored("ne_status", id), std::make_pair(QStringLiteral("text"), QString())) << id;
    }
}

TEST_F(NotesEventsRepositoryTest, UpdateRewritesTheValuesButNeverTheEntryDate) {
    NoteEventValues values = note("Work", "Call Bob", "2024-05-01", "Complete");
    values.subcategory = QStringLiteral("Meetings");
    const std::int64_t id = store.repository.insert(values);
    // Backdates every row straight in SQL. A later read that still shows this text proves that
    // update left the entry date alone.
    store.database.execute(
        QStringLiteral("UPDATE notes_events SET ne_entryDate = '2001-01-01 00:00:00'"));

    // An update that changes nothing still returns true. The result reports that the row was
    // found, not that a value differed.
    ASSERT_TRUE(store.repository.update(id, values));  // the values it already has
    values.subcategory.clear();
    values.deadline.clear();
    // Clearing the subcategory and the deadline turns them back into NULL columns, as on insert.
    ASSERT_TRUE(store.repository.update(id, values));
    EXPECT_EQ(record(id),
              (NoteEventRecord{id, "2001-01-01 00:00:00", "Work", "", "Call Bob", "", "Complete"}));
    EXPECT_EQ(stored("ne_subCategory", id), null);
    EXPECT_EQ(stored("ne_deadline", id), null);
}

TEST_F(NotesEventsRepositoryTest, UpdateAndDeleteOfAMissingIdChangeNothing) {
    const std::int64_t id = store.repository.insert(note("Work", "Call"));
    // Only one row exists, so id + 1 is missing; both calls report false and must leave the
    // existing row untouched.
    EXPECT_FALSE(store.repository.update(id + 1, note("Other", "Text")));
    EXPECT_FALSE(store.repository.delete_record(id + 1));
    EXPECT_EQ(record(id).main_category, QStringLiteral("Work"));
    EXPECT_TRUE(store.repository.delete_record(id));
    EXPECT_EQ(store.count(), 0);
}

// Newest first by the characters of the stored entry date, ties by the higher id.
TEST_F(NotesEventsRepositoryTest, ListRecordsIsNewestFirstByTheStoredText) {
    // Traced by text, descending. Id 6 starts with the highest year. Id 5 is read as the text
    // "20240502", and its fifth character '0' sorts above '-', so it beats 1 to 3. Id 2 has 'T' in
    // the eleventh place where 1 and 3 have a blank. Id 3 comes before 1 by its higher id. Id 4
    // has the lowest year. Result: 6, 5, 2, 3, 1, 4.
    const char* dates[] = {
        "2024-05-01 10:00:00",   // 1
        "2024-05-01T09:00:00",   // 2: "T" sorts after the blank, so above 1
        "2024-05-01 10:00:00",   // 3: same text as 1, higher id first
        "2023-12-31T23:59:59Z",  // 4
        "20240502",              // 5: all digits, held as an integer, compared by its digits
        "2025-01-01",            // 6
    };
    std::vector<NoteEventRecord> rows;
    // Ids run 1 to 6 in array order, so an id minus one indexes back into rows.
    for (const char* date : dates)
        rows.push_back(csv_note(static_cast<std::int64_t>(rows.size()) + 1, date, note("W", "n")));
    store.repository.import_records(rows, {.preserve_ids = true});

    // The all-digit entry date is stored with the integer storage class, yet the loop below shows
    // the listing still returns the text that was given.
    EXPECT_EQ(stored("ne_entryDate", 5).first, QStringLiteral("integer"));
    EXPECT_EQ(listed_ids(), (std::vector<std::int64_t>{6, 5, 2, 3, 1, 4}));
    for (const auto& read : store.repository.list_records())
        EXPECT_EQ(read.entry_datetime,
                  rows.at(static_cast<std::size_t>(read.record_id - 1)).entry_datetime);
}

TEST_F(NotesEventsRepositoryTest, ImportKeepsEntryDatesDeadlinesAndStatusesAsGiven) {
    // The three rows hold an entry date with a zone offset, an empty entry date, a week-date
    // deadline and digit strings that begin with zeros. All of them must read back unchanged.
    const NoteEventRecord rows[] = {
        {7, "2024-05-01T10:20:30+01:00", "Work", "", "a", "20240501", ""},
        {3, "", "Home", "Garden", "b", "2024-W18-3", "In Progress"},
        {9, "00010101", "Home", "", "c", "00010101", "Cancelled"},  // digits that lose zeros
    };
    store.repository.import_records({std::begin(rows), std::end(rows)}, {.preserve_ids = true});
    // Every field reads back equal to what was imported, including the zero-led digit strings of
    // id 9.
    for (const NoteEventRecord& row : rows) EXPECT_EQ(record(row.record_id), row);
    EXPECT_EQ(stored("ne_deadline", 7).first, QStringLiteral("integer"));
    EXPECT_EQ(stored("ne_subCategory", 7), null);
    // An empty imported entry date stays empty text: import neither stores NULL here nor fills in
    // the database clock.
    EXPECT_EQ(stored("ne_entryDate", 3), std::make_pair(QStringLiteral("text"), QString()));
    EXPECT_EQ(stored("ne_status", 7), std::make_pair(QStringLiteral("text"), QString()));
    // The read in place gives what reading the rows by name gives.
    std::vector<NoteEventRecord> by_row;
    // The same order as the listing, with CAST to TEXT so that integer-stored dates compare by
    // their digits. Each row goes through _record_from_row, and the listing must equal the result.
    for (const Row& row : store.database.fetch_all(QStringLiteral(
             "SELECT * FROM notes_events ORDER BY CAST(ne_entryDate AS TEXT) DESC, ne_ID DESC")))
        by_row.push_back(NotesEventsRepository::_record_from_row(row));
    EXPECT_EQ(store.repository.list_records(), by_row);
    // The sequence goes on after the highest given id.
    EXPECT_EQ(store.repository.insert(note("W", "n")), 10);
}

TEST_F(NotesEventsRepositoryTest, ImportWithoutPreservedIdsNumbersRowsInOrder) {
    const std::int64_t first = store.repository.insert(note("W", "first"));
    // Both given ids would collide (first already exists, and 1 may be it). With preserve_ids
    // false they are ignored, and the rows take the next ids in input order.
    store.repository.import_records(
        {csv_note(first, "2024-01-01", note("W", "a")), csv_note(1, "2024-01-01", note("W", "b"))},
        {.preserve_ids = false});
    EXPECT_EQ(record(first + 1).event_note, QStringLiteral("a"));
    EXPECT_EQ(record(first + 2).event_note, QStringLiteral("b"));
}

TEST_F(NotesEventsRepositoryTest, AFailingImportLeavesTheTableAsItWas) {
    // The base row, id 1, which every failing batch below must leave as the only row.
    store.repository.import_records({csv_note(1, "2024-01-01", note("W", "n"))},
                                    {.preserve_ids = true});
    // Each batch begins with a valid row that has to be rolled back. In the first, row 2 collides
    // with id 1. In the second, a one-blank event note fails the repository's own required check.
    // In the third, the lowercase status fails the CHECK, because the repository does not correct
    // case.
    const struct {
        std::vector<NoteEventRecord> rows;
        const char* message;
    } cases[] = {
        {{csv_note(2, "2024-01-01", note("W", "a")), csv_note(1, "2024-01-01", note("W", "b"))},
         "UNIQUE constraint failed: notes_events.ne_ID"},
        {{csv_note(5, "2024-01-01", note("W", "a")), csv_note(6, "2024-01-01", note("W", " "))},
         "Main Category and Event / Note are required."},
        {{csv_note(5, "2024-01-01", note("W", "a")),
          csv_note(6, "2024-01-01", note("W", "b", "", "complete"))},
         "CHECK constraint failed: ne_status IN ('', 'Not Complete', 'In Progress', 'Complete', "
         "'Cancelled')"},
    };
    for (const auto& c : cases) {
        try {
            store.repository.import_records(c.rows, {.preserve_ids = true});
            ADD_FAILURE() << c.message;
        } catch (const SqlCipherIntegrityError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
        // Only id 1 remains after each case, so the valid first row of the batch was undone as
        // well.
        EXPECT_EQ(listed_ids(), std::vector<std::int64_t>{1}) << c.message;
    }
}

TEST_F(NotesEventsRepositoryTest, CallsThatNeedNoQueryWorkWhileLocked) {
    store.lock();
    // An empty import returns 0 without touching the locked database.
    EXPECT_EQ(store.repository.import_records({}, {.preserve_ids = true}), 0);
    // The parent is only a blank and a no-break space, so it counts as blank, and the list is
    // empty without any query.
    EXPECT_TRUE(
        store.repository.category_values("subcategory", QStringLiteral(" \u00A0")).isEmpty());
    EXPECT_THROW(store.repository.list_records(), DatabaseLockedError);
    EXPECT_THROW(store.repository.insert(note("W", "n")), DatabaseLockedError);
    EXPECT_THROW(store.repository.category_values("status"), DatabaseLockedError);
}

// What COLLATE NOCASE compares: ASCII letters folded, everything else as is.
QString ascii_lower(QString text) {
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return text;
}

TEST_F(NotesEventsRepositoryTest, CategoryValuesAreDistinctNonBlankAndMatchTheParentByAsciiCase) {
    const struct {
        const char *main, *sub, *status;
    } rows[] = {
        {"Work", "Meetings", "Complete"}, {"work", "calls", "In Progress"},
        {"Work", "Meetings", ""},         {" Work", "Hidden", "Not Complete"},
        {"Ärzte", "Praxis", "Cancelled"}, {"Home", "  ", "Complete"},
    };
    for (const auto& r : rows) {
        // The third argument of note is the deadline and the fourth is the status.
        NoteEventValues values = note(r.main, "n", "", r.status);
        values.subcategory = QString::fromUtf8(r.sub);
        store.repository.insert(values);
    }
    // Main categories are distinct by exact text, so "Work", "work" and " Work" with its blank are
    // all listed, and the parent is ignored. The parent "  WORK " is trimmed and folded by ASCII
    // case, so it matches "Work" and "work" but not " Work"; "Meetings" appears once. "ärzte"
    // misses "Ärzte" because 'Ä' is not folded. The blank subcategory under "Home" and the empty
    // status are both dropped.
    const struct {
        const char* category;
        const char* main_category;
        QStringList expected;
    } cases[] = {
        {"main_category", "ignored", {" Work", "Home", "Work", "work", "Ärzte"}},
        {"subcategory", "  WORK ", {"calls", "Meetings"}},
        {"subcategory", "ärzte", {}},
        {"subcategory", "Ärzte", {"Praxis"}},
        {"subcategory", "Home", {}},
        {"status", "", {"Cancelled", "Complete", "In Progress", "Not Complete"}},
    };
    for (const auto& c : cases) {
        const QStringList values = store.repository.category_values(c.category, c.main_category);
        // Neighbours must be in order under ASCII folding, which is the order NOCASE gives.
        for (qsizetype i = 1; i < values.size(); ++i)
            EXPECT_LE(ascii_lower(values[i - 1]), ascii_lower(values[i])) << c.category;
        // After that the lists are compared as sets, because values equal under folding, such as
        // "Work" and "work", have no fixed order between them.
        QStringList sorted = values;
        QStringList expected = c.expected;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.category << " " << c.main_category;
    }
}

TEST_F(NotesEventsRepositoryTest, AnUnknownCategoryIsRefusedBeforeAnyQuery) {
    // The store is locked, so an InvalidValueError rather than DatabaseLockedError shows the name
    // is checked before any query. The names cover the wrong case, the column name, a real column
    // that is not offered, and a name with SQL appended; each is echoed back in the message.
    store.lock();
    for (const char* name :
         {"Status", "ne_status", "deadline", "status; DROP TABLE notes_events"}) {
        try {
            store.repository.category_values(name);
            ADD_FAILURE() << name;
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Unknown Notes and Events category: ") + name);
        }
    }
}

}  // namespace
}  // namespace vaspen
