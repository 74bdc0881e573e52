// The Notes and Events tab: its frame and panels, the list's fill with
// deadline and status colours, the filters and their option lists, the
// hide-until-filter rule, loading failures and the reset.
#include <QCheckBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <algorithm>
#include <ctime>

#include "support/scoped_env.h"
#include "support/store_fixtures.h"
#include "ui/notes_events_tab_fixture.h"

namespace vaspen::test {
namespace {

using Kind = ui::Prompts::MessageKind;
using ui::DEADLINE_FILTERS;

// A note's texts in a table of cases.
struct NoteTexts {
    // The five texts of one record, in one line of a case table: main category, sub category,
    // note, deadline and status, each a UTF-8 literal.
    const char* main;
    const char* sub;
    const char* note;
    const char* deadline;
    const char* status;

    // Builds the values with the shared note() helper, which takes no sub category, then sets the
    // sub category itself. The text is read as UTF-8, so "Straße" keeps its ß.
    NoteEventValues values() const {
        NoteEventValues values = vaspen::test::note(main, note, deadline, status);
        values.subcategory = QString::fromUtf8(sub);
        return values;
    }
};

// Copies NOTES_EVENTS_STATUSES into a QStringList in the array's order, so it can be compared
// directly with a combo's items or used to build one record per status.
QStringList statuses() {
    QStringList texts;
    for (const QStringView status : NOTES_EVENTS_STATUSES) texts << status.toString();
    return texts;
}

// ---- Frame and panels ---------------------------------------------------------------------

TEST_F(NotesEventsTabTest, ConstructionBuildsBothPanelsAndLoadsNothing) {
    // findChild returns the first QSplitter among the tab's descendants. Its two widgets must be
    // the list panel above the entry panel, in that order.
    const auto* splitter = tab.findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->widget(0), tab.list_panel);
    EXPECT_EQ(splitter->widget(1), tab.entry_panel);
    // With collapsing off, neither panel can be dragged down to zero height.
    EXPECT_FALSE(splitter->childrenCollapsible());

