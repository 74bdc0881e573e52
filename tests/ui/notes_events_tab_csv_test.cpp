// The Notes and Events tab's CSV export and import through the real buttons:
// the boxes and dialogs with their exact texts, the bytes on disk, the
// replace question, the round trip and the tab's table of import failures.
#include <QHeaderView>
#include <QTextEdit>
#include <filesystem>
#include <functional>
#include <string>

#include "common/record_csv.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "ui/notes_events_tab_fixture.h"
#include "ui/record_tab_csv.h"

namespace vaspen::test {
namespace {

namespace fs = std::filesystem;
using Kind = ui::Prompts::MessageKind;
using FileKind = ui::Prompts::FileKind;

// The heading row the export writes after the BOM, ended by CR LF like every row; import cases
// below build their files from it, and a file whose first line is blank instead of this row fails
// the headings check.
const std::string HEADING =
    "ID,Date / Time,Main Category,Sub Category,Event / Note,Deadline,Status\r\n";
// Every export box and save dialog carries this title, and every import box and open dialog
// carries the next one, so a wrong title in any step fails the comparison.
const QString EXPORT_TITLE = QStringLiteral("Export Notes and Events");
const QString IMPORT_TITLE = QStringLiteral("Import Notes and Events");

// Three stored records and their expected CSV rows, shared by every export and import test in this
// file.
class NotesEventsCsvTest : public RecordCsvTest<NotesEventsTabTest> {
protected:
    void SetUp() override {
        // The texts cover a quote with a comma, CR LF and a lone LF, a leading "=" and a character
        // outside the Basic Multilingual Plane, and the deadlines are in extended and basic date
        // form, so the escaping and encoding are checked exactly.
        stored_records = {
            {101, "2023-02-01 09:00:00", "Bank", "Online", "Pay \"rent\", now", "2024-06-01",
             "Not Complete"},
            {102, "2023-02-02 09:00:00", "Home", "", "Line one\r\nLine two\nthree", "", ""},
            {103, "2023-02-03 09:00:00", "Work", "Office", "=SUM(A1) \U0001F600", "20240501",
             "Complete"},
        };
        // With preserve_ids the records keep 101 to 103, the ids that ROWS_NEWEST_FIRST and row_of
        // name.
        store.repository.import_records(stored_records, {.preserve_ids = true});
        tab.refresh_data();
        show_tab();
    }

    // Kept so the round trip can compare an empty store's import with what was stored here,
    // reversed to the listing's newest-first order.
    std::vector<NoteEventRecord> stored_records;
};

// Expected rows, newest first by date (103, 102, 101). A field with a quote, comma or line break
// is quoted, with each inner quote doubled, and its CR LF and LF are kept as they are. Other
// fields are written bare, including the "=" lead and the emoji, which appears as its four UTF-8
// bytes.
const std::string ROWS_NEWEST_FIRST =
    "103,2023-02-03 09:00:00,Work,Office,=SUM(A1) \xF0\x9F\x98\x80,20240501,Complete\r\n"
    "102,2023-02-02 09:00:00,Home,,\"Line one\r\nLine two\nthree\",,\r\n"
    "101,2023-02-01 09:00:00,Bank,Online,\"Pay \"\"rent\"\", now\",2024-06-01,Not Complete\r\n";

TEST_F(NotesEventsCsvTest, ExportAllWritesEveryRecordNewestFirstReadableByItsOwnerOnly) {
    // Neither the list's sort nor its filters play a part.
    click_heading(u"ID");
    type(tab.text_filter, "bank");
    const fs::path chosen = folder / "new folder" / "notes.txt";
    export_with(tab.export_all_button, chosen);

    // Only the warning appears, with No as its default, so Enter on the box does not export.
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, EXPORT_TITLE,
               QStringLiteral("Export 3 records to an unencrypted CSV file?"));
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(0).default_button, QMessageBox::No);
    ASSERT_EQ(prompts.file_requests().size(), 1u);
    // The suggested path is in the home folder, carries "all" and is stamped with the fixed
    // clock's time.
    expect_file_dialog(prompts.file_request_at(0), FileKind::SaveFileName, EXPORT_TITLE,
                       home() / "notes_events_all_2024-05-10_143000.csv");

