// The Keys and Values tab's CSV export and import through the real buttons:
// the boxes and dialogs with their exact texts, the bytes on disk, the round
// trip into an empty store, and the failures of reading, checking and storing.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTextEdit>
#include <filesystem>
#include <functional>
#include <string>

#include "common/record_csv.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "ui/data_tab_fixture.h"
#include "ui/record_tab_csv.h"

namespace vaspen::test {
namespace {

namespace fs = std::filesystem;
using Kind = ui::Prompts::MessageKind;
using FileKind = ui::Prompts::FileKind;

// The eleven column headings ending in CRLF; every expected export is BOM, then this line, then
// the rows.
const std::string HEADING =
    "ID,Entity,Main Category,Sub Category,Sub Category 2,Key,Value,Notes,Created,Updated,"
    "Status\r\n";
const QString IMPORT_TITLE = QStringLiteral("Import Data");
const QString IMPORT_FAILED = QStringLiteral("Data Import Failed");
// Lead of each critical box for a file refused before anything is stored; the reason follows the
// blank line.
const QString NOT_IMPORTED =
    QStringLiteral("The CSV file was not imported. No database changes were made.\n\n");
// Lead of each critical box when storing fails after the confirmation; the reason follows the
// blank line.
const QString ROLLED_BACK =
    QStringLiteral("The import was rolled back and no records were added.\n\n");
// %1 takes the number of records to export: 4 for Export All over the four stored records, 2 for
// the visible Bank rows.
const QString CONFIRM_TEXT = QStringLiteral(
    "Export %1 records to an unencrypted CSV file?\n\nThe exported data will be "
    "readable, including values that are masked in the grid. Store the CSV file "
    "securely.");

// The stored records as written, in the service's order.
const std::string ROW_12 =
    "12,Bank,Online,,,Phone,\"+1 555 0100, ext. 7\",,2023-01-03 00:00:00,,\r\n";
// Fields holding a comma, quote or line break are quoted, with inner quotes doubled; the
// formula-like value is written as stored, with no prefix.
const std::string ROW_11 =
    "11,Bank,Online,Web,,Password,=SUM(A1:A2),\"first line\r\nsecond, \"\"quoted\"\"\","
    "2023-01-02 03:04:05,2023-06-07 08:09:10,Review\r\n";
// A bare LF or CR inside a value forces quoting too; the leading minus stays as is, and empty
// Created and Updated give empty fields.
const std::string ROW_13 = "13,Home,Alarm,Panel,Hall,Code,\"-4\nnext\rline\",,,,Active\r\n";
// The escaped bytes are the UTF-8 form of the character outside the BMP that SetUp stores; the
// Created text keeps its T separator unchanged.
const std::string ROW_14 =
    "14,Straße,Ämter,,,Handle,@vaspen \xF0\x9F\x98\x80,Ünïcode \xF0\x9F\x98\x80,"
    "2023-01-04T10:00:00,,Check\r\n";
// Record 12 precedes 11, so the expected export order is not ascending ID.
const std::string ALL_ROWS = ROW_12 + ROW_11 + ROW_13 + ROW_14;

// Builds the record that import_records takes from an ID, the fields and optional timestamps.
VaspenRecord record(std::int64_t id, const EntryFields& fields, const QString& created = {},
                    const QString& updated = {}) {
    return vaspen_record(id, fields, created, updated);
}

// Four records with the fixed IDs 11 to 14 are stored before each test and shown in the tab.
class DataTabCsvTest : public RecordCsvTest<DataTabTest> {
protected:
    // preserve_ids keeps 11 to 14, which the expected rows and the duplicate counts rely on.
    void SetUp() override {
        // Values a spreadsheet would take for formulas, quotes, commas, line
        // breaks of every kind and characters outside the BMP; two are masked.
        store.repository.import_records(
            {record(11,
                    {"Bank", "Online", "Web", "", "Password", "=SUM(A1:A2)",
                     "first line\r\nsecond, \"quoted\"", "Review"},
                    "2023-01-02 03:04:05", "2023-06-07 08:09:10"),
             record(12, {"Bank", "Online", "", "", "Phone", "+1 555 0100, ext. 7", "", ""},
                    "2023-01-03 00:00:00"),
             record(13, {"Home", "Alarm", "Panel", "Hall", "Code", "-4\nnext\rline", "", "Active"}),
             record(14,
                    {QStringLiteral("Straße"), QStringLiteral("Ämter"), "", "", "Handle",
                     QStringLiteral("@vaspen \U0001F600"), QStringLiteral("Ünïcode \U0001F600"),
                     "Check"},
                    "2023-01-04T10:00:00")},
            {.preserve_ids = true});
        // The tab loads only on refresh; without it the grid and Export All would see no records,
        // as the fresh tab below shows.
        tab.refresh_data();
        show_tab();
    }