    const QTableWidget& table = *tab.table;
    QStringList headings;
    // Headings are read in column order. Later checks reach cells by these heading texts, or by
    // index: 4 is the note, 5 the deadline and 6 the status.
    for (int c = 0; c < table.columnCount(); ++c) headings << table.horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"ID", "Date / Time", "Main Category", "Sub Category",
                                     "Event / Note", "Deadline", "Status"}));
    // The constructor reads nothing from the store, so the grid starts without rows and the count
    // shows "0".
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_TRUE(table.verticalHeader()->isHidden());
    const QHeaderView& header = *table.horizontalHeader();
    // Columns 0 to 3 and the deadline fit their contents, the note column takes the spare width,
    // and the status column is fixed. Its width is set by the tab itself, as
    // TheStatusColumnFitsTheWidestStatus checks.
    for (int c : {0, 1, 2, 3, 5})
        EXPECT_EQ(header.sectionResizeMode(c), QHeaderView::ResizeToContents) << c;
    EXPECT_EQ(header.sectionResizeMode(4), QHeaderView::Stretch);
    EXPECT_EQ(header.sectionResizeMode(6), QHeaderView::Fixed);
    // With clearing off, repeated clicks on a heading only toggle the direction. The header always
    // keeps a sort column for a reload to follow.
    EXPECT_FALSE(header.isSortIndicatorClearable());

    // The deadline filter offers only the fixed DEADLINE_FILTERS choices and starts on "All
    // Deadlines".
    EXPECT_EQ(items(tab.deadline_filter), DEADLINE_FILTERS);
    EXPECT_FALSE(tab.deadline_filter->isEditable());
    EXPECT_EQ(tab.deadline_filter->currentText(), QStringLiteral("All Deadlines"));
    // The three filters and the two category combos accept typed text and start with no items. A
    // load fills their option lists from the store.
    for (const QComboBox* combo : {tab.main_filter, tab.sub_filter, tab.status_filter,
                                   tab.main_category_combo, tab.subcategory_combo}) {
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->insertPolicy(), QComboBox::InsertAtBottom);
        EXPECT_EQ(combo->count(), 0);
    }
    // The filters test what was typed, never an inline completion of it.
    for (const QComboBox* combo : {tab.main_filter, tab.sub_filter, tab.status_filter})
        EXPECT_EQ(combo->completer(), nullptr);
    EXPECT_TRUE(tab.text_filter->text().isEmpty());
    EXPECT_EQ(tab.text_filter->placeholderText(),
              QStringLiteral("Search categories, event or note text, dates, and status"));
    // The visible-row count is a read-only field 70 px wide, showing "0" before any load.
    EXPECT_EQ(tab.visible_count_edit->text(), QStringLiteral("0"));
    EXPECT_TRUE(tab.visible_count_edit->isReadOnly());
    EXPECT_EQ(tab.visible_count_edit->width(), 70);
    // At construction all four list buttons are enabled and unstyled. After reset_view the two
    // export buttons are disabled, as the last check in this file shows.
    for (const QPushButton* button : {tab.import_button, tab.export_visible_button,
                                      tab.export_all_button, tab.clear_filters_button}) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        EXPECT_TRUE(button->styleSheet().isEmpty()) << button->text().toStdString();
    }

    // The form's status combo holds exactly the status list, is not editable, and starts on its
    // first entry.
    EXPECT_EQ(items(tab.status_combo), statuses());
    EXPECT_FALSE(tab.status_combo->isEditable());
    EXPECT_EQ(tab.status_combo->currentIndex(), 0);
    EXPECT_EQ(tab.status_combo->minimumWidth(), 180);
    EXPECT_EQ(tab.deadline_checkbox->text(), QStringLiteral("Use deadline"));
    EXPECT_FALSE(tab.deadline_checkbox->isChecked());
    // The deadline editor stays disabled until "Use deadline" is ticked. Its date starts at TODAY,
    // the date of the fixture's clock.
    EXPECT_FALSE(tab.deadline_edit->isEnabled());
    EXPECT_EQ(tab.deadline_edit->date(), TODAY);
    EXPECT_EQ(tab.deadline_edit->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(tab.deadline_edit->calendarPopup());
    // The note editor grows with the splitter only between 100 and 210 px.
    EXPECT_EQ(tab.event_note_edit->minimumHeight(), 100);
    EXPECT_EQ(tab.event_note_edit->maximumHeight(), 210);
    QStringList buttons;
    // The four form buttons must appear in this order, each at least 90 px wide and without a
    // tooltip.
    for (const QPushButton* button :
         {tab.new_button, tab.copy_button, tab.update_button, tab.delete_button}) {
        buttons << button->text();
        EXPECT_EQ(button->minimumWidth(), 90);
        EXPECT_TRUE(button->toolTip().isEmpty());
    }
    EXPECT_EQ(buttons, (QStringList{"NEW", "COPY", "UPDATE", "DELETE"}));
    // Only a fragment of each button's style sheet is checked, so the rest of the rule can change
    // without breaking this.
    EXPECT_TRUE(tab.new_button->styleSheet().startsWith(
        "QPushButton { background-color: #198754; color: #FFFFFF; border: 1px solid #198754;"));
    EXPECT_TRUE(tab.update_button->styleSheet().contains(
        "QPushButton:pressed { background-color: #FFCD39; border-color: #FFCD39; }"));
    // The fields panel and the search panel share one frame rule built from palette roles, so both
    // follow the active theme.
    EXPECT_EQ(tab.fields_panel->styleSheet(),
              QStringLiteral("QFrame#notesEventsFieldsPanel { background-color: palette(button); "
                             "border: 1px solid palette(mid); border-radius: 6px; }"));
    const auto* search = tab.findChild<QFrame*>(QStringLiteral("notesEventsSearchPanel"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->styleSheet(),
              QStringLiteral("QFrame#notesEventsSearchPanel { background-color: palette(button); "
                             "border: 1px solid palette(mid); border-radius: 6px; }"));
    // The entry panel's minimum height equals its size hint, so the splitter cannot squeeze the
    // form below what its widgets need.
    EXPECT_EQ(tab.entry_panel->minimumHeight(), tab.entry_panel->minimumSizeHint().height());
    // No records are held and no message box was raised, which confirms that construction never
    // touched the store.
    EXPECT_TRUE(NotesEventsTabTestAccess::records(tab).empty());
    EXPECT_TRUE(prompts.messages().empty());
}

// Replaces the application palette for one test.
class ScopedApplicationPalette {
public:
    // Copies the whole application palette and changes only its Window colour. The destructor puts
    // the copy back, so the palette is restored even when an assertion ends the scope early.
    explicit ScopedApplicationPalette(const QColor& window) : saved_(QApplication::palette()) {
        QPalette palette = saved_;
        palette.setColor(QPalette::Window, window);
        QApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// The two window colours lie one step apart, on either side of the theme rule. #808080 has
// lightness 128 and gets the fixed border and background. #7F7F7F, at lightness 127, keeps the
// palette roles.
TEST_F(NotesEventsTabTest, TheEntryPanelTakesFixedColoursOnlyUnderALightTheme) {
    const struct {
        const char* window;
        const char* declarations;
    } cases[] = {
        {"#808080",  // lightness 128
         "border: 1px solid #6F8798; border-radius: 8px; background-color: #D9E6EF;"},
        {"#7F7F7F",
         "border: 1px solid palette(mid); border-radius: 8px; background-color: palette(base);"},
    };
    for (const auto& c : cases) {
        // A new tab is built after the palette change, since the style of the shared `tab` was
        // chosen under the default palette. The palette is restored when `theme` goes out of scope
        // at the end of each pass.
        const ScopedApplicationPalette theme{QColor(c.window)};
        // The tab takes the service, the prompts and a clock. Here the clock always returns
        // CLOCK_NOW.
        const NotesEventsTab themed(store.service, prompts, [] { return CLOCK_NOW; });
        EXPECT_EQ(themed.entry_panel->styleSheet(),
                  QStringLiteral("QFrame#notesEventsEntryPanel { %1 }").arg(c.declarations))
            << c.window;
    }
}

// The expected width is max(130, widest + 32). A widest status of 80 px gives 130, and one of 200
// px gives 232. The two font sizes change `widest` while the rule stays the same.
TEST_F(NotesEventsTabTest, TheStatusColumnFitsTheWidestStatusAndNeverLessThan130) {
    for (const int point_size : {6, 40}) {
        QFont font = tab.table->font();
        font.setPointSize(point_size);
        tab.table->setFont(font);
        // The reload after the font change is where the status width is recomputed from the grid's
        // new font metrics.
        tab.refresh_data();
        int widest = 0;
        for (const QString& status : statuses())
            widest = std::max(widest, tab.table->fontMetrics().horizontalAdvance(status));
        EXPECT_EQ(tab.table->horizontalHeader()->sectionSize(6), std::max(130, widest + 32))
            << point_size;
    }
}

// ---- Filling the list --------------------------------------------------------------------

TEST_F(NotesEventsTabTest, RowsShowTheStoredTextsWithIdsDescendingUntilAHeadingIsClicked) {
    // Ten plain notes get ids 1 to 10. The note with every field set is added last, so it gets id
    // 11.
    for (int i = 1; i <= 10; ++i) add("Main", QStringLiteral("note %1").arg(i));
    const std::int64_t with_all = add("Bank", "Pay\nrent", "20240601", "In Progress", "Online");
    show_tab();
    tab.refresh_data();

    // The default order is ID descending, so the newest ids come first.
    EXPECT_EQ(column(u"ID").mid(0, 3), (QStringList{"11", "10", "9"}));
    const int row = row_of(with_all);
    ASSERT_GE(row, 0);
    const NoteEventRecord record = stored(with_all);
    EXPECT_EQ(cell(row, u"Date / Time"), record.entry_datetime);
    EXPECT_EQ(cell(row, u"Main Category"), QStringLiteral("Bank"));
    EXPECT_EQ(cell(row, u"Sub Category"), QStringLiteral("Online"));
    EXPECT_EQ(cell(row, u"Event / Note"), QStringLiteral("Pay\nrent"));
    EXPECT_EQ(cell(row, u"Deadline"), QStringLiteral("20240601"));
    EXPECT_EQ(cell(row, u"Status"), QStringLiteral("In Progress"));
    EXPECT_EQ(tab.table->item(row, 6)->textAlignment(), int(Qt::AlignCenter));
    // The ID cell holds a LongLong rather than text, so ascending order puts 9 before 10, where
    // text order would put "10" first. The record id is also kept under UserRole.
    EXPECT_EQ(tab.table->item(row, 0)->data(Qt::DisplayRole).typeId(), QMetaType::LongLong);
    EXPECT_EQ(tab.table->item(row, 0)->data(Qt::UserRole).toLongLong(), with_all);
    EXPECT_EQ(tab.visible_count_edit->text(), QStringLiteral("11"));

    // A click on the heading turns the order round; it lasts through a reload.
    QHeaderView& header = *tab.table->horizontalHeader();
    // The click lands 5 px inside the ID heading at mid-height. Since the column already sorts
    // descending, the click turns it to ascending.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
    EXPECT_EQ(column(u"ID").mid(0, 3), (QStringList{"1", "2", "3"}));
    tab.refresh_data();
    // The reload keeps the header's ascending indicator, so the last three rows are 9, 10 and 11
    // rather than the default order.
    EXPECT_EQ(column(u"ID").mid(8), (QStringList{"9", "10", "11"}));
    EXPECT_TRUE(prompts.messages().empty());
}

// What a row shows of one cell: text, alignment and colours.
QString look(const QTableWidgetItem& item) {
    // Encodes one cell as text, alignment, background and foreground, joined by '|'. A cell
    // without a brush reads as the default QBrush colour, which is the same in both grids being
    // compared.
    return item.text() + u'|' + QString::number(item.textAlignment()) + u'|' +
           item.data(Qt::BackgroundRole).value<QBrush>().color().name() + u'|' +
           item.data(Qt::ForegroundRole).value<QBrush>().color().name();
}

// One string per row, its cells joined by '/', so a mismatch shows up as the exact rows that
// differ.
QStringList rows_of(const QTableWidget& grid) {
    QStringList rows;
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid.columnCount(); ++column)
            cells << look(*grid.item(row, column));
        rows << cells.join(u'/');
    }
    return rows;
}

TEST_F(NotesEventsTabTest, EveryReloadShowsWhatAPlainFillSortedByTheGridItselfShows) {
    // Under a language's collation, where the grid's text order is not that of the code points.
    const ScopedDefaultLocale collation(QLocale(QLocale::English, QLocale::UnitedStates));
    // This precondition makes sure the locale really changes the order. By code point, 'B' (66)
    // comes before 'a' (97); under this collation, "a" sorts first.
    ASSERT_LT(QStringLiteral("a").localeAwareCompare(QStringLiteral("B")), 0);
    // Repeated texts in every column but the ID, some differing only in
    // letter case or accent, and one deadline text both coloured and not.
    const NoteTexts notes[] = {
        {"b", "x", "n1", "2024-05-09", "Not Complete"},
        {"B", "", "n2", "2024-05-09", "Complete"},
        {"a", "X", "n3", "2024-05-10", "Not Complete"},
        {"é", "x", "N1", "", ""},
        {"e", "", "n1", "2024-05-10", "In Progress"},
        {"b", "y", "10", "2024-05-09", "Not Complete"},
        {"Z", "x", "9", "20240509", "Cancelled"},
        {"a", "", "n2", "", "Not Complete"},
    };
    // Records go in through the repository and come back through the service's list_entries. That
    // way the tab and the plain grid start from the same records in the same order.
    for (const NoteTexts& n : notes) store.repository.insert(n.values());
    const std::vector<NoteEventRecord> loaded = store.service.list_entries();
    // The plain fill: a new item per cell in load order, then the grid's own sort.
    QTableWidget plain(0, static_cast<int>(NOTES_EVENTS_HEADERS.size()));
    // Rebuilds the reference grid from scratch. It creates fresh items in load order, uses the
    // same texts, number id and colour helpers as the tab, and ends with one sortItems call.
    // Whatever the tab does internally must look exactly like this.
    const auto fill_plainly = [&](int column, Qt::SortOrder order) {
        // Emptying the grid first deletes the previous fill's items, so each pass starts from load
        // order and not from the last sort.
        plain.setRowCount(0);
        plain.setRowCount(static_cast<int>(loaded.size()));
        for (int row = 0; row < plain.rowCount(); ++row) {
            const NoteEventRecord& record = loaded[static_cast<std::size_t>(row)];
            // _record_csv_row gives the seven display texts. Index 0 is not used, because the id
            // cell holds a number instead.
            const std::array<QString, 7> texts = NotesEventsTab::_record_csv_row(record);
            auto* id = new QTableWidgetItem;
            id->setData(Qt::DisplayRole, QVariant::fromValue(qlonglong(record.record_id)));
            plain.setItem(row, 0, id);
            for (int c = 1; c < 7; ++c)
                plain.setItem(row, c, new QTableWidgetItem(texts[static_cast<std::size_t>(c)]));
            // The deadline colour depends on the parsed deadline date, the status and TODAY. A
            // deadline that cannot be read parses to no date.
            NotesEventsTab::_apply_deadline_colors(
                *plain.item(row, 5), ui::deadline_date(record.deadline), record.status, TODAY);
            plain.item(row, 6)->setTextAlignment(Qt::AlignCenter);
            NotesEventsTab::_apply_status_colors(*plain.item(row, 6), record.status);
        }
        plain.sortItems(column, order);
    };
    tab.refresh_data();
    for (int column = 0; column < 7; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // The indicator is set before the reload, because the fill sorts by the header's
            // indicator.
            tab.table->horizontalHeader()->setSortIndicator(column, order);
            tab.refresh_data();
            fill_plainly(column, order);
            // Every cell's text, alignment and both colours must match, row by row, for each
            // column and each direction.
            EXPECT_EQ(rows_of(*tab.table), rows_of(plain)) << column << " " << order;
            EXPECT_EQ(tab.table->horizontalHeader()->sortIndicatorSection(), column);
            EXPECT_EQ(tab.table->horizontalHeader()->sortIndicatorOrder(), order);
            // The grid's own sort of the reloaded rows, as a heading click starts it.
            const Qt::SortOrder turned =
                order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            // A heading click re-sorts the rows already shown, starting from the reload's order.
            // Ties only match the plain grid if both grids started their equal rows in the same
            // order.
            tab.table->sortItems(column, turned);
            plain.sortItems(column, turned);
            EXPECT_EQ(rows_of(*tab.table), rows_of(plain)) << column << " " << turned;
        }
    }
    // Sorting is still switched on after all these reloads.
    EXPECT_TRUE(tab.table->isSortingEnabled());
}