    const fs::path written = folder / "new folder" / "notes.csv";
    // The sort by ID and the "bank" filter set above would leave one row shown in a changed order,
    // yet all three records are written in the stored order, with the count 3.
    expect_exported(chosen, written, BOM + HEADING + ROWS_NEWEST_FIRST, 3);
}

TEST_F(NotesEventsCsvTest, ExportVisibleWritesTheShownRowsInTheListsOrder) {
    // "complete" is contained in "Complete" and "Not Complete", so 101 and 103 remain shown and
    // 102, whose status is empty, is hidden; the box's count of 2 confirms this.
    click_heading(u"Deadline");
    type(tab.status_filter, "complete");
    const fs::path chosen = folder / "visible.csv";
    export_with(tab.export_visible_button, chosen);

    expect_box(0, Kind::Warning, EXPORT_TITLE,
               QStringLiteral("Export 2 records to an unencrypted CSV file?"));
    EXPECT_EQ(prompts.file_request_at(0).directory,
              text_of(home() / "notes_events_visible_2024-05-10_143000.csv"));
    // The test reads the direction that one click left rather than assuming it. For ascending it
    // expects 101 first, the same order as plain text: "2024-06-01" comes before "20240501"
    // because '-' sorts before '0'.
    const std::string sorted =
        tab.table->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder ? "101,103"
                                                                                  : "103,101";
    std::string ids;
    // Only data rows start with "10"; the heading line starts with the BOM, and its first three
    // characters give the id.
    for (const QString& line : QString::fromStdString(read_bytes(chosen)).split("\r\n"))
        if (line.startsWith("10")) ids += (ids.empty() ? "" : ",") + line.left(3).toStdString();
    EXPECT_EQ(ids, sorted);
    EXPECT_EQ(footer().size(), 1);
}

TEST_F(NotesEventsCsvTest, NothingToExportNoAndCancelLeaveNoFileAndNoMessage) {
    // A second tab over the same service that has not loaded records, so both of its export
    // buttons report that there is nothing to export. The box belongs to that tab.
    NotesEventsTab fresh(store.service, prompts, [] { return CLOCK_NOW; });
    fresh.show();
    for (QPushButton* button : {fresh.export_visible_button, fresh.export_all_button}) {
        prompts.answer(QMessageBox::Ok);
        click(button);
        const auto& box = prompts.last_message();
        EXPECT_EQ(box.kind, Kind::Information);
        EXPECT_EQ(box.parent, &fresh);
        EXPECT_EQ(box.title, QStringLiteral("No Data to Export"));
        EXPECT_EQ(box.text, QStringLiteral("There are no records to export."));
    }

    // No at the warning stops the export before any file dialog opens. Yes with no file answer
    // queued cancels the dialog; both paths leave the folder empty and write no footer message.
    prompts.answer(QMessageBox::No);
    click(tab.export_all_button);
    EXPECT_TRUE(prompts.file_requests().empty());
    prompts.answer(QMessageBox::Yes);
    click(tab.export_all_button);  // the dialog is cancelled
    EXPECT_EQ(prompts.file_requests().size(), 1u);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(footer().isEmpty());
}

