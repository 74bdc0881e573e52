// The actions on the grids of both record tabs that touch every row (a
// click on a heading, a reload, a filter keystroke) and a click on a row, at
// 100 000 and 300 000 stored records, each with the painting it causes, in
// three states of the rows: every row shown, most rows hidden by a search
// that shows about one row in nine, and every row hidden by the rule that
// holds until the first filter after an unlock.
//
// Each tab and size in a child process of its own, shown at 1400 by 1000
// pixels:
// - row click: a click on a row not yet selected, which loads its record into
//   the entry form; goal: under 100 ms;
// - heading click: a click on the "ID" heading and on the "Main Category"
//   heading, each sorting every row; goal: under 0.5 s at 100 000 records
//   with every row shown, and no more with rows hidden;
// - reload and filter keystrokes: no more with rows hidden than with every
//   row shown.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/keys_and_values.h"
#include "support/notes_events.h"
#include "support/widget_bench.h"
#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

std::vector<int> sizes() {
    return smoke_run() ? std::vector{1'000} : std::vector{100'000, 300'000};
}

// Shows about one row in nine in both tabs: the sub categories numbered 1
// and 10 to 19 (and 100 in the keys and values).
const QString NARROWING_SEARCH = QStringLiteral("Sub category 1");

// What the timings need of a tab.
struct Grid {
    QTableWidget& table;
    QLineEdit& search;
    // A row's record is in the entry form when `combo` shows the text of
    // that row's `loaded_column`.
    const QComboBox& combo;
    int loaded_column;
    int text_column;  // "Main Category"
    std::function<void(bool require_filter)> reload;
};

int shown_rows(const QTableWidget& table) {
    int shown = 0;
    for (int row = 0; row < table.rowCount(); ++row) shown += table.isRowHidden(row) ? 0 : 1;
    return shown;
}

// The row shown `n`-th from the top (0 for the first).
int nth_shown_row(const QTableWidget& table, int n) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (!table.isRowHidden(row) && n-- == 0) return row;
    std::abort();
}

// Clicks the row shown at `row` as a user would.
void click_row(QTableWidget& table, int row) {
    table.scrollTo(table.model()->index(row, 1));
    QApplication::processEvents();
    const QRect cell = table.visualRect(table.model()->index(row, 1));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
}

// Clicks the heading of `column` as a user would.
void click_heading(QTableWidget& table, int column) {
    QHeaderView& header = *table.horizontalHeader();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(column) + 5, header.height() / 2));
}

// Times a click on the row shown `n`-th, as `key`.
void time_row_click(Grid& grid, int n, const std::string& key, Results& out) {
    const int row = nth_shown_row(grid.table, n);
    out[key] = action_ms(
        key.c_str(), [&] { click_row(grid.table, row); },
        [&] {
            return grid.combo.currentText() == grid.table.item(row, grid.loaded_column)->text();
        });
}

// Times a reload (as `key`), then clicks on the ID and the text heading
// (as `key` with "_id" and "_text"); `shown` rows are in view throughout.
void time_reload_and_sorts(Grid& grid, bool require_filter, int shown, const std::string& key,
                           Results& out) {
    QTableWidget& table = grid.table;
    out["reload_" + key] =
        action_ms(("reload, " + key).c_str(), [&] { grid.reload(require_filter); },
                  [&] { return shown_rows(table) == shown; });
    for (const auto& [column, name] : {std::pair{0, "_id"}, std::pair{grid.text_column, "_text"}})
        out["sort_" + key + name] =
            action_ms(("heading, " + key + name).c_str(), [&] { click_heading(table, column); },
                      [&, column = column] {
                          return table.horizontalHeader()->sortIndicatorSection() == column &&
                                 shown_rows(table) == shown;
                      });
}

// The same state of the rows before each reload: sorted by ID, the
// direction the notes tab starts with.
void sort_by_id(QTableWidget& table) {
    table.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    QApplication::processEvents();
}