// Shows `count` notes "Note 0", "Note 1"... under `main` and "Desk" above one
// "Far note" under `last`'s main and sub category: imported first and oldest,
// it has id 1 and comes last in the list.
class NotesEventsContentWidthTest : public NotesEventsTabTest {
protected:
    // Imports the far note first with the oldest entry date, then `count` notes. Under the default
    // ID-descending order the far note has id 1 and lands in the last row. processEvents then lets
    // queued layout work finish before any width is read.
    void show_notes_above_one(int count, const QString& main,
                              const std::pair<QString, QString>& last) {
        std::vector<NoteEventRecord> rows{
            {1, "2000-01-01 00:00:00", last.first, last.second, "Far note", "", ""}};
        for (int i = 0; i < count; ++i)
            rows.push_back({i + 2, "2024-05-01 10:00:00", main, "Desk",
                            QStringLiteral("Note %1").arg(i), "", ""});
        // Duplicate skipping is off, so every prepared row is imported as given.
        store.service.import_entries(store.service.preview_import(rows),
                                     {.skip_duplicates = false});
        show_tab();
        tab.refresh_data();
        QApplication::processEvents();
    }
};

// A column sized to its contents fits every text it holds, even one far below
// the rows in view, which Qt's own measure of nearby rows never reaches.
TEST_F(NotesEventsContentWidthTest, ContentColumnsFitATextHeldFarBelowTheView) {
    // 3000 rows put the far note well below any visible part of the grid.
    show_notes_above_one(3000, QStringLiteral("Work"),
                         {QStringLiteral("Zeta, a main category far wider than the others"),
                          QStringLiteral("A sub category far wider than the others")});
    // The far note is in the last row because id 1 sorts last under the default descending order.
    const int far_row = grid().rowCount() - 1;
    ASSERT_EQ(cell(far_row, u"Event / Note"), QStringLiteral("Far note"));
    const QHeaderView& header = *grid().horizontalHeader();
    // Each content column must be exactly as wide as the far row's cell, as cell_width measures
    // it.
    for (const char16_t* heading : {u"Main Category", u"Sub Category"})
        EXPECT_EQ(header.sectionSize(column_of(heading)), cell_width(far_row, heading))
            << QString::fromUtf16(heading).toStdString();
    render_to(QStringLiteral("notes_events_tab_wide_texts_far_below_the_view"));
    // The widths follow every row held, not only those a filter shows.
    type(tab.text_filter, "Note 1");
    ASSERT_TRUE(grid().isRowHidden(far_row));
    QApplication::processEvents();
    EXPECT_EQ(header.sectionSize(column_of(u"Main Category")),
              cell_width(far_row, u"Main Category"));
}