TEST_F(NotesEventsCsvTest, ASuffixChangedOntoAnExistingFileAsksBeforeReplacingIt) {
    const fs::path existing = folder / "notes.csv";
    write_bytes(existing, "keep me");

    // "notes.txt" maps onto the existing "notes.csv", so the replace question is asked; No keeps
    // the old bytes.
    export_with(tab.export_all_button, folder / "notes.txt", QMessageBox::No);
    ASSERT_EQ(prompts.messages().size(), 2u);
    expect_box(1, Kind::Question, QStringLiteral("Replace Export File"),
               QStringLiteral("notes.csv already exists. Replace it?"));
    EXPECT_EQ(prompts.message_at(1).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(1).default_button, QMessageBox::No);
    EXPECT_EQ(read_bytes(existing), "keep me");
    EXPECT_TRUE(footer().isEmpty());

    // A name without a suffix also becomes "notes.csv"; Yes replaces the contents.
    export_with(tab.export_all_button, folder / "notes", QMessageBox::Yes);
    EXPECT_EQ(read_bytes(existing), BOM + HEADING + ROWS_NEWEST_FIRST);
    EXPECT_EQ(footer().size(), 1);

    // A ".csv" suffix in other letter case is the name the dialog confirmed.
    write_bytes(folder / "Upper.CSV", "old");
    export_with(tab.export_all_button, folder / "Upper.CSV");
    EXPECT_EQ(read_bytes(folder / "Upper.CSV"), BOM + HEADING + ROWS_NEWEST_FIRST);
    // An upper-case ".CSV" is not asked about. The count works out to 2 + 2 + 1: the warning and
    // the question for each of the first two exports, and only the warning for the third.
    EXPECT_EQ(prompts.messages().size(), 5u);
}

TEST_F(NotesEventsCsvTest, AFailedWriteIsACriticalBoxWithTheOperationsLead) {
    write_bytes(folder / "plain file", "x");
    // A path under a regular file cannot be created. The critical box's reason text is not pinned,
    // only that something follows the lead.
    export_with(tab.export_all_button, folder / "plain file" / "notes.csv", QMessageBox::Ok);

    ASSERT_EQ(prompts.messages().size(), 2u);
    const auto& box = prompts.message_at(1);
    EXPECT_EQ(box.kind, Kind::Critical);
    EXPECT_EQ(box.title, EXPORT_TITLE);
    EXPECT_TRUE(box.text.startsWith("The operation failed:\n\n")) << box.text.toStdString();
    EXPECT_GT(box.text.size(), QStringLiteral("The operation failed:\n\n").size());
    EXPECT_TRUE(footer().isEmpty());
}

// Exporting and then importing into the same store finds all three rows as duplicates. The second
// half of the test shows that the same file restores the records whole in another store.
TEST_F(NotesEventsCsvTest, AnExportReadsBackAsDuplicatesHereAndAsTheSameRecordsElsewhere) {
    const fs::path file = folder / "all.csv";
    export_with(tab.export_all_button, file);
    // An unsaved edit on a selected record checks that the import's reload keeps both.
    click_row(row_of(101));
    tab.event_note_edit->setPlainText("unsaved edit");

    import_with(tab.import_button, file, "Import and Skip Duplicates");

    expect_file_dialog(prompts.last_file_request(), FileKind::OpenFileName, IMPORT_TITLE, home());
    ASSERT_EQ(prompts.custom_boxes().size(), 1u);
    const ui::CustomBox& box = prompts.custom_box_at(0).box;
    EXPECT_EQ(prompts.custom_box_at(0).parent, &tab);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, IMPORT_TITLE);
    EXPECT_EQ(box.text, QStringLiteral("Import 3 records?"));
    EXPECT_EQ(box.informative_text,
              QStringLiteral("Existing records: 3\nDuplicates: 3\n\n"
                             "This CSV is unencrypted and should be stored securely."));
    expect_import_choices(box);
    EXPECT_EQ(store.count(), 3);
    expect_box(1, Kind::Information, QStringLiteral("Import Complete"),
               QStringLiteral("Imported records: 0\nSkipped duplicates: 3"));
    EXPECT_EQ(last_footer(), QStringLiteral("Imported 0 notes and events; skipped 3."));
    // The reload keeps the form and the remembered record.
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("unsaved edit"));
    EXPECT_EQ(selected(), 101);

    // Into an empty store the file's records come back whole, ids included.
    NotesEventsStore other;
    NotesEventsTab other_tab(other.service, prompts, [] { return CLOCK_NOW; });
    other_tab.show();
    import_with(other_tab.import_button, file, "Import Data");
    const ui::CustomBox& clean = prompts.custom_box_at(1).box;
    EXPECT_EQ(clean.informative_text,
              QStringLiteral("Existing records: 0\nDuplicates: 0\n\n"
                             "This CSV is unencrypted and should be stored securely."));
    // The box has no duplicate choice: the button at 0 is taken with Escape and Import Data at 1
    // is the default.
    ASSERT_EQ(clean.buttons.size(), 2u);
    EXPECT_EQ(clean.buttons[1],
              ui::BoxButton::custom(QStringLiteral("Import Data"), QMessageBox::AcceptRole));
    EXPECT_EQ(clean.default_button, 1);
    EXPECT_EQ(clean.escape_button, 0);
    std::vector<NoteEventRecord> expected = stored_records;
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(other.service.list_entries(), expected);
    EXPECT_EQ(other_tab.table->rowCount(), 3);
}

