// The Keys and Values tab: its frame and view states, the grid's fill with
// masking and status colours, the flexible column widths and the action-button look.
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <set>

#include "ui/data_tab_fixture.h"
#include "ui/record_tab_look.h"

namespace vaspen::test {
namespace {

using ui::DataTableWidget;
using ui::MASKED_VALUE_DISPLAY;
using ui::SENSITIVE_KEY_PATTERN;
using Kind = ui::Prompts::MessageKind;

TEST_F(DataTabTest, ConstructionBuildsTheEmptyTabWithNothingLoaded) {
    const auto* splitter = tab.findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->widget(0), tab.data_grid_section);
    EXPECT_EQ(splitter->widget(1), tab.entry_panel);
    EXPECT_FALSE(splitter->childrenCollapsible());

    EXPECT_EQ(tab.data_table->columnCount(), 11);
    EXPECT_EQ(tab.data_table->rowCount(), 0);
    EXPECT_EQ(tab.data_table->horizontalHeaderItem(10)->text(), QStringLiteral("Status"));
    EXPECT_FALSE(tab.data_table->isSortingEnabled());
    EXPECT_EQ(tab.data_table->horizontalHeader()->sortIndicatorSection(), -1);
    EXPECT_EQ(tab.visible_row_count_edit->text(), QStringLiteral("0"));
    for (const QPushButton* button : {tab.import_data_button, tab.export_visible_button,
                                      tab.export_all_button, tab.clear_filters_button})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(items(tab.status_combo), ui::STATUS_OPTIONS);
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Active"));
    EXPECT_TRUE(tab.status_combo->lineEdit()->isReadOnly());
    EXPECT_FALSE(tab.value_edit->acceptRichText());
    EXPECT_TRUE(tab.notes_edit->acceptRichText());
    EXPECT_EQ(tab.main_category_combo->count(), 0);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DataTabTest, RefreshShowsEveryRecordInTheServicesOrderWithNumericIds) {
    add("Bank", "Online", "User", "alice", "Active", "Web", "first line");
    add("apple", "Store", "Email", "a@example.org");
    add("Bank", "Branch", "Locker", "12");

    tab.refresh_data();

    QStringList ids;
    for (const auto& record : store.service.list_entries())
        ids << QString::number(record.record_id);
    EXPECT_EQ(column("ID"), ids);
    EXPECT_EQ(column("Entity"), (QStringList{"apple", "Bank", "Bank"}));
    ASSERT_FALSE(ids.isEmpty());
    ASSERT_GT(tab.data_table->rowCount(), 0);
    EXPECT_EQ(tab.data_table->item(0, 0)->data(Qt::DisplayRole).typeId(), QMetaType::LongLong);
    EXPECT_EQ(tab.data_table->item(0, 0)->data(Qt::UserRole).toLongLong(), ids[0].toLongLong());
    const int row = static_cast<int>(column("Key").indexOf("User"));
    EXPECT_EQ(cell(row, "Sub Category"), QStringLiteral("Web"));
    EXPECT_EQ(cell(row, "Notes"), QStringLiteral("first line"));
    // The Created cell is expected to match the Created text of the third record in the service's
    // own list, not a value computed by the grid.
    EXPECT_EQ(cell(row, "Created"), store.service.list_entries().at(2).created);
    EXPECT_EQ(tab.visible_row_count_edit->text(), QStringLiteral("3"));
    EXPECT_TRUE(tab.export_visible_button->isEnabled());
    EXPECT_TRUE(tab.export_all_button->isEnabled());
    EXPECT_EQ(items(tab.main_category_combo), (QStringList{"apple", "Bank"}));
    EXPECT_EQ(items(tab.main_category_search), (QStringList{"apple", "Bank"}));
    EXPECT_EQ(DataTabTestAccess::records(tab).size(), 3u);
    EXPECT_TRUE(prompts.messages().empty());
}

// Records the grid's ID column sorting as numbers when its header indicator is set, and the next
// refresh returning to the service's order.
TEST_F(DataTabTest, TheIdColumnSortsNumericallyUntilTheNextRefresh) {
    // Ten records so that ids 2 and 10 exist; the service orders by text.
    for (int i = 0; i < 10; ++i) add(QStringLiteral("E%1").arg(9 - i), "M", "k");
    tab.refresh_data();
    const QStringList service_order = column("ID");

    // Setting the indicator on column 0 sorts the grid, and the comparison must be numeric, giving
    // 1 to 10 rather than 1, 10, 2.
    tab.data_table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(column("ID"), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    ASSERT_EQ(tab.data_table->rowCount(), 10);
    // After the sort, every row's UserRole id still equals its ID cell, so whole rows moved
    // together.
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(tab.data_table->item(row, 0)->data(Qt::UserRole).toString(), cell(row, "ID"));

    // A refresh drops the sort: the service order returns and the indicator goes back to -1, while
    // sorting stays enabled for the next header click.
    tab.refresh_data();
    EXPECT_EQ(column("ID"), service_order);
    EXPECT_EQ(tab.data_table->horizontalHeader()->sortIndicatorSection(), -1);
    EXPECT_TRUE(tab.data_table->isSortingEnabled());
}

// Each value holds "secret-" plus its key, so the sweep over every role below can find any copy of
// it left in a masked row.
TEST_F(DataTabTest, SensitiveKeysShowTheMaskAndTheGridKeepsNoCopyOfTheValue) {
    const struct {
        const char* key;
        bool masked;
    } cases[] = {{"Password", true}, {"monkey", true}, {"Zip code", true},
                 {"Passcode", true}, {"apiKEY", true}, {"Pass", false},
                 {"PIN", false},     {"Kéy", false},   {"\u212Aey", true}};
    for (const auto& c : cases)
        add("E", "M", QString::fromUtf8(c.key), QStringLiteral("secret-") + c.key);
    tab.refresh_data();

    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        const int row = static_cast<int>(column("Key").indexOf(key));
        ASSERT_GE(row, 0) << c.key;
        const QTableWidgetItem* value = tab.data_table->item(row, ui::table_column("Value"));
        if (!c.masked) {
            EXPECT_EQ(value->text(), QStringLiteral("secret-") + key) << c.key;
            EXPECT_EQ(value->data(Qt::ForegroundRole), QVariant()) << c.key;
            continue;
        }
        EXPECT_EQ(value->text(), MASKED_VALUE_DISPLAY) << c.key;
        EXPECT_EQ(value->foreground().color(), QColor("#FD7E14")) << c.key;
        EXPECT_EQ(value->textAlignment(), int(Qt::AlignCenter)) << c.key;
        // For a masked row, all 11 columns are read in every role from 0 up to UserRole + 8, and
        // none may contain the value text.
        for (int column_index = 0; column_index < 11; ++column_index)
            for (int role = 0; role <= Qt::UserRole + 8; ++role)
                EXPECT_FALSE(tab.data_table->item(row, column_index)
                                 ->data(role)
                                 .toString()
                                 .contains(QStringLiteral("secret")))
                    << c.key << " column " << column_index << " role " << role;
    }
    // The store refuses an empty value, but older files may hold one.
    VaspenRecord empty = store.service.list_entries().at(0);
    empty.key = QStringLiteral("Door code");
    empty.value.clear();
    // The static helper returns the mask for a sensitive key even when the value is empty, so the
    // grid looks the same for an empty secret and a filled one.
    EXPECT_EQ(DataTab::_masked_value_for_grid(empty), MASKED_VALUE_DISPLAY);
    // The grid's own fill masks it too.
    store.database.execute(QStringLiteral("DROP TRIGGER vaspen_required_fields_update"));
    // The unmasked "Pass" row becomes the sensitive "Door code" with an empty value, so the grid's
    // load path, not only the helper, must mask it.
    store.database.execute(
        QStringLiteral("UPDATE vaspen SET vp_key = 'Door code', vp_value = '' "
                       "WHERE vp_key = 'Pass'"));
    tab.refresh_data();
    const int row = static_cast<int>(column("Key").indexOf("Door code"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, "Value"), MASKED_VALUE_DISPLAY);
    EXPECT_EQ(tab.data_table->item(row, ui::table_column("Value"))->foreground().color(),
              QColor("#FD7E14"));
}

// Compares _key_should_hide_value with SENSITIVE_KEY_PATTERN on near-miss keys, one character away
// from each sensitive word.
TEST(DataTabKeyTest, PlainKeysAreJudgedAsThePatternJudgesThem) {
    // Every ASCII character in place of each letter of each word, and around it.
    for (const QString& word :
         {QStringLiteral("password"), QStringLiteral("key"), QStringLiteral("code")}) {
        // The index `at` runs one past the word's end; that last pass inserts the unit at index 1,
        // between the leading x and the word, instead of replacing a letter.
        for (qsizetype at = 0; at <= word.size(); ++at) {
            // This covers all 128 ASCII code units, control characters included; "password" alone
            // gives 9 positions × 128 = 1152 keys, and the three words 2304 in all.
            for (char16_t unit = 0; unit < 0x80; ++unit) {
                // The key is framed by an x on each side, so the word's letter at index `at` sits
                // at `at + 1` in the key.
                QString key = QStringLiteral("x") + word + QStringLiteral("x");
                if (at < word.size())
                    key[at + 1] = QChar(unit);
                else
                    key.insert(1, QChar(unit));
                EXPECT_EQ(DataTab::_key_should_hide_value(key),
                          SENSITIVE_KEY_PATTERN.match(key).hasMatch())
                    << key.toStdString();
            }
        }
    }
}

// Checks that status cells are coloured, centred and bold only for the known statuses, after
// trimming and folding letter case.
TEST_F(DataTabTest, KnownStatusesAreColouredByTheirFoldedTrimmedText) {
    const struct {
        const char* status;
        const char* background;  // nullptr: a plain cell
        const char* foreground;
    } cases[] = {
        {"Active", "#198754", "#000000"},    {"ACTIVE", "#198754", "#000000"},
        {" active\t", "#198754", "#000000"}, {"InActive", "#6C757D", "#FFFFFF"},
        {"Review", "#FD7E14", "#000000"},    {"check", "#FD7E14", "#000000"},
        {"New", "#9EDCFF", "#000000"},       {" In Progress ", "#FFC107", "#000000"},
        {"Complete", "#198754", "#000000"},  {"in  progress", nullptr, nullptr},
        {"Cancelled", nullptr, nullptr},     {"", nullptr, nullptr},
    };
    // Written past the service, which would trim them; each on two rows.
    const std::size_t count = std::size(cases);
    // Keys k0 to k11 cover the first copy of each of the 12 cases and k0b to k11b the second; e.g.
    // i = 13 gives 13 % 12 = 1 and, since 13 ≥ 12, "k1b".
    const auto key_of = [count](std::size_t i) {
        return QStringLiteral("k%1").arg(i % count) + (i < count ? "" : "b");
    };
    for (std::size_t i = 0; i < 2 * count; ++i) {
        EntryFields fields = entry("E", "M", key_of(i));
        fields.status = QString::fromUtf8(cases[i % count].status);
        // The repository is used directly, so padded texts such as " active\t" reach the store
        // untrimmed.
        store.repository.insert(fields);
    }
    tab.refresh_data();

    for (std::size_t i = 0; i < 2 * count; ++i) {
        const auto& c = cases[i % count];
        const QString status = QString::fromUtf8(c.status);
        const int row = static_cast<int>(column("Key").indexOf(key_of(i)));
        ASSERT_GE(row, 0) << c.status;
        const QTableWidgetItem* item = tab.data_table->item(row, ui::table_column("Status"));
        EXPECT_EQ(item->text(), status);
        // The unknown statuses stay plain cells, with no background and no bold. These include "in
        // progress", whose inner double blank is not collapsed, and the empty text.
        if (c.background == nullptr) {
            EXPECT_EQ(item->data(Qt::BackgroundRole), QVariant()) << c.status;
            EXPECT_FALSE(item->font().bold()) << c.status;
            continue;
        }
        // A known status matches after trimming and case folding, so "ACTIVE" and " active\t" are
        // coloured like Active.
        EXPECT_EQ(item->background().color(), QColor(c.background)) << c.status;
        EXPECT_EQ(item->foreground().color(), QColor(c.foreground)) << c.status;
        EXPECT_EQ(item->textAlignment(), int(Qt::AlignCenter)) << c.status;
        EXPECT_TRUE(item->font().bold()) << c.status;
    }
}

// ---- View states ---------------------------------------------------------------------------

TEST_F(DataTabTest, ResetViewLeavesNoStoredTextInAnyWidget) {
    // Distinct words make any leftover of this record easy to spot among the tab's other texts.
    add("Zanzibar", "Quokka", "Umbrella", "Xylophone", "Yonder", "Walrus");
    tab.refresh_data();
    tab.main_category_search->setEditText("Zanzibar");
    type(tab.text_search, "Xylo");
    // Loading the record adds its own status to the status list.
    tab.data_table->selectRow(0);
    // This guards that the selection really loaded the record, since the status list only gains
    // "Yonder" through that load.
    ASSERT_TRUE(items(tab.status_combo).contains("Yonder"));
    const QStringList stored{"Zanzibar", "Quokka", "Umbrella", "Xylophone", "Yonder", "Walrus"};
    ASSERT_TRUE(shows_any_of(tab, stored));

    tab.reset_view();

    EXPECT_FALSE(shows_any_of(tab, stored));
    // Every line edit, including those inside the combos, must have nothing to undo; an undo would
    // bring a cleared text back.
    for (const QLineEdit* edit : tab.findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->isUndoAvailable()) << edit->text().toStdString();
    for (const QTextEdit* edit : {tab.value_edit, tab.notes_edit})
        EXPECT_FALSE(edit->document()->isUndoAvailable());
    EXPECT_EQ(tab.data_table->rowCount(), 0);
    EXPECT_TRUE(DataTabTestAccess::records(tab).empty());
    EXPECT_EQ(DataTabTestAccess::selected_record_id(tab), std::nullopt);
    EXPECT_EQ(tab.visible_row_count_edit->text(), QStringLiteral("0"));
    EXPECT_FALSE(tab.export_visible_button->isEnabled());
    EXPECT_FALSE(tab.export_all_button->isEnabled());
    for (const QComboBox* combo :
         {tab.main_category_search, tab.subcategory1_search, tab.status_search,
          tab.main_category_combo, tab.subcategory1_combo, tab.subcategory2_combo,
          tab.subcategory3_combo, tab.key_combo}) {
        EXPECT_EQ(combo->count(), 0);
        EXPECT_EQ(combo->currentText(), QString());
    }
    // The status list falls back to the fixed options, without the "Yonder" entry the loaded
    // record had added.
    EXPECT_EQ(items(tab.status_combo), ui::STATUS_OPTIONS);
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Active"));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DataTabTest, ALockedStoreEmptiesTheTabWithoutABox) {
    add("Zanzibar", "Quokka", "Umbrella");
    tab.refresh_data(std::nullopt, true);
    ASSERT_TRUE(DataTabTestAccess::hide_grid_until_filter(tab));
    // The store is locked after a load that asked for the hide rule, so the refresh below meets a
    // locked store with the flag still set.
    store.lock();

    tab.refresh_data();

    // A lock is not reported as an error: no box appears, yet the grid, the records and the export
    // button are all cleared.
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(tab.data_table->rowCount(), 0);
    EXPECT_TRUE(DataTabTestAccess::records(tab).empty());
    EXPECT_FALSE(shows_any_of(tab, {"Zanzibar", "Quokka", "Umbrella"}));
    EXPECT_FALSE(tab.export_all_button->isEnabled());
    // Only a successful load sets the flag.
    EXPECT_TRUE(DataTabTestAccess::hide_grid_until_filter(tab));
}

TEST_F(DataTabTest, AFailedLoadShowsTheErrorAndChangesNothing) {
    add("Bank", "Online", "User");
    tab.refresh_data(std::nullopt, true);
    // `hide_before` is captured after this filter, so the failed load must leave the flag exactly
    // as the filter left it.
    tab.text_search->setText("zzz");  // a filter ends the hide rule
    tab.main_category_combo->setEditText("Bank");
    const QStringList before = widget_texts(tab);
    const bool hide_before = DataTabTestAccess::hide_grid_until_filter(tab);
    // Renaming the table makes the next read fail with SQLite's own "no such table" message, which
    // the box quotes after its fixed prefix.
    store.database.execute(QStringLiteral("ALTER TABLE vaspen RENAME TO vaspen_away"));
    prompts.answer(QMessageBox::Ok);

    tab.refresh_data(std::nullopt, true);

    ASSERT_EQ(prompts.messages().size(), 1u);
    const auto& box = prompts.message_at(0);
    EXPECT_EQ(box.kind, Kind::Critical);
    EXPECT_EQ(box.parent, &tab);
    EXPECT_EQ(box.title, QStringLiteral("Data Load Error"));
    EXPECT_EQ(box.text, QStringLiteral("Unable to load data:\n\nno such table: vaspen"));
    // The snapshot of every widget text must match, so a failed load changes neither the grid nor
    // the form, and the old records stay held.
    EXPECT_EQ(widget_texts(tab), before);
    EXPECT_EQ(DataTabTestAccess::records(tab).size(), 1u);
    EXPECT_EQ(DataTabTestAccess::hide_grid_until_filter(tab), hide_before);
}

// The store locks while the grid fills, after the records were read, so the
// lists read behind them fail: the filters still decide which rows show.
TEST_F(DataTabTest, ListsThatCannotBeReadAfterTheLoadLeaveTheRowsFiltered) {
    add("Bank", "Online", "User");
    add("Home", "Alarm", "PIN");
    show_tab();
    const struct {
        const char* name;
        bool require_filter;
        const char* search;
        QStringList shown_keys;
    } cases[] = {
        {"hidden until a filter", true, "", {}},
        {"a search typed before", false, "pin", {"PIN"}},
    };
    for (const auto& c : cases) {
        type(tab.text_search, QString::fromUtf8(c.search));
        // This first load runs with the session held, before the connection that releases it
        // exists, so both rows are in the grid beforehand.
        tab.refresh_data();
        // Releasing the session as soon as rows are inserted lets the records be read but makes
        // every later read in the same load fail. The connection is removed right after the load.
        const QMetaObject::Connection lock_during_fill =
            QObject::connect(tab.data_table->model(), &QAbstractItemModel::rowsInserted, &tab,
                             [this] { DatabaseTestAccess::release(store.database); });
        // The Ok answer is queued for the expected Data Load Error box; `boxes` counts the earlier
        // boxes so the new one is found by its index.
        prompts.answer(QMessageBox::Ok);
        const std::size_t boxes = prompts.messages().size();

        tab.refresh_data(std::nullopt, c.require_filter);

        QObject::disconnect(lock_during_fill);
        ASSERT_EQ(prompts.messages().size(), boxes + 1) << c.name;
        expect_box(boxes, Kind::Critical, QStringLiteral("Data Load Error"),
                   QStringLiteral("Unable to load data:\n\n"
                                  "Unlock the encrypted database before accessing data."));
        // Both rows stay in the grid and only the filter decides which show: none while the rule
        // waits for a filter, and only PIN for the search "pin".
        EXPECT_EQ(tab.data_table->rowCount(), 2) << c.name;
        EXPECT_EQ(shown("Key"), c.shown_keys) << c.name;
        EXPECT_EQ(tab.visible_row_count_edit->text(), QString::number(c.shown_keys.size()))
            << c.name;
        // This restores the session so the next case starts from an unlocked store.
        DatabaseTestAccess::hold_session(store.database);
    }
}

TEST_F(DataTabTest, OnlyALoadThatAsksForTheRuleWithoutARecordHidesTheRows) {
    const std::int64_t id = add("Bank", "Online", "User");
    add("Bank", "Online", "Email");

    // The rule without a record hides every row, so Export Visible is off, while Export All stays
    // on because records are held.
    tab.refresh_data(std::nullopt, true);
    EXPECT_TRUE(shown("Key").isEmpty());
    EXPECT_EQ(tab.visible_row_count_edit->text(), QStringLiteral("0"));
    EXPECT_FALSE(tab.export_visible_button->isEnabled());
    EXPECT_TRUE(tab.export_all_button->isEnabled());

    // Giving a record id along with the rule selects that record and clears the flag, so both rows
    // show.
    tab.refresh_data(id, true);
    EXPECT_FALSE(DataTabTestAccess::hide_grid_until_filter(tab));
    EXPECT_EQ(shown("Key").size(), 2);
    EXPECT_EQ(DataTabTestAccess::selected_record_id(tab), id);

    // A plain refresh after the rule shows every row again; with no id, it also leaves nothing
    // selected.
    tab.refresh_data(std::nullopt, true);
    tab.refresh_data();
    EXPECT_EQ(tab.visible_row_count_edit->text(), QStringLiteral("2"));
    EXPECT_EQ(DataTabTestAccess::selected_record_id(tab), std::nullopt);
    EXPECT_TRUE(tab.data_table->selectionModel()->selectedRows().isEmpty());
}

TEST_F(DataTabTest, ClearFiltersKeepsTheEntityOptions) {
    add("Bank", "Online", "User");
    tab.refresh_data();
    tab.main_category_search->setEditText("Ba");

    // Clear Filters empties the Entity search text but keeps its option list, which was filled
    // from the loaded records.
    QTest::mouseClick(tab.clear_filters_button, Qt::LeftButton);

    EXPECT_EQ(items(tab.main_category_search), QStringList{"Bank"});
    EXPECT_EQ(tab.main_category_search->currentText(), QString());
}

// ---- Column widths -------------------------------------------------------------------------

// A shown tab whose grid viewport leaves `available` pixels to the flexible columns.
class ColumnWidthTest : public DataTabTest {
protected:
    // Forces the viewport width, then reads the widths of the four flexible columns 5, 6, 7 and
    // 10.
    std::vector<int> flexible_widths_at(int available) {
        DataTableWidget& table = *tab.data_table;
        const QHeaderView& header = *table.horizontalHeader();
        int fixed = 0;
        // The seven fixed columns are summed so that the rest of the viewport can be set to
        // exactly `available`.
        for (int column : {0, 1, 2, 3, 4, 8, 9}) fixed += header.sectionSize(column);
        // `frame` is whatever part of the table's width lies outside its viewport, added back so
        // setFixedWidth gives the viewport the planned width.
        const int frame = table.width() - table.viewport()->width();
        table.setFixedWidth(fixed + available + frame);
        // This lets the resize and the header's reflow run before any width is read.
        QApplication::processEvents();
        EXPECT_EQ(table.viewport()->width() - fixed, available);
        return {header.sectionSize(5), header.sectionSize(6), header.sectionSize(7),
                header.sectionSize(10)};
    }
};

TEST_F(ColumnWidthTest, FlexibleColumnsShareTheRestByWeightRoundingHalfToEven) {
    add("Bank", "Online", "User", "v", "In Progress");
    // In a font this small every status fits in any share below, so the
    // weights alone decide.
    QFont small = tab.data_table->font();
    // The 3-pixel font keeps every status narrower than 29, the smallest Status share among the
    // cases, which the ASSERT below confirms.
    small.setPixelSize(3);
    tab.data_table->setFont(small);
    tab.resize(1600, 900);
    tab.show();
    tab.refresh_data();
    QApplication::processEvents();
    ASSERT_LT(cell_width(0, u"Status"), 29);
    const QHeaderView& header = *tab.data_table->horizontalHeader();
    std::vector<int> fixed_before;
    for (int column : {0, 1, 2, 3, 4, 8, 9}) fixed_before.push_back(header.sectionSize(column));

    const struct {
        int available;
        std::vector<int> widths;
    } cases[] = {
        {500, {150, 150, 150, 50}},
        {505, {152, 152, 152, 49}},
        {515, {154, 154, 154, 53}},
        {1000, {300, 300, 300, 100}},
        // Status is given 29 here, but the header keeps its minimum section size.
        {302, {91, 91, 91, 30}},
        {305, {92, 92, 92, 30}},
    };
    // Widths are shared 3:3:3:1. For 500 that gives 150 each and 50. For 505, 0.3 × 505 = 151.5
    // rounds to the even 152 and Status takes the rest, 505 − 456 = 49. For 515, 154.5 rounds to
    // 154 and Status gets 515 − 462 = 53.
    for (const auto& c : cases) EXPECT_EQ(flexible_widths_at(c.available), c.widths) << c.available;

    // Narrower than the fixed columns plus 300: the grid scrolls sideways.
    EXPECT_EQ(flexible_widths_at(120), (std::vector<int>{90, 90, 90, 30}));
    std::vector<int> fixed_after;
    for (int column : {0, 1, 2, 3, 4, 8, 9}) fixed_after.push_back(header.sectionSize(column));
    // Across every case, including the sideways-scrolling 120, the seven fixed columns keep the
    // widths they had before the first resize.
    EXPECT_EQ(fixed_after, fixed_before);
}

// In the window's first width, with a record of each status: Status is never
// narrower than its widest status in the bold of its coloured cells, and Key,
// Value and Notes share the rest by their weights.
TEST_F(ColumnWidthTest, StatusHoldsEveryStatusAndTheOthersShareTheRest) {
    // One record per status option, keyed by the status itself, so each status appears in the
    // Status column.
    for (const QString& status : ui::STATUS_OPTIONS) add("Bank", "Online", status, "v", status);
    tab.resize(1260, 800);
    tab.show();
    tab.refresh_data();
    QApplication::processEvents();
    const QHeaderView& header = *tab.data_table->horizontalHeader();
    const int status = header.sectionSize(column_of(u"Status"));
    for (int row = 0; row < tab.data_table->rowCount(); ++row) {
        // Coloured status cells are bold, and bold text is wider, so the bold measure is the one
        // Status must hold.
        ASSERT_TRUE(tab.data_table->item(row, column_of(u"Status"))->font().bold());
        EXPECT_GE(status, cell_width(row, u"Status")) << cell(row, u"Status").toStdString();
    }
    const std::vector<int> others = {header.sectionSize(5), header.sectionSize(6),
                                     header.sectionSize(7)};
    // Key, Value and Notes share equal weights, so they may differ by at most the one pixel
    // rounding can leave.
    EXPECT_LE(*std::max_element(others.begin(), others.end()) -
                  *std::min_element(others.begin(), others.end()),
              1);
    // The header's length equals the viewport width, so the columns fill the view exactly and
    // nothing scrolls sideways.
    EXPECT_EQ(header.length(), tab.data_table->viewport()->width());
    EXPECT_GT(others[0], status);
}

// A column sized to its contents fits every text it holds, even one far below
// the rows in view, which Qt's own measure of nearby rows never reaches.
TEST_F(DataTabTest, ContentColumnsFitATextHeldFarBelowTheView) {
    // 3000 ordinary rows push the wide record far below any rows in view.
    std::vector<VaspenRecord> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back(csv_row(i + 1, entry("Bank", "Online", QStringLiteral("key %1").arg(i))));
    // Listed last: the Entity comes last in the load order.
    EntryFields wide = entry("Zeta, an entity far wider than the others",
                             "A main category far wider than the others", "Far key");
    wide.subcategory2 = QStringLiteral("A sub category far wider than the others");
    wide.subcategory3 = QStringLiteral("A second sub category far wider than the others");
    rows.push_back(csv_row(3001, wide));
    // Duplicates are not skipped, so every previewed row is imported.
    store.service.import_entries(store.service.preview_import(rows), {.skip_duplicates = false});
    show_tab();
    tab.refresh_data();
    QApplication::processEvents();
    const int far_row = grid().rowCount() - 1;
    ASSERT_EQ(cell(far_row, "Key"), QStringLiteral("Far key"));
    const QHeaderView& header = *grid().horizontalHeader();
    // Each content-sized column must equal the far row's cell width exactly, since that row holds
    // the widest text.
    for (const char* heading : {"Entity", "Main Category", "Sub Category", "Sub Category 2"})
        EXPECT_EQ(header.sectionSize(column_of(heading)), cell_width(far_row, heading)) << heading;
    render_to(QStringLiteral("data_tab_wide_texts_far_below_the_view"));
    // The widths follow every row held, not only those a filter shows.
    type(tab.text_search, "key 1");
    // The search hides the far row, yet the Entity width is still expected to fit it.
    ASSERT_TRUE(grid().isRowHidden(far_row));
    QApplication::processEvents();
    EXPECT_EQ(header.sectionSize(column_of("Entity")), cell_width(far_row, "Entity"));
}

// A content-sized column fits its widest text as the grid's own font draws
// it: texts of one length differ in width, and a new font for the grid
// changes every width at once, without a reload.
TEST_F(DataTabTest, ContentColumnsMeasureEachTextInTheGridsFont) {
    // Twelve i's and twelve W's have the same length but different widths in a proportional font,
    // which the ASSERT below confirms.
    std::vector<VaspenRecord> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(
            csv_row(i + 1, entry("iiiiiiiiiiii", "Online", QStringLiteral("key %1").arg(i))));
    // Listed last: the Entity comes last in the load order.
    rows.push_back(csv_row(301, entry("WWWWWWWWWWWW", "Online", "wide")));
    store.service.import_entries(store.service.preview_import(rows), {.skip_duplicates = false});
    show_tab();
    tab.refresh_data();
    QApplication::processEvents();
    const int wide = row_of_key(QStringLiteral("wide"));
    ASSERT_GT(cell_width(wide, "Entity"),
              cell_width(row_of_key(QStringLiteral("key 0")), "Entity"));
    const QHeaderView& header = *grid().horizontalHeader();
    EXPECT_EQ(header.sectionSize(column_of("Entity")), cell_width(wide, "Entity"));

    const int before = cell_width(wide, "Entity");
    QFont font = grid().font();
    // The grid's font is doubled without calling refresh_data, and the column must still widen to
    // the new measure.
    font.setPixelSize(2 * QFontInfo(font).pixelSize());
    grid().setFont(font);
    QApplication::processEvents();
    ASSERT_GT(cell_width(wide, "Entity"), before);
    EXPECT_EQ(header.sectionSize(column_of("Entity")), cell_width(wide, "Entity"));
}

TEST_F(DataTabTest, TheIdColumnFitsAPowerOfTenBesideShorterIds) {
    std::vector<VaspenRecord> rows;
    // The keys keep the rows in the order of the ids.
    for (const std::int64_t id : IDS_ACROSS_POWERS_OF_TEN)
        rows.push_back(
            csv_row(id, entry("Bank", "Online", QStringLiteral("key %1").arg(rows.size()))));
    store.service.import_entries(store.service.preview_import(rows), {.skip_duplicates = false});
    show_tab();
    tab.refresh_data();
    QApplication::processEvents();
    // This first confirms that the import kept the listed ids in their order; expect_every_id_fits
    // then checks the ID column's width.
    ASSERT_EQ(ids(), IDS_ACROSS_POWERS_OF_TEN);
    expect_every_id_fits();
}

// ---- Action-button look -------------------------------------------------------------------

// The pixel colour that covers most of `image`, and whether `colour` occurs.
QRgb most_common(const QImage& image) {
    // Counts each distinct pixel colour; on a tie, max_element keeps the first maximum, so the
    // lowest QRgb among the tied colours wins.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// QRgb values are compared exactly, alpha included, so a blended shade near `colour` does not
// count.
bool occurs(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgb()) return true;
    return false;
}

// Replaces the application palette for one test.
class ScopedApplicationPalette {
public:
    // The current palette is saved before the new one is set, and the destructor restores it, also
    // when an ASSERT returns from the test early.
    explicit ScopedApplicationPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

TEST(ActionButtonStyle, EnabledDrawsItsColoursAndDisabledThePalettesGreys) {
    // A palette whose disabled text and disabled button text differ.
    QPalette palette = QApplication::palette();
    // Disabled Text and ButtonText differ so the check can tell which one the style uses for a
    // disabled caption; Mid gets its own distinct value too.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#FF00FF"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#00FFFF"));
    palette.setColor(QPalette::Mid, QColor("#808000"));
    const ScopedApplicationPalette theme(palette);
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    // Adding the button to the layout makes `panel` its parent, so the panel deletes it.
    auto* button = new QPushButton(QStringLiteral("UPDATE"));
    ui::style_action_button(*button, {.background = QStringLiteral("#FFC107"),
                                      .hover = QStringLiteral("#FFCA2C"),
                                      .pressed = QStringLiteral("#FFCD39"),
                                      .foreground = QStringLiteral("#212529")});
    layout->addWidget(button);
    panel.show();
    // style_action_button gives the button a minimum width of 90.
    EXPECT_EQ(button->minimumWidth(), 90);

    const QImage enabled = button->grab().toImage();
    // When enabled, the background colour covers most pixels and the caption colour #212529
    // appears.
    EXPECT_EQ(QColor(most_common(enabled)), QColor("#FFC107"));
    EXPECT_TRUE(occurs(enabled, QColor("#212529")));

    panel.setEnabled(false);  // as when the window disables the whole tab
    const QImage disabled = button->grab().toImage();
    // When disabled, the background becomes the palette's Mid and the caption the disabled Text
    // colour. Neither the enabled caption colour nor the disabled ButtonText may appear.
    EXPECT_EQ(QColor(most_common(disabled)), QColor("#808000"));
    EXPECT_TRUE(occurs(disabled, QColor("#FF00FF")));
    EXPECT_FALSE(occurs(disabled, QColor("#212529")));
    EXPECT_FALSE(occurs(disabled, QColor("#00FFFF")));
}

// In a panel as narrow as it goes, an action button is never narrower than
// 90 nor than its caption in the style's bold and padding.
TEST(ActionButtonStyle, AButtonKeepsItsWholeCaptionAndAtLeast90) {
    // A short and a long caption exercise both the floor of 90 and a caption wider than it.
    for (const char* caption : {"NEW", "CLEAR FILTERS"}) {
        SCOPED_TRACE(caption);
        QWidget panel;
        auto* layout = new QVBoxLayout(&panel);
        auto* button = new QPushButton(QString::fromLatin1(caption));
        ui::style_action_button(*button, {.background = QStringLiteral("#6C757D"),
                                          .hover = QStringLiteral("#5C636A"),
                                          .pressed = QStringLiteral("#565E64"),
                                          .foreground = QStringLiteral("#FFFFFF")});
        layout->addWidget(button);
        panel.show();
        // Resizing to 1 × 1 asks the layout to shrink the button as far as its constraints allow.
        panel.resize(1, 1);
        // Several rounds of processEvents let the resize and the layout requests each round queues
        // settle before the width is read.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        // The settled width is the larger of 90 and the size hint: a caption whose hint is below
        // 90 gets 90, and a wider one gets its hint.
        EXPECT_EQ(button->width(), std::max(90, button->sizeHint().width()));
    }
}

}  // namespace
}  // namespace vaspen::test