// A content-sized column fits its widest text as the grid's own font draws
// it: texts of one length differ in width, and a new font for the grid
// changes every width at once, without a reload.
TEST_F(NotesEventsContentWidthTest, ContentColumnsMeasureEachTextInTheGridsFont) {
    // "iiiiiiiiiiii" and "WWWWWWWWWWWW" both have twelve letters, but in a proportional font the
    // W's are wider. Counting characters would size the column wrongly.
    show_notes_above_one(300, QStringLiteral("iiiiiiiiiiii"),
                         {QStringLiteral("WWWWWWWWWWWW"), QStringLiteral("Desk")});
    const int wide = row_of(1);
    ASSERT_GT(cell_width(wide, u"Main Category"), cell_width(row_of(2), u"Main Category"));
    const QHeaderView& header = *grid().horizontalHeader();
    EXPECT_EQ(header.sectionSize(column_of(u"Main Category")), cell_width(wide, u"Main Category"));

    const int before = cell_width(wide, u"Main Category");
    QFont font = grid().font();
    // QFontInfo gives the pixel size actually used, even when the font was set in points. This
    // doubles the real size.
    font.setPixelSize(2 * QFontInfo(font).pixelSize());
    grid().setFont(font);
    // There is no refresh_data here. Only the font change, followed by event processing, must
    // bring the column to its new width.
    QApplication::processEvents();
    ASSERT_GT(cell_width(wide, u"Main Category"), before);
    EXPECT_EQ(header.sectionSize(column_of(u"Main Category")), cell_width(wide, u"Main Category"));
}

TEST_F(NotesEventsTabTest, TheIdColumnFitsAPowerOfTenBesideShorterIds) {
    // One note per id from IDS_ACROSS_POWERS_OF_TEN, so ids with more digits sit beside shorter
    // ones in the same column.
    std::vector<NoteEventRecord> rows;
    for (const std::int64_t id : IDS_ACROSS_POWERS_OF_TEN)
        rows.push_back(
            csv_note(id, "2024-05-01 10:00:00", note("Work", QStringLiteral("Note %1").arg(id))));
    store.service.import_entries(store.service.preview_import(rows), {.skip_duplicates = false});
    show_tab();
    // The indicator is set before the reload because the fill sorts by it. ids() then returns the
    // ids in ascending order.
    sort_by(column_of(u"ID"), Qt::AscendingOrder);
    tab.refresh_data();
    QApplication::processEvents();
    ASSERT_EQ(ids(), IDS_ACROSS_POWERS_OF_TEN);
    expect_every_id_fits();
}

TEST_F(NotesEventsTabTest, DeadlinesOfUnfinishedEntriesAreColouredAgainstTheClocksToday) {
    // The names used here for the hex colours of the cases below.
    const QString red = "#DC3545", white = "#FFFFFF", orange = "#FD7E14", dark = "#212529";
    const struct {
        const char* note;
        const char* deadline;
        const char* status;
        QString deadline_background;  // empty: no colour
        QString deadline_text;
        QString status_background;
        QString status_text;
    } cases[] = {
        {"yesterday", "2024-05-09", "Not Complete", red, white, red, white},
        {"today", "2024-05-10", "Not Complete", orange, dark, red, white},
        {"tomorrow", "2024-05-11", "Not Complete", {}, {}, red, white},
        {"basic form, yesterday", "20240509", "Not Complete", red, white, red, white},
        {"week date, today", "2024-W19-5", "Not Complete", orange, dark, red, white},
        {"week without day, Monday next", "2024W20", "Not Complete", {}, {}, red, white},
        {"past, in progress", "2024-05-01", "In Progress", {}, {}, "#FFC107", dark},
        {"past, complete", "2024-05-01", "Complete", {}, {}, "#198754", white},
        {"past, cancelled", "2024-05-01", "Cancelled", {}, {}, {}, {}},
        {"past, no status", "2024-05-01", "", {}, {}, {}, {}},
        {"no deadline", "", "Not Complete", {}, {}, red, white},
        {"unreadable date", "2024-13-45", "Not Complete", {}, {}, red, white},
        {"unreadable word", "yesterday", "Not Complete", {}, {}, red, white},
    };
    // Past the service, so that an unreadable deadline can be stored too.
    for (const auto& c : cases) store.repository.insert(note("M", c.note, c.deadline, c.status));
    tab.refresh_data();

    for (const auto& c : cases) {
        // Each note text is unique, so its index in the displayed note column identifies its row.
        const int row = static_cast<int>(column(u"Event / Note").indexOf(c.note));
        ASSERT_GE(row, 0) << c.note;
        const QTableWidgetItem* deadline = tab.table->item(row, 5);
        const QTableWidgetItem* status = tab.table->item(row, 6);
        EXPECT_EQ(deadline->text(), QString::fromUtf8(c.deadline)) << c.note;
        // An empty expected colour means the role holds no data at all, not a transparent or
        // default brush.
        if (c.deadline_background.isEmpty()) {
            EXPECT_FALSE(deadline->data(Qt::BackgroundRole).isValid()) << c.note;
            EXPECT_FALSE(deadline->data(Qt::ForegroundRole).isValid()) << c.note;
        } else {
            EXPECT_EQ(deadline->background().color(), QColor(c.deadline_background)) << c.note;
            EXPECT_EQ(deadline->foreground().color(), QColor(c.deadline_text)) << c.note;
        }
        if (c.status_background.isEmpty()) {
            EXPECT_FALSE(status->data(Qt::BackgroundRole).isValid()) << c.note;
        } else {
            EXPECT_EQ(status->background().color(), QColor(c.status_background)) << c.note;
            EXPECT_EQ(status->foreground().color(), QColor(c.status_text)) << c.note;
        }
        // Colours mark a cell's state; neither cell is ever made bold.
        EXPECT_FALSE(deadline->font().bold() || status->font().bold()) << c.note;
    }
    EXPECT_TRUE(tab.table->isSortingEnabled());
    // Every inserted record gets a row, including the ones with unreadable deadlines.
    EXPECT_EQ(tab.table->rowCount(), static_cast<int>(std::size(cases)));
}

TEST_F(NotesEventsTabTest, OverdueShowsOnlyUnfinishedEntriesPastTheirDeadline) {
    // Past (also as a week date), today, tomorrow and none, under every status.
    const QStringList deadlines{"2024-05-09", "2024-W19-4", "2024-05-10", "2024-05-11", ""};
    // 5 statuses times 5 deadlines gives 25 notes. Each note reads "status|deadline", so it is
    // unique and names its own case.
    for (const QString& status : statuses())
        for (const QString& deadline : deadlines)
            add("M", status + u'|' + deadline, deadline, status);
    tab.refresh_data();
    show_tab();

    tab.deadline_filter->setCurrentText("Overdue");

    QStringList notes = shown(u"Event / Note");
    notes.sort();
    // Only Not Complete and In Progress rows with a past deadline stay. That is 2 statuses times 2
    // past forms, or 4 rows. Complete, Cancelled and empty statuses never count as overdue.
    EXPECT_EQ(notes, (QStringList{"In Progress|2024-05-09", "In Progress|2024-W19-4",
                                  "Not Complete|2024-05-09", "Not Complete|2024-W19-4"}));
    EXPECT_EQ(tab.visible_count_edit->text(), QStringLiteral("4"));
}