TEST_F(NotesEventsCsvTest, AnImportWithoutDuplicatesOffersOneButtonAndCancelStoresNothing) {
    const fs::path file = folder / "new.csv";
    // Row 7 uses a "T" separator, a blank line follows it, and row 8 has a padded date and a week
    // deadline. The import reports 2 records, so the blank line is not counted.
    write_bytes(file, BOM + HEADING + "7,2023-03-01T10:00:00,Garden,,Plant roses,,\r\n\r\n" +
                          "8, 2023-03-02 ,Garden,Beds,Water,2024-W20,In Progress\r\n");
    tab.refresh_data(std::nullopt, true);  // rows hidden until a filter is set

    prompts.answer_file(text_of(file));
    // Escape at the import box stores nothing and shows no other box.
    prompts.answer_custom_escape();
    click(tab.import_button);
    EXPECT_EQ(store.count(), 3);
    EXPECT_TRUE(prompts.messages().empty());

    import_with(tab.import_button, file, "Import Data");

    // Index 1, because the escaped attempt above recorded box 0.
    EXPECT_EQ(prompts.custom_box_at(1).box.text, QStringLiteral("Import 2 records?"));
    EXPECT_EQ(store.count(), 5);
    EXPECT_EQ(footer(), QStringList{"Imported 2 notes and events; skipped 0."});
    expect_box(0, Kind::Information, QStringLiteral("Import Complete"),
               QStringLiteral("Imported records: 2\nSkipped duplicates: 0"));
    EXPECT_EQ(shown(u"ID").size(), 5);
    const NoteEventRecord water = store.service.list_entries().at(0);
    // The store already held records, so the imported row gets a new id rather than 8. The stored
    // date is the padded one, trimmed, and the week deadline is kept as text.
    EXPECT_NE(water.record_id, 8);  // the store was not empty: new ids
    EXPECT_EQ(water.entry_datetime, QStringLiteral("2023-03-02"));
    EXPECT_EQ(water.deadline, QStringLiteral("2024-W20"));
}