    // Clicking a heading toggles its order, so when the first click leaves it descending, a second
    // click makes it ascending.
    void sort_ascending_by(const QString& heading) {
        click_heading(heading);
        if (tab.data_table->horizontalHeader()->sortIndicatorOrder() != Qt::AscendingOrder)
            click_heading(heading);
    }
};

// Export All ignores the sort and the search: all four rows come out in load order, the missing
// folder is made and the .txt suffix becomes .csv.
TEST_F(DataTabCsvTest, ExportAllWritesEveryLoadedRecordInLoadOrderForItsOwnerOnly) {
    // Neither the grid's sort nor its filters play a part.
    sort_ascending_by("Key");
    type(tab.text_search, "online");
    const fs::path chosen = folder / "new folder" / "keys.txt";
    export_with(tab.export_all_button, chosen);

    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, QStringLiteral("Export All Data"), CONFIRM_TEXT.arg(4));
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(0).default_button, QMessageBox::No);
    EXPECT_EQ(clock_reads, std::vector<std::size_t>{1});  // the time of the Yes
    ASSERT_EQ(prompts.file_requests().size(), 1u);
    // The suggested file sits in the home folder and carries the clock's time as a date and
    // HHMMSS.
    expect_file_dialog(prompts.file_request_at(0), FileKind::SaveFileName,
                       QStringLiteral("Export All Data"),
                       home() / "vaspen_full_export_2024-05-10_143000.csv");

    const fs::path written = folder / "new folder" / "keys.csv";
    // The chosen .txt path is not what gets written; the file lands at the .csv path with the BOM,
    // the heading and all four rows.
    expect_exported(chosen, written, BOM + HEADING + ALL_ROWS, 4);
}

TEST_F(DataTabCsvTest, ExportVisibleWritesTheShownRowsInTheGridsOrderWithMaskedValuesInClear) {
    sort_ascending_by("Key");  // "Password" before "Phone": not the load order
    // The bank filter leaves records 11 and 12, so the box asks about 2 and only those rows are
    // written, ROW_11 with its value in clear.
    type(tab.main_category_search, "bank");
    const fs::path chosen = folder / "visible.csv";
    export_with(tab.export_visible_button, chosen);

    expect_box(0, Kind::Warning, QStringLiteral("Export Visible Data"), CONFIRM_TEXT.arg(2));
    const auto& dialog = prompts.file_request_at(0);
    EXPECT_EQ(dialog.caption, QStringLiteral("Export Visible Data"));
    EXPECT_EQ(dialog.directory, text_of(home() / "vaspen_visible_export_2024-05-10_143000.csv"));
    EXPECT_EQ(read_bytes(chosen), BOM + HEADING + ROW_11 + ROW_12);
    // The footer names the written path in native form.
    EXPECT_EQ(footer(), QStringList{QStringLiteral("Exported 2 rows to %1.").arg(native(chosen))});
}