// "Today" is the local calendar date, also where it is not the date in UTC.
TEST_F(NotesEventsTabTest, TodayIsTheLocalDateFarFromUtcNearMidnight) {
    const struct {
        const char* zone;  // POSIX form: the sign is the opposite of the offset's
        QDateTime now;
        QString due_today;
        QString overdue;
    } cases[] = {
        // 00:30 on 11 May, while it is still 10 May in UTC.
        {"<+14>-14", QDateTime(QDate(2024, 5, 10), QTime(10, 30), Qt::UTC), "2024-05-11",
         "2024-05-10"},
        // 23:30 on 10 May, while it is already 11 May in UTC.
        {"<-12>+12", QDateTime(QDate(2024, 5, 11), QTime(11, 30), Qt::UTC), "2024-05-10",
         "2024-05-09"},
    };
    // Two records without deadlines. Each case then rewrites their deadlines for its zone.
    const std::int64_t due_id = add("M", "due", "", "Not Complete");
    const std::int64_t overdue_id = add("M", "overdue", "", "Not Complete");
    for (const auto& c : cases) {
        // One record is updated to the zone's local today and the other to the day before.
        ASSERT_TRUE(
            store.service.update_entry(due_id, note("M", "due", c.due_today, "Not Complete")));
        ASSERT_TRUE(store.service.update_entry(overdue_id,
                                               note("M", "overdue", c.overdue, "Not Complete")));
        QDate today;
        {
            // ScopedEnv puts TZ back when the block ends.
            ScopedEnv env;
            env.set("TZ", QByteArray(c.zone));
            // tzset makes the C runtime re-read TZ. Without it, local-time conversions could go on
            // using the previous zone.
            tzset();
            // The clock gives local time, as the system clock does.
            const qint64 seconds = c.now.toSecsSinceEpoch();
            // The tab is built and used only inside the block, while the zone is active.
            NotesEventsTab local(store.service, prompts,
                                 [seconds] { return QDateTime::fromSecsSinceEpoch(seconds); });
            local.refresh_data();
            local.deadline_filter->setCurrentText("Due Today");
            ASSERT_GE(local.table->rowCount(), 2) << c.zone;
            // Only two records exist and the filter hides one of them, so the shown row is 0
            // unless row 0 is the hidden one.
            const int row = local.table->isRowHidden(0) ? 1 : 0;
            EXPECT_EQ(local.table->item(row, 4)->text(), QStringLiteral("due")) << c.zone;
            EXPECT_EQ(local.table->item(row, 5)->background().color(), QColor("#FD7E14")) << c.zone;
            EXPECT_EQ(local.visible_count_edit->text(), QStringLiteral("1")) << c.zone;
            local.deadline_filter->setCurrentText("Overdue");
            const int overdue_row = local.table->isRowHidden(0) ? 1 : 0;
            EXPECT_EQ(local.table->item(overdue_row, 4)->text(), QStringLiteral("overdue"))
                << c.zone;
            EXPECT_EQ(local.visible_count_edit->text(), QStringLiteral("1")) << c.zone;
            // The deadline editor starts on the tab's own idea of today, so reading it shows which
            // date the tab took as today.
            today = local.deadline_edit->date();
        }
        // TZ has been restored by now. Calling tzset again keeps the changed zone from leaking
        // into later checks.
        tzset();
        EXPECT_EQ(today.toString(Qt::ISODate), c.due_today) << c.zone;
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// ---- Filters --------------------------------------------------------------------------------

// Eight records with fixed ids and entry dates, today being 10 May 2024.
class NotesEventsFilterTest : public NotesEventsTabTest {
protected:
    // Eight records get ids 101 to 108 and entry dates 1 to 8 February 2023 at 09:00. "Check-up",
    // the third record, has id 103 and the date 2023-02-03.
    void SetUp() override {
        const NoteTexts rows[] = {
            {"Bank", "Online", "Pay rent", "2024-05-09", "Not Complete"},
            {"Bank", "Branch", "Open account", "2024-05-01", "In Progress"},
            {"Health", "Dentist", "Check-up", "2024-05-10", "Complete"},
            {"Straße", "", "Umzug", "2024-06-01", ""},
            {"Work", "Office", "Old task", "2024-04-01", "Complete"},
            {"Work", "", "Idea", "", "Cancelled"},
            {"Home", "", "Broken date", "2024-13-45", "Not Complete"},
            {"Urban", "", "Garden", "", "Not Complete"},
        };
        std::vector<NoteEventRecord> records;
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            records.push_back(note_event_record(static_cast<std::int64_t>(101 + i),
                                                QStringLiteral("2023-02-0%1 09:00:00").arg(i + 1),
                                                rows[i].values()));
        }
        // preserve_ids keeps ids 101 to 108 instead of letting the store assign new ones.
        store.repository.import_records(records, {.preserve_ids = true});
        tab.refresh_data();
        show_tab();
    }

    // Sorting the shown notes makes comparisons independent of the grid's row order.
    QStringList shown_notes() const {
        QStringList notes = shown(u"Event / Note");
        notes.sort();
        return notes;
    }
};

TEST_F(NotesEventsFilterTest, EachFilterNarrowsTheRowsByItsOwnRule) {
    const QStringList all{"Broken date", "Check-up",     "Garden",   "Idea",
                          "Old task",    "Open account", "Pay rent", "Umzug"};
    // Matching is substring, case-insensitive and trimmed. "ban" matches both Bank and Urban, and
    // " BANK " matches Bank only. "STRASSE" matches Straße by case folding, and "complete" matches
    // both Not Complete and Complete. Due Today includes the Complete "Check-up". No Deadline
    // leaves out the unreadable "2024-13-45", and "103" finds nothing because ids are not
    // searched.
    const struct {
        const char* main;
        const char* sub;
        const char* status;
        const char* deadline;
        const char* search;
        QStringList expected;
    } cases[] = {
        {"", "", "", "All Deadlines", "", all},
        {"ban", "", "", "All Deadlines", "", {"Garden", "Open account", "Pay rent"}},
        {" BANK ", "", "", "All Deadlines", "", {"Open account", "Pay rent"}},
        {"STRASSE", "", "", "All Deadlines", "", {"Umzug"}},
        {"", "o", "", "All Deadlines", "", {"Old task", "Pay rent"}},
        {"",
         "",
         "complete",
         "All Deadlines",
         "",
         {"Broken date", "Check-up", "Garden", "Old task", "Pay rent"}},
        {"", "", "not", "All Deadlines", "", {"Broken date", "Garden", "Pay rent"}},
        {"", "", "", "Overdue", "", {"Open account", "Pay rent"}},
        {"", "", "", "Due Today", "", {"Check-up"}},
        {"", "", "", "Upcoming", "", {"Umzug"}},
        {"", "", "", "No Deadline", "", {"Garden", "Idea"}},
        {"work", "", "", "No Deadline", "", {"Idea"}},
        {"", "", "", "All Deadlines", " umzug ", {"Umzug"}},
        {"", "", "", "All Deadlines", "2024-06", {"Umzug"}},
        {"", "", "", "All Deadlines", "2023-02-03", {"Check-up"}},
        {"", "", "", "All Deadlines", "progress", {"Open account"}},
        {"", "", "", "All Deadlines", "straße", {"Umzug"}},
        // Ids are never searched.
        {"", "", "", "All Deadlines", "103", {}},
    };
    // Each case starts from cleared filters, then sets all five filters. Even empty texts are
    // typed, so the order of filter changes is always the same.
    for (const auto& c : cases) {
        click(tab.clear_filters_button);
        type(tab.main_filter, QString::fromUtf8(c.main));
        type(tab.sub_filter, QString::fromUtf8(c.sub));
        type(tab.status_filter, QString::fromUtf8(c.status));
        // The deadline combo is not editable, so setCurrentText picks the matching fixed item.
        tab.deadline_filter->setCurrentText(QString::fromUtf8(c.deadline));
        type(tab.text_filter, QString::fromUtf8(c.search));
        const QString label =
            QStringLiteral("%1|%2|%3|%4|%5").arg(c.main, c.sub, c.status, c.deadline, c.search);
        EXPECT_EQ(shown_notes(), c.expected) << label.toStdString();
        EXPECT_EQ(tab.visible_count_edit->text(), QString::number(c.expected.size()));
        // Exporting the visible rows only makes sense when at least one row shows. Exporting all
        // rows does not depend on the filters.
        EXPECT_EQ(tab.export_visible_button->isEnabled(), !c.expected.isEmpty());
        EXPECT_TRUE(tab.export_all_button->isEnabled());
    }
    // The empty first entry of the status list removes the status filter.
    click(tab.clear_filters_button);
    type(tab.status_filter, "complete");
    // Index 0 is the empty status entry, which replaces the typed "complete" and lifts the status
    // filter.
    tab.status_filter->setCurrentIndex(0);
    EXPECT_EQ(shown_notes(), all);
    // No guard flag is left set after all these filter changes.
    EXPECT_FALSE(NotesEventsTabTestAccess::any_guard_set(tab));
}

// Sorting a list whose rows a filter hides orders them as with every row
// shown, equal texts included: texts equal but for case, deadlines, statuses.
class NotesEventsSortTest : public NotesEventsTabTest {
protected:
    // Imports `rows`, shows them and checks the sorts with "call" searched,
    // in each collation.
    void expect_filtered_sorts_of(const std::vector<NoteEventRecord>& rows) {
        // Duplicate skipping is off, so every row is imported, including rows whose texts repeat.
        store.service.import_entries(store.service.preview_import(rows),
                                     {.skip_duplicates = false});
        show_tab();
        // The shared check gets three steps: a reload that can hide rows until a filter, applying
        // the "call" search, and clearing it again.
        expect_filtered_sorts_keep_the_order_in_each_collation(
            [&](bool require_filter) {
                // The fill sorts by the header's indicator: the same one for every start.
                sort_by(0, Qt::DescendingOrder);
                // require_filter is passed through, so the check can start both from a normal load
                // and from the hide-until-filter state.
                tab.refresh_data(std::nullopt, require_filter);
            },
            [&] { type(tab.text_filter, "call"); }, [&] { tab.text_filter->clear(); });
    }
};

TEST_F(NotesEventsSortTest, AFilteredSortOrdersTheShownRowsAsAnUnfilteredSort) {
    // The main categories differ only in case or accent, and so do the subs. "2024-05-09" and
    // "20240509" are the same date in two forms. The sort has to keep every one of these ties in
    // the same order as the unfiltered grid.
    const char* mains[] = {"Work", "work", "\u00C4pfel", "Home"};
    const char* subs[] = {"x", "", "X"};
    const char* deadlines[] = {"", "2024-05-09", "20240509", "2024-05-10"};
    std::vector<NoteEventRecord> rows;
    // For example, i = 5 gives "work", sub "X", "call back", deadline "20240509" and the first
    // status. The odd rows hold "call back", so the search "call" shows those 8 rows and hides the
    // 8 "done" rows.
    for (int i = 0; i < 16; ++i)
        rows.push_back({i + 1, i % 2 ? "2024-05-01 10:00:00" : "2024-05-02 09:00:00",
                        QString::fromUtf8(mains[i % 4]), subs[i % 3], i % 2 ? "call back" : "done",
                        deadlines[(i / 2) % 4],
                        NOTES_EVENTS_STATUSES[static_cast<std::size_t>(i % 5)].toString()});
    expect_filtered_sorts_of(rows);
}

// The same with a few hundred rows, many sharing each sort text, where an
// unstable sort would move rows among their equals, in each collation.
TEST_F(NotesEventsSortTest, AFilteredSortOfManyTiedRowsOrdersThemAsAnUnfilteredSort) {
    const char* mains[] = {"Caf\u00E9", "Cafe\u0301", "Work", "work"};
    const char* subs[] = {"x", "", "Caf\u00E9", "Cafe\u0301"};
    const char* notes[] = {"call back", "done", "Caf\u00E9 call", "Cafe\u0301 call"};
    const char* deadlines[] = {"", "2024-05-09", "20240509", "2024-05-10"};
    std::vector<NoteEventRecord> rows;
    // The index steps i % 4, (i / 3) % 4, (i / 2) % 4 and (i / 5) % 4 combine the texts
    // differently across the 300 rows. Every sort text is shared by many rows.
    for (int i = 0; i < 300; ++i)
        rows.push_back({i + 1, i % 2 ? "2024-05-01 10:00:00" : "2024-05-02 09:00:00",
                        QString::fromUtf8(mains[i % 4]), QString::fromUtf8(subs[(i / 3) % 4]),
                        QString::fromUtf8(notes[(i / 2) % 4]), deadlines[(i / 5) % 4],
                        NOTES_EVENTS_STATUSES[static_cast<std::size_t>(i % 5)].toString()});
    expect_filtered_sorts_of(rows);
}

TEST_F(NotesEventsFilterTest, OptionListsFollowTheStoreAndKeepTypedTexts) {
    // The option lists hold the store's distinct main categories in sorted order, with Straße
    // between Home and Urban. The form's main combo gets the same list.
    EXPECT_EQ(items(tab.main_filter),
              (QStringList{"Bank", "Health", "Home", "Straße", "Urban", "Work"}));
    EXPECT_EQ(items(tab.main_category_combo), items(tab.main_filter));
    EXPECT_EQ(items(tab.status_filter), statuses());
    // No main category is chosen yet, so the sub filter has no options.
    EXPECT_TRUE(items(tab.sub_filter).isEmpty());

    type(tab.sub_filter, "zzz");
    type(tab.main_filter, "Ban");
    // "Ban" only partly names a category, so no sub list loads. Sub options follow a full category
    // name, not a substring.
    EXPECT_TRUE(items(tab.sub_filter).isEmpty());
    QTest::keyClick(tab.main_filter->lineEdit(), Qt::Key_K);
    // One more keystroke completes the name, and the sub options become Bank's subs in sorted
    // order.
    EXPECT_EQ(items(tab.sub_filter), (QStringList{"Branch", "Online"}));
    type(tab.main_filter, " bank ");
    // Case and surrounding spaces don't matter when picking the sub list.
    EXPECT_EQ(items(tab.sub_filter), (QStringList{"Branch", "Online"}));
    // The typed "zzz" stays in the sub filter even though it is not one of the options.
    EXPECT_EQ(tab.sub_filter->currentText(), QStringLiteral("zzz"));
    // No Bank row has a sub category containing "zzz", so nothing shows.
    EXPECT_TRUE(shown_notes().isEmpty());

    type(tab.main_category_combo, "work");
    // The form's sub list follows the typed main category in the same way. Work's empty sub
    // category is not offered.
    EXPECT_EQ(items(tab.subcategory_combo), QStringList{"Office"});
    type(tab.subcategory_combo, "Desk");
    // A reload rebuilds the option lists but keeps every typed text in the filters and the form.
    tab.refresh_data();
    EXPECT_EQ(tab.main_category_combo->currentText(), QStringLiteral("work"));
    EXPECT_EQ(tab.subcategory_combo->currentText(), QStringLiteral("Desk"));
    EXPECT_EQ(tab.main_filter->currentText(), QStringLiteral(" bank "));
    EXPECT_EQ(tab.sub_filter->currentText(), QStringLiteral("zzz"));

    // CLEAR FILTERS keeps the lists.
    click(tab.clear_filters_button);
    // The filter text is cleared, but the six options stay and all eight rows show again.
    EXPECT_EQ(tab.main_filter->currentText(), QString());
    EXPECT_EQ(items(tab.main_filter).size(), 6);
    EXPECT_EQ(items(tab.status_filter), statuses());
    EXPECT_EQ(shown_notes().size(), 8);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(NotesEventsTabTest, ASearchFindsPartsOfCharactersBeyondTheBasicPlane) {
    // The emoji lies outside the basic plane, so the QString stores it as a surrogate pair of two
    // code units.
    add("Fun", QStringLiteral("Party \U0001F600"));
    add("Work", "Plain");
    tab.refresh_data();
    // The first half of the emoji's surrogate pair, as substring containment sees it.
    tab.text_filter->setText(QString(QChar(0xD83D)));
    EXPECT_EQ(shown(u"Event / Note"), QStringList{QStringLiteral("Party \U0001F600")});
    tab.text_filter->setText(QStringLiteral("\U0001F600"));
    EXPECT_EQ(shown(u"Event / Note"), QStringList{QStringLiteral("Party \U0001F600")});
}

TEST_F(NotesEventsFilterTest, HiddenRowsAfterUnlockComeBackWithAnyFilterOrClearFilters) {
    // In the hidden state no row shows, the count reads "0", and only exporting all rows stays
    // possible.
    const auto hidden = [this] {
        return shown_notes().isEmpty() && tab.visible_count_edit->text() == "0" &&
               !tab.export_visible_button->isEnabled() && tab.export_all_button->isEnabled();
    };
    // The date column width is taken while every row is still visible.
    const int date_width = tab.table->horizontalHeader()->sectionSize(1);
    // All eight records are loaded, but require_filter hides every row until a filter is set.
    tab.refresh_data(std::nullopt, true);
    EXPECT_TRUE(hidden());
    EXPECT_EQ(NotesEventsTabTestAccess::records(tab).size(), 8u);
    // A search of spaces alone is trimmed to nothing and does not count as a filter.
    type(tab.text_filter, "   ");
    EXPECT_TRUE(hidden());

    // A deadline choice counts as a filter here; emptying it afterwards shows every row.
    tab.deadline_filter->setCurrentText("Upcoming");
    // "Upcoming" shows only Umzug, due 1 June.
    EXPECT_EQ(shown_notes(), QStringList{"Umzug"});
    // Columns measured while every row was hidden fit the rows shown again.
    EXPECT_EQ(tab.table->horizontalHeader()->sectionSize(1), date_width);
    // The first filter already ended the hiding, so going back to "All Deadlines" shows every row.
    tab.deadline_filter->setCurrentText("All Deadlines");
    EXPECT_EQ(shown_notes().size(), 8);

    // Clearing the filters ends the state here.
    tab.refresh_data(std::nullopt, true);
    EXPECT_TRUE(hidden());
    // Clearing the filters also ends the hiding and resets the flag.
    click(tab.clear_filters_button);
    EXPECT_EQ(shown_notes().size(), 8);
    EXPECT_FALSE(NotesEventsTabTestAccess::hide_grid_until_filter(tab));

    // A filter that is still set shows its rows at once.
    type(tab.main_filter, "work");
    // With "work" still typed in, require_filter hides nothing, and the matching rows show at
    // once.
    tab.refresh_data(std::nullopt, true);
    EXPECT_EQ(shown_notes(), (QStringList{"Idea", "Old task"}));
    click(tab.clear_filters_button);

    // With a record to select, and at any later refresh, nothing is hidden.
    tab.refresh_data(103, true);
    EXPECT_EQ(shown_notes().size(), 8);
    EXPECT_EQ(selected(), 103);
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("Check-up"));
    tab.refresh_data(std::nullopt, true);
    tab.refresh_data();
    EXPECT_EQ(shown_notes().size(), 8);
    EXPECT_TRUE(prompts.messages().empty());
}

// The first filter ends the state even when it matches no row: emptied
// again, it shows every row.
TEST_F(NotesEventsFilterTest, AFirstFilterThatMatchesNothingEndsTheHiding) {
    // Each text filter in turn must end the hiding with its first keystroke.
    for (QLineEdit* filter : {tab.main_filter->lineEdit(), tab.sub_filter->lineEdit(),
                              tab.status_filter->lineEdit(), tab.text_filter}) {
        tab.refresh_data(std::nullopt, true);
        ASSERT_TRUE(shown_notes().isEmpty());
        // Focus goes to the edit so the simulated keystrokes reach it.
        filter->setFocus();
        QTest::keyClicks(filter, "zzz");
        EXPECT_TRUE(shown_notes().isEmpty());
        // Three backspaces delete "zzz". The filter is empty again, and since the hiding already
        // ended, all eight rows show.
        for (int i = 0; i < 3; ++i) QTest::keyClick(filter, Qt::Key_Backspace);
        EXPECT_EQ(shown_notes().size(), 8);
        EXPECT_EQ(tab.visible_count_edit->text(), QStringLiteral("8"));
    }
}

// ---- Selection and the form -----------------------------------------------------------------

TEST_F(NotesEventsFilterTest, SelectingARowLoadsItAndACleardSelectionKeepsTheForm) {
    // Selecting record 101 fills the form. The sub list follows its main category, Bank.
    click_row(row_of(101));
    EXPECT_EQ(selected(), 101);
    EXPECT_EQ(tab.main_category_combo->currentText(), QStringLiteral("Bank"));
    EXPECT_EQ(items(tab.subcategory_combo), (QStringList{"Branch", "Online"}));
    EXPECT_EQ(tab.subcategory_combo->currentText(), QStringLiteral("Online"));
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("Pay rent"));
    EXPECT_TRUE(tab.deadline_checkbox->isChecked());
    EXPECT_TRUE(tab.deadline_edit->isEnabled());
    EXPECT_EQ(tab.deadline_edit->date(), QDate(2024, 5, 9));
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Not Complete"));

    // No deadline: the box is cleared and the disabled editor keeps its date.
    click_row(row_of(106));
    EXPECT_FALSE(tab.deadline_checkbox->isChecked());
    EXPECT_FALSE(tab.deadline_edit->isEnabled());
    // The editor keeps 9 May from the previous record, because a record without a deadline leaves
    // the date alone.
    EXPECT_EQ(tab.deadline_edit->date(), QDate(2024, 5, 9));
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Cancelled"));
    // Ticking the box only enables the editor; the date stays 9 May.
    click(tab.deadline_checkbox);
    EXPECT_TRUE(tab.deadline_edit->isEnabled());
    EXPECT_EQ(tab.deadline_edit->date(), QDate(2024, 5, 9));

    // A reload without a record to select leaves the form and the remembered record.
    tab.refresh_data();
    // The grid loses its selection on reload, but the tab still holds record 106 and the form
    // keeps "Idea".
    EXPECT_TRUE(tab.table->selectedItems().isEmpty());
    EXPECT_EQ(selected(), 106);
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("Idea"));
    EXPECT_TRUE(prompts.messages().empty());
}