TEST_F(NotesEventsCsvTest, EachImportFailureHasItsBoxAndStoresNothing) {
    const std::string good_row = "1,2023-01-01 10:00:00,M,,n,,\r\n";
    // One case per way an import can fail. Each must add exactly one box, store nothing, show no
    // import question and write no footer message.
    const struct {
        const char* name;
        std::string bytes;  // "": the file is not made
        Kind kind;
        QString title;
        QString text;  // after "The operation failed:\n\n" for critical boxes
        // Runs before the click. The locked and no-session cases use it to change the store's
        // state, and that state lasts into later cases.
        std::function<void()> before = [] {};
    } cases[] = {
        {"missing", "", Kind::Critical, IMPORT_TITLE, "The CSV file does not exist: {path}"},
        {"empty", BOM, Kind::Critical, IMPORT_TITLE, "The CSV file is empty."},
        {"headings", "\r\n" + HEADING, Kind::Critical, IMPORT_TITLE,
         "The CSV headings do not match a Notes and Events export."},
        {"field count", HEADING + "\r\n1,2023-01-01,M,,n,\r\n", Kind::Critical, IMPORT_TITLE,
         "CSV row 3 has an unexpected field count."},
        {"id", HEADING + "7.5,2023-01-01,M,,n,,\r\n", Kind::Critical, IMPORT_TITLE,
         "CSV row 2: ID must be an integer."},
        {"quoting", HEADING + "1,\"2023\"x,M,,n,,\r\n", Kind::Critical, IMPORT_TITLE, {}},
        {"utf-8", HEADING + "1,2023-01-01,M,,\xFF,,\r\n", Kind::Critical, IMPORT_TITLE,
         "The CSV file is not valid UTF-8 text."},
        {"zero id", HEADING + "0,2023-01-01 10:00:00,M,,n,,\r\n", Kind::Warning, IMPORT_TITLE,
         "CSV row 2: ID must be a positive integer."},
        {"status", HEADING + "1,2023-01-01 10:00:00,M,,n,,Done\r\n", Kind::Warning, IMPORT_TITLE,
         "CSV row 2: Select a valid Status."},
        {"headings only", BOM + HEADING + "\r\n,,,,,,\r\n", Kind::Information,
         QStringLiteral("No Data to Import"), "The CSV has no data rows."},
        {"locked", HEADING + good_row, Kind::Warning, IMPORT_TITLE,
         "Unlock the encryption password before accessing data.", [&] { store.lock(); }},
        {"no session", HEADING + good_row, Kind::Critical, IMPORT_TITLE,
         "The encrypted database session is not available.",
         [&] { DatabaseTestAccess::hold_password_only(store.database, FIXTURE_PASSWORD); }},
    };
    for (const auto& c : cases) {
        const fs::path file = folder / (std::string(c.name) + ".csv");
        // An empty string means the file is not written, which is how the "missing" case gets its
        // missing file.
        if (!c.bytes.empty()) write_bytes(file, c.bytes);
        c.before();
        prompts.answer_file(text_of(file));
        prompts.answer(QMessageBox::Ok);
        // Counting before the click lets each case check exactly one new box, whatever earlier
        // cases added.
        const std::size_t before = prompts.messages().size();

        click(tab.import_button);

        ASSERT_EQ(prompts.messages().size(), before + 1) << c.name;
        const auto& box = prompts.last_message();
        EXPECT_EQ(box.kind, c.kind) << c.name;
        EXPECT_EQ(box.title, c.title) << c.name;
        // "{path}" is replaced by the file's own path. Critical boxes get the common lead before
        // their text; when the text is empty, as in the quoting case, only the lead is checked.
        const QString text = QString(c.text).replace("{path}", text_of(file));
        if (c.kind != Kind::Critical)
            EXPECT_EQ(box.text, text) << c.name;
        else if (!text.isEmpty())
            EXPECT_EQ(box.text, "The operation failed:\n\n" + text) << c.name;
        else
            EXPECT_TRUE(box.text.startsWith("The operation failed:\n\n")) << c.name;
    }
    EXPECT_TRUE(prompts.custom_boxes().empty());
    EXPECT_TRUE(footer().isEmpty());
    // The store is given its session again, so the count can confirm that the three records
    // remain.
    DatabaseTestAccess::release(store.database);
    DatabaseTestAccess::hold_session(store.database);
    EXPECT_EQ(store.count(), 3);
}

TEST_F(NotesEventsCsvTest, AFileOverTheSizeLimitIsRefusedBeforeItIsRead) {
    const fs::path file = folder / "large.csv";
    write_bytes(file, HEADING);
    // The file is grown sparsely to one byte over the limit, so no large write is needed. The
    // heading is valid, yet the size alone is refused.
    fs::resize_file(file, csv::MAX_IMPORT_FILE_BYTES + 1);  // sparse
    prompts.answer_file(text_of(file));
    prompts.answer(QMessageBox::Ok);

    click(tab.import_button);

    expect_box(0, Kind::Critical, IMPORT_TITLE,
               QStringLiteral("The operation failed:\n\nThe CSV exceeds the 50 MB import limit."));
}

}  // namespace
}  // namespace vaspen::test