// Covers the refusals that write no file: nothing loaded, No on the confirmation, a cancelled
// dialog, and No on replacing.
TEST_F(DataTabCsvTest, NothingToExportAndEveryAnswerButYesWriteNothing) {
    // This tab shares the store of four records but was never refreshed, so it has no loaded rows
    // and both exports report nothing.
    DataTab fresh(store.service, prompts, [] { return CLOCK_NOW; });
    fresh.show();
    const struct {
        QPushButton* button;
        QString text;
    } empty_cases[] = {
        {fresh.export_visible_button, "There are no visible data rows to export."},
        {fresh.export_all_button, "There are no database records to export."},
    };
    for (const auto& c : empty_cases) {
        // Queues the answer for the information box that the click shows.
        prompts.answer(QMessageBox::Ok);
        click(c.button);
        const auto& box = prompts.last_message();
        EXPECT_EQ(box.kind, Kind::Information);
        EXPECT_EQ(box.parent, &fresh);
        EXPECT_EQ(box.title, QStringLiteral("No Data to Export"));
        EXPECT_EQ(box.text, c.text);
    }
    EXPECT_TRUE(prompts.file_requests().empty());

    // No on the confirmation stops before the file dialog and before the clock is read.
    prompts.answer(QMessageBox::No);
    click(tab.export_all_button);
    EXPECT_TRUE(prompts.file_requests().empty());
    EXPECT_TRUE(clock_reads.empty());
    prompts.answer(QMessageBox::Yes);
    click(tab.export_all_button);  // the dialog is cancelled
    EXPECT_EQ(prompts.file_requests().size(), 1u);

    // A suffix changed onto an existing file asks first; No keeps that file.
    const fs::path existing = folder / "keys.csv";
    write_bytes(existing, "keep me");
    // Choosing keys.txt turns into keys.csv, which exists, so the replace question comes up and is
    // answered No.
    export_with(tab.export_all_button, folder / "keys.txt", QMessageBox::No);
    const auto& replace = prompts.last_message();
    EXPECT_EQ(replace.kind, Kind::Question);
    EXPECT_EQ(replace.title, QStringLiteral("Replace Export File"));
    EXPECT_EQ(replace.text, QStringLiteral("keys.csv already exists. Replace it?"));
    EXPECT_EQ(replace.named(), QStringList{QStringLiteral("keys.csv")});
    EXPECT_EQ(replace.default_button, QMessageBox::No);
    EXPECT_EQ(read_bytes(existing), "keep me");
    // The folder still holds only keys.csv: nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(footer().isEmpty());
}

TEST_F(DataTabCsvTest, AFailedWriteShowsTheExportFailureBoxAndNoMessage) {
    // A regular file used as a folder makes the write fail; only the lead is compared, since the
    // reason text comes from the failure.
    write_bytes(folder / "plain file", "x");
    export_with(tab.export_all_button, folder / "plain file" / "keys.csv", QMessageBox::Ok);

    // Two boxes: the export confirmation, then the failure box.
    ASSERT_EQ(prompts.messages().size(), 2u);
    const auto& box = prompts.message_at(1);
    EXPECT_EQ(box.kind, Kind::Critical);
    EXPECT_EQ(box.parent, &tab);
    EXPECT_EQ(box.title, QStringLiteral("Data Export Failed"));
    const QString lead = QStringLiteral("The CSV file could not be saved:\n\n");
    EXPECT_TRUE(box.text.startsWith(lead)) << box.text.toStdString();
    EXPECT_GT(box.text.size(), lead.size());
    EXPECT_TRUE(footer().isEmpty());
}