// ---- Failures and the reset -------------------------------------------------------------------

TEST_F(NotesEventsTabTest, AFailedLoadShowsItsBoxAndChangesNothing) {
    // The record has a deadline and a sub category, so the form and the list both show several of
    // its texts.
    const std::int64_t id = add("Bank", "Pay rent", "2024-06-01", "Not Complete", "Online");
    show_tab();
    // The record is selected and then filtered. The snapshot captures the texts of every widget in
    // this state.
    tab.refresh_data(id);
    type(tab.text_filter, "pay");
    const QStringList before = widget_texts(tab);

    // Three causes of failure, each with its error text. They are applied one after another to the
    // same store, so every case starts from the state the previous one left.
    const struct {
        const char* name;
        std::function<void()> break_store;
        QString error;
    } cases[] = {
        {"locked", [&] { store.lock(); },
         QStringLiteral("Unlock the encryption password before accessing data.")},
        {"no session",
         [&] { DatabaseTestAccess::hold_password_only(store.database, FIXTURE_PASSWORD); },
         QStringLiteral("The encrypted database session is not available.")},
        {"library error",
         [&] {
             // A working session is restored after the previous case, so the failure comes only
             // from the renamed table when the library runs the query.
             DatabaseTestAccess::release(store.database);
             DatabaseTestAccess::hold_session(store.database);
             store.database.execute(QStringLiteral("ALTER TABLE notes_events RENAME TO away"));
         },
         QStringLiteral("no such table: notes_events")},
    };
    for (const auto& c : cases) {
        c.break_store();
        // The answer is queued for the critical box. The count taken next shows exactly one new
        // box.
        prompts.answer(QMessageBox::Ok);
        const std::size_t boxes = prompts.messages().size();

        // require_filter is asked for here, but a failed load must not set it.
        tab.refresh_data(std::nullopt, true);

        ASSERT_EQ(prompts.messages().size(), boxes + 1) << c.name;
        expect_box(boxes, Kind::Critical, QStringLiteral("Notes and Events Load Error"),
                   QStringLiteral("Unable to load notes and events:\n\n") + c.error);
        // Every widget text equals the snapshot: the failed load changed nothing on screen.
        EXPECT_EQ(widget_texts(tab), before) << c.name;
        EXPECT_EQ(selected(), id) << c.name;
        EXPECT_FALSE(NotesEventsTabTestAccess::hide_grid_until_filter(tab)) << c.name;
        // The previous row is still shown, and it is still filtered by "pay".
        EXPECT_EQ(shown(u"ID"), QStringList{QString::number(id)}) << c.name;
    }
}