void time_grid(Grid& grid, int stored, Results& out) {
    QTableWidget& table = grid.table;
    time_row_click(grid, 2, "row_first", out);
    time_row_click(grid, 5, "row_again", out);

    // Every row shown.
    sort_by_id(table);
    time_reload_and_sorts(grid, false, stored, "all", out);

    // A search that hides most rows, reached by typing its last character.
    sort_by_id(table);
    grid.search.setText(NARROWING_SEARCH.chopped(1));
    QApplication::processEvents();
    const int most = shown_rows(table);
    QTest::keyClick(&grid.search, NARROWING_SEARCH.back().toLatin1());
    QApplication::processEvents();
    const int few = shown_rows(table);
    out["filtered_shown"] = few;
    out["key_widening"] = action_ms(
        "widening keystroke", [&] { QTest::keyClick(&grid.search, Qt::Key_Backspace); },
        [&] { return shown_rows(table) == most; });
    sort_by_id(table);
    out["key_narrowing"] = action_ms(
        "narrowing keystroke",
        [&] { QTest::keyClick(&grid.search, NARROWING_SEARCH.back().toLatin1()); },
        [&] { return shown_rows(table) == few; });
    time_reload_and_sorts(grid, false, few, "filtered", out);
    time_row_click(grid, 5, "row_filtered", out);

    // Every row hidden until the first filter.
    grid.search.clear();
    QApplication::processEvents();
    sort_by_id(table);
    time_reload_and_sorts(grid, true, 0, "hidden", out);
}

void keys_and_values_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::DataTab, VaspenStoreCopy> over(source);
    show_loaded(over.tab);
    Grid grid{*over.tab.data_table,
              *over.tab.text_search,
              *over.tab.main_category_combo,
              ui::table_column(QStringLiteral("Entity")),
              ui::table_column(QStringLiteral("Main Category")),
              [&](bool require_filter) { over.tab.refresh_data(std::nullopt, require_filter); }};
    time_grid(grid, stored, out);
}

// Here a record's main category is the grid's Main Category column.
void notes_events_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::NotesEventsTab, NotesEventsStoreCopy> over(source);
    show_loaded(over.tab);
    const int main = ui::notes_events_column(u"Main Category");
    Grid grid{*over.tab.table,
              *over.tab.text_filter,
              *over.tab.main_category_combo,
              main,
              main,
              [&](bool require_filter) { over.tab.refresh_data(std::nullopt, require_filter); }};
    time_grid(grid, stored, out);
}

void print_size(int stored, const Results& kv, const Results& ne) {
    std::printf("\n%d stored records in each tab; ms with the painting\n", stored);
    std::printf("%-58s %12s %12s\n", "", "Keys/Values", "Notes/Events");
    std::printf("%-58s %12.0f %12.0f\n", "rows shown by the search", kv.at("filtered_shown"),
                ne.at("filtered_shown"));
    for (const auto& [key, label] : {
             std::pair{"row_first", "row click, first after a reload"},
             std::pair{"row_again", "row click, every row shown (goal < 100)"},
             std::pair{"row_filtered", "row click, most rows hidden (goal < 100)"},
             std::pair{"sort_all_id", "ID heading, every row shown (goal < 500 at 100 000)"},
             std::pair{"sort_filtered_id", "ID heading, most rows hidden (goal <= every shown)"},
             std::pair{"sort_hidden_id", "ID heading, every row hidden (goal <= every shown)"},
             std::pair{"sort_all_text", "Main Category heading, every row shown (goal < 500)"},
             std::pair{"sort_filtered_text", "Main Category heading, most rows hidden"},
             std::pair{"sort_hidden_text", "Main Category heading, every row hidden"},
             std::pair{"reload_all", "reload, every row shown"},
             std::pair{"reload_filtered", "reload, most rows hidden (goal <= every shown)"},
             std::pair{"reload_hidden", "reload, every row hidden (goal <= every shown)"},
             std::pair{"key_narrowing", "keystroke hiding most rows"},
             std::pair{"key_widening", "keystroke showing most rows again"},
         })
        std::printf("%-58s %12.1f %12.1f\n", label, kv.at(key), ne.at(key));
    std::printf("%-58s %12.0f %12.0f\n", "peak MB", kv.at("peak_mb"), ne.at("peak_mb"));
}

}  // namespace

int main() {
    for (const int stored : sizes()) {
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const fs::path keys_and_values = folder / "keys_and_values.db";
        const fs::path notes_events = folder / "notes_events.db";
        prepare_keys_and_values(keys_and_values, stored);
        prepare_notes_events(notes_events, stored);
        const Results kv = in_child("keys and values", [&](Results& r) {
            keys_and_values_scenario(keys_and_values, stored, r);
        });
        const Results ne = in_child("notes and events", [&](Results& r) {
            notes_events_scenario(notes_events, stored, r);
        });
        print_size(stored, kv, ne);
    }
    return 0;
}