// Reimports the test's own export: skipping finds all four as duplicates, keeping adds them under
// new IDs.
TEST_F(DataTabCsvTest, ReimportingAnExportSkipsOrKeepsItsDuplicatesAndClearsTheForm) {
    const fs::path file = folder / "all.csv";
    export_with(tab.export_all_button, file);
    tab.refresh_data(std::nullopt, true);  // rows hidden until a filter is set
    // Unsaved form input and a hidden grid, both of which the import must reset.
    type(tab.main_category_combo, "Draft");
    QTest::keyClicks(tab.value_edit, "unsaved");
    const std::size_t boxes_before = prompts.messages().size();

    import_with(tab.import_data_button, file, "Import and Skip Duplicates");

    expect_file_dialog(prompts.last_file_request(), FileKind::OpenFileName, IMPORT_TITLE, home());
    ASSERT_EQ(prompts.custom_boxes().size(), 1u);
    EXPECT_EQ(prompts.custom_box_at(0).parent, &tab);
    const ui::CustomBox& box = prompts.custom_box_at(0).box;
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, IMPORT_TITLE);
    EXPECT_EQ(box.text, QStringLiteral("Import 4 records from this CSV file?"));
    EXPECT_EQ(box.informative_text,
              QStringLiteral("Existing database records: 4\nDuplicates detected: 4\n\n"
                             "New record IDs will be assigned because the database already "
                             "contains records.\n\n"
                             "The CSV file is unencrypted and should be stored securely."));
    expect_import_choices(box);
    // All four rows were skipped, so the store still holds 4.
    EXPECT_EQ(store.count(), 4);
    ASSERT_EQ(prompts.messages().size(), boxes_before + 1);
    expect_box(boxes_before, Kind::Information, QStringLiteral("Data Import Complete"),
               QStringLiteral("Imported records: 0\nSkipped duplicates: 4"));
    EXPECT_EQ(
        last_footer(),
        QStringLiteral("Imported 0 records from %1. Skipped 4 duplicates.").arg(native(file)));
    // Reloaded with every row shown, nothing selected and the form emptied.
    EXPECT_EQ(shown("Key").size(), 4);
    EXPECT_EQ(tab.main_category_combo->currentText(), QString());
    EXPECT_EQ(tab.value_edit->toPlainText(), QString());
    EXPECT_EQ(DataTabTestAccess::selected_record_id(tab), std::nullopt);

    import_with(tab.import_data_button, file, "Import All Rows");
    // Import All Rows adds the four again with new IDs: 4 + 4 = 8.
    EXPECT_EQ(store.count(), 8);
    EXPECT_EQ(shown("Key").size(), 8);
    expect_box(boxes_before + 1, Kind::Information, QStringLiteral("Data Import Complete"),
               QStringLiteral("Imported records: 4\nSkipped duplicates: 0"));
    EXPECT_EQ(last_footer(), QStringLiteral("Imported 4 records from %1.").arg(native(file)));
    EXPECT_EQ(last_footer_names(), path_names(native(file)));
}

TEST_F(DataTabCsvTest, AnExportImportedIntoAnEmptyStoreGivesBackEveryRecordWhole) {
    const fs::path file = folder / "all.csv";
    export_with(tab.export_all_button, file);
    VaspenStore other;
    DataTab other_tab(other.service, prompts, [] { return CLOCK_NOW; });
    QSignalSpy other_spy(&other_tab, &DataTab::status_message);
    other_tab.show();
    const std::size_t boxes_before = prompts.messages().size();

    // Escape on the confirmation box cancels: nothing is stored and no further message appears.
    prompts.answer_file(text_of(file));
    prompts.answer_custom_escape();
    click(other_tab.import_data_button);
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(prompts.messages().size(), boxes_before);

    // Into an empty store there are no duplicates, so the box offers only the escape button and
    // Import Data.
    import_with(other_tab.import_data_button, file, "Import Data");
    const ui::CustomBox& box = prompts.custom_box_at(1).box;
    EXPECT_EQ(box.informative_text,
              QStringLiteral("Existing database records: 0\nDuplicates detected: 0\n\n"
                             "Original record IDs will be preserved because the database is "
                             "empty.\n\n"
                             "The CSV file is unencrypted and should be stored securely."));
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[1],
              ui::BoxButton::custom(QStringLiteral("Import Data"), QMessageBox::AcceptRole));
    EXPECT_EQ(box.default_button, 1);
    EXPECT_EQ(box.escape_button, 0);
    // Both stores hold the same entries, IDs included, since the empty store keeps the file's IDs.
    EXPECT_EQ(other.service.list_entries(), store.service.list_entries());
    EXPECT_EQ(other_tab.data_table->rowCount(), 4);
    ASSERT_EQ(other_spy.size(), 1);
    EXPECT_EQ(other_spy[0].at(0).value<text::NamedText>().text,
              QStringLiteral("Imported 4 records from %1.").arg(native(file)));
    EXPECT_EQ(prompts.last_message().text,
              QStringLiteral("Imported records: 4\nSkipped duplicates: 0"));
}