// The store locks while the list fills, after the records were read, so the
// lists read behind them fail: the filters still decide which rows show.
TEST_F(NotesEventsTabTest, ListsThatCannotBeReadAfterTheLoadLeaveTheRowsFiltered) {
    add("Bank", "Pay rent");
    add("Home", "Fix the door");
    show_tab();
    const struct {
        const char* name;
        bool require_filter;
        const char* search;
        QStringList shown_notes;
    } cases[] = {
        {"hidden until a filter", true, "", {}},
        {"a search typed before", false, "door", {"Fix the door"}},
    };
    for (const auto& c : cases) {
        type(tab.text_filter, QString::fromUtf8(c.search));
        // This first reload runs with the store open, so each case starts from a normal fill.
        tab.refresh_data();
        // The store locks on the first row inserted. The records have been read by then, so only
        // the reads made later in the fill fail.
        const QMetaObject::Connection lock_during_fill = QObject::connect(
            tab.table->model(), &QAbstractItemModel::rowsInserted, &tab, [this] { store.lock(); });
        prompts.answer(QMessageBox::Ok);
        const std::size_t boxes = prompts.messages().size();

        tab.refresh_data(std::nullopt, c.require_filter);

        // The lock hook is removed at once, so it cannot fire on later fills.
        QObject::disconnect(lock_during_fill);
        ASSERT_EQ(prompts.messages().size(), boxes + 1) << c.name;
        expect_box(boxes, Kind::Critical, QStringLiteral("Notes and Events Load Error"),
                   QStringLiteral("Unable to load notes and events:\n\n"
                                  "Unlock the encryption password before accessing data."));
        // Both rows stay in the grid and the filters still decide what shows. The hidden case
        // shows nothing, and "door" shows one row.
        EXPECT_EQ(tab.table->rowCount(), 2) << c.name;
        EXPECT_EQ(shown(u"Event / Note"), c.shown_notes) << c.name;
        EXPECT_EQ(tab.visible_count_edit->text(), QString::number(c.shown_notes.size())) << c.name;
        // The session is reopened so the next case can read the store.
        DatabaseTestAccess::hold_session(store.database);
    }
}