TEST_F(DataTabCsvTest, EveryRefusalOfTheFileOrOfARowIsACriticalBoxAndStoresNothing) {
    const std::string good_row = "1,E,M,,,K,v,,,,\r\n";
    // Rows are counted from the heading as row 1, blank rows included, so the short row of the
    // field-count case is row 3. The ID 9223372036854775808 is 2^63, one past the largest signed
    // 64-bit value.
    const struct {
        const char* name;
        std::string bytes;  // "": the file is not made
        QString text;       // after the lead; "": the reader's own wording
        std::function<void(const fs::path&)> before = [](const fs::path&) {};
    } cases[] = {
        {"missing", "", "The selected CSV file does not exist: {path}"},
        {"empty", BOM, "The CSV file is empty."},
        {"headings", "\r\n" + HEADING,
         "The CSV headings do not match a Vaspen data export.\n\nExpected: ID, Entity, Main "
         "Category, Sub Category, Sub Category 2, Key, Value, Notes, Created, Updated, Status"},
        {"field count", HEADING + "\r\n1,E,M,,,K,v,,,\r\n",
         "CSV row 3 has 10 fields; expected 11."},
        {"decimal id", HEADING + "7.5,E,M,,,K,v,,,,\r\n", "CSV row 2: ID must be an integer."},
        {"id past 64 bits", HEADING + "9223372036854775808,E,M,,,K,v,,,,\r\n",
         "CSV row 2: ID must be an integer."},
        {"quoting", HEADING + "1,\"E\"x,M,,,K,v,,,,\r\n", ""},
        {"utf-8", HEADING + "1,E,M,,,K,\xFF,,,,\r\n", "The CSV file is not valid UTF-8 text."},
        {"too large", HEADING, "The CSV file exceeds the 50 MB import limit.",
         [](const fs::path& file) { fs::resize_file(file, csv::MAX_IMPORT_FILE_BYTES + 1); }},
        {"zero id", HEADING + "0,E,M,,,K,v,,,,\r\n", "CSV row 2: ID must be a positive integer."},
        {"no key", HEADING + "1,E,M,,, ,v,,,,\r\n", "CSV row 2: Enter a value for: Key."},
        {"bad time", HEADING + "1,E,M,,,K,v,,yesterday,,\r\n",
         "CSV row 2: Created must contain a valid date and time."},
        {"locked", HEADING + good_row, "Unlock the encryption password before accessing data.",
         [&](const fs::path&) { store.lock(); }},
        {"no session", HEADING + good_row, "The encrypted database session is not available.",
         [&](const fs::path&) {
             DatabaseTestAccess::hold_password_only(store.database, FIXTURE_PASSWORD);
         }},
    };
    // Each case writes its file unless the bytes are empty, runs its setup hook, then queues the
    // file and Ok for the box.
    for (const auto& c : cases) {
        const fs::path file = folder / (std::string(c.name) + ".csv");
        if (!c.bytes.empty()) write_bytes(file, c.bytes);
        // Runs after the file exists, so the too-large case can grow it to one byte over the
        // limit; the locked and no-session cases change the store instead.
        c.before(file);
        prompts.answer_file(text_of(file));
        prompts.answer(QMessageBox::Ok);
        const std::size_t before = prompts.messages().size();

        click(tab.import_data_button);

        // Exactly one new box per case; a confirmation box would add a custom box, which the end
        // of the test rules out.
        ASSERT_EQ(prompts.messages().size(), before + 1) << c.name;
        const auto& box = prompts.last_message();
        EXPECT_EQ(box.kind, Kind::Critical) << c.name;
        EXPECT_EQ(box.parent, &tab) << c.name;
        EXPECT_EQ(box.title, IMPORT_FAILED) << c.name;
        // An empty expected text accepts any non-empty reason after the lead.
        if (c.text.isEmpty())
            EXPECT_TRUE(box.text.startsWith(NOT_IMPORTED) && box.text.size() > NOT_IMPORTED.size())
                << c.name << ": " << box.text.toStdString();
        else
            EXPECT_EQ(box.text, NOT_IMPORTED + QString(c.text).replace("{path}", text_of(file)))
                << c.name;
    }

    // Headings with blank rows only: nothing to ask about.
    write_bytes(folder / "blank.csv", BOM + HEADING + "\r\n , ,,,,,,,,,\r\n");
    // The no-session case left only a password, so the session is reopened before the blank-rows
    // file is tried.
    DatabaseTestAccess::release(store.database);
    DatabaseTestAccess::hold_session(store.database);
    prompts.answer_file(text_of(folder / "blank.csv"));
    prompts.answer(QMessageBox::Ok);
    click(tab.import_data_button);
    // A row of blanks and spaces counts as no data, so the tab informs instead of asking.
    expect_box(prompts.messages().size() - 1, Kind::Information,
               QStringLiteral("No Data to Import"),
               QStringLiteral("The CSV file contains headings but no data rows."));

    EXPECT_TRUE(prompts.custom_boxes().empty());
    EXPECT_TRUE(footer().isEmpty());
    // No case stored anything: the four SetUp records remain.
    EXPECT_EQ(store.count(), 4);
}

// Failures that strike while the confirmation box is open, after the file has passed every check,
// must leave the store as it was before the import.
TEST_F(DataTabCsvTest, AFailureWhileStoringRollsTheWholeImportBack) {
    VaspenStore empty;
    DataTab empty_tab(empty.service, prompts, [] { return CLOCK_NOW; });
    QSignalSpy empty_spy(&empty_tab, &DataTab::status_message);
    empty_tab.show();
    // Into an empty store the file's IDs are kept: 2 first, then 1.
    const fs::path file = folder / "two.csv";
    // No BOM here, and the rows come as 2 then 1, so a collision on ID 1 happens on the second
    // insert, after one row has gone in.
    write_bytes(file, HEADING + "2,E,M,,,K2,v,,,,\r\n1,E,M,,,K1,v,,,,\r\n");
    const struct {
        const char* name;
        // Runs while the confirmation box is open, between the checks and the storing.
        std::function<void()> while_asked;
        QString text;  // after the lead; "": the library's own wording
        std::int64_t stored_after;
    } cases[] = {
        {"locked", [&] { empty.lock(); }, "Unlock the encryption password before accessing data.",
         0},
        {"no session",
         [&] { DatabaseTestAccess::hold_password_only(empty.database, FIXTURE_PASSWORD); },
         "The encrypted database session is not available.", 0},
        // A record made meanwhile takes ID 1, which the file's second row keeps.
        {"id taken", [&] { empty.service.create_entry(entry("New", "Meanwhile", "K")); }, "", 1},
    };
    for (const auto& c : cases) {
        prompts.answer_file(text_of(file));
        prompts.while_next_custom_box_is_open(c.while_asked);
        // Import Data is the accept button that an empty store offers.
        prompts.answer_custom("Import Data");
        prompts.answer(QMessageBox::Ok);

        click(empty_tab.import_data_button);

        const auto& box = prompts.last_message();
        EXPECT_EQ(box.kind, Kind::Critical) << c.name;
        EXPECT_EQ(box.parent, &empty_tab) << c.name;
        EXPECT_EQ(box.title, IMPORT_FAILED) << c.name;
        if (c.text.isEmpty())
            EXPECT_TRUE(box.text.startsWith(ROLLED_BACK) && box.text.size() > ROLLED_BACK.size())
                << c.name << ": " << box.text.toStdString();
        else
            EXPECT_EQ(box.text, ROLLED_BACK + c.text) << c.name;
        // Reopens the session, which the locked and no-session cases took away, so the count can
        // be read and the next case starts unlocked.
        DatabaseTestAccess::release(empty.database);
        DatabaseTestAccess::hold_session(empty.database);
        // The id-taken case leaves 1: the record made meanwhile, with none of the file's rows.
        EXPECT_EQ(empty.count(), c.stored_after) << c.name;
    }
    // One critical box per case and no completion box.
    EXPECT_EQ(prompts.messages().size(), 3u);
    // The tab is not reloaded after a failure, so the record made meanwhile is not shown.
    EXPECT_EQ(empty_tab.data_table->rowCount(), 0);  // not reloaded
    EXPECT_TRUE(empty_spy.isEmpty());
}

}  // namespace
}  // namespace vaspen::test