TEST_F(NotesEventsTabTest, ResetLeavesNoStoredTextInAnyWidgetAndAsksNothingOfTheStore) {
    // Resetting a tab that never loaded must work without raising any prompt.
    tab.reset_view();  // never loaded
    // These texts are unusual, so finding one of them in any widget can only come from the record.
    const QStringList stored_texts{"Zanzibar", "Quokka", "Xylophone", "2031-07-19"};
    const std::int64_t id = add("Zanzibar", "Xylophone", "2031-07-19", "Complete", "Quokka");
    show_tab();
    tab.refresh_data();
    click_row(row_of(id));
    type(tab.main_filter, "Zanz");
    type(tab.text_filter, "Xylo");
    tab.deadline_filter->setCurrentText("Upcoming");
    ASSERT_TRUE(shows_any_of(tab, stored_texts));
    // The store is locked before the reset. Any read during the reset would fail and raise a box,
    // which the empty prompts check at the end rules out.
    store.lock();

    tab.reset_view();

    EXPECT_FALSE(shows_any_of(tab, stored_texts));
    // Every line edit's undo history is cleared too, so an undo cannot bring a stored text back.
    for (const QLineEdit* edit : tab.findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->isUndoAvailable()) << edit->text().toStdString();
    EXPECT_FALSE(tab.event_note_edit->document()->isUndoAvailable());
    EXPECT_EQ(tab.table->rowCount(), 0);
    EXPECT_TRUE(NotesEventsTabTestAccess::records(tab).empty());
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_FALSE(NotesEventsTabTestAccess::hide_grid_until_filter(tab));
    EXPECT_EQ(tab.visible_count_edit->text(), QStringLiteral("0"));
    // After a reset both export buttons are disabled. At construction they are enabled.
    EXPECT_FALSE(tab.export_visible_button->isEnabled());
    EXPECT_FALSE(tab.export_all_button->isEnabled());
    for (const QComboBox* combo : {tab.main_filter, tab.sub_filter, tab.status_filter,
                                   tab.main_category_combo, tab.subcategory_combo}) {
        EXPECT_EQ(combo->count(), 0);
        EXPECT_EQ(combo->currentText(), QString());
    }
    // The deadline filter's fixed list survives the reset, and its choice goes back to "All
    // Deadlines".
    EXPECT_EQ(items(tab.deadline_filter), DEADLINE_FILTERS);
    EXPECT_EQ(tab.deadline_filter->currentText(), QStringLiteral("All Deadlines"));
    EXPECT_FALSE(tab.deadline_checkbox->isChecked());
    EXPECT_EQ(tab.deadline_edit->date(), TODAY);
    EXPECT_EQ(tab.status_combo->currentIndex(), 0);
    EXPECT_TRUE(prompts.messages().empty());
    // No guard flag is left set by the reset.
    EXPECT_FALSE(NotesEventsTabTestAccess::any_guard_set(tab));
}

}  // namespace
}  // namespace vaspen::test
