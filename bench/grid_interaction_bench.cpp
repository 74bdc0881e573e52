// A click on a row and a click on a heading in the grids of both record tabs
// at 100 000 stored records, each with the painting it causes.
//
// Each tab in a child process of its own, shown at 1400 by 1000 pixels after
// a reload with no filter set:
// - row click: a click on a row not yet selected, which loads its record into
//   the entry form (the first click after the reload, and a later one);
//   goal: under 100 ms;
// - heading click: a click on the "ID" heading and on the "Main Category"
//   heading, each sorting every row; goal: under 0.5 s.
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <cstdio>

#include "support/keys_and_values.h"
#include "support/notes_events.h"
#include "support/widget_bench.h"
#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

int stored() { return smoke_run() ? 1'000 : 100'000; }

// Clicks the row shown at `row` as a user would.
void click_row(QTableWidget& table, int row) {
    const QRect cell = table.visualRect(table.model()->index(row, 1));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
}

// Clicks the heading of `column` as a user would.
void click_heading(QTableWidget& table, int column) {
    QHeaderView& header = *table.horizontalHeader();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(column) + 5, header.height() / 2));
}

// Times the clicks on `table`; a row's record is in the entry form when
// `combo` shows the text of that row's `loaded_column`.
void time_clicks(QTableWidget& table, int main_category_column, const QComboBox& combo,
                 int loaded_column, Results& out) {
    const auto loaded = [&](int row) {
        return combo.currentText() == table.item(row, loaded_column)->text();
    };
    out["row_first_ms"] = action_ms(
        "first row click", [&] { click_row(table, 2); }, [&] { return loaded(2); });
    out["row_again_ms"] = action_ms(
        "later row click", [&] { click_row(table, 5); }, [&] { return loaded(5); });
    const auto sorted_by = [&](int column) {
        return
            [&table, column] { return table.horizontalHeader()->sortIndicatorSection() == column; };
    };
    out["sort_id_ms"] = action_ms(
        "ID heading", [&] { click_heading(table, 0); }, sorted_by(0));
    out["sort_text_ms"] = action_ms(
        "Main Category heading", [&] { click_heading(table, main_category_column); },
        sorted_by(main_category_column));
}

// Here a record's main category is the grid's Entity column.
void keys_and_values_scenario(const fs::path& source, Results& out) {
    TabOverCopy<ui::DataTab, VaspenStoreCopy> over(source);
    show_loaded(over.tab);
    time_clicks(*over.tab.data_table, ui::table_column(QStringLiteral("Main Category")),
                *over.tab.main_category_combo, ui::table_column(QStringLiteral("Entity")), out);
}

void notes_events_scenario(const fs::path& source, Results& out) {
    TabOverCopy<ui::NotesEventsTab, NotesEventsStoreCopy> over(source);
    show_loaded(over.tab);
    const int main = ui::notes_events_column(u"Main Category");
    time_clicks(*over.tab.table, main, *over.tab.main_category_combo, main, out);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path keys_and_values = folder / "keys_and_values.db";
    const fs::path notes_events = folder / "notes_events.db";
    prepare_keys_and_values(keys_and_values, stored());
    prepare_notes_events(notes_events, stored());
    const Results kv = in_child("keys and values",
                                [&](Results& r) { keys_and_values_scenario(keys_and_values, r); });
    const Results ne =
        in_child("notes and events", [&](Results& r) { notes_events_scenario(notes_events, r); });

    std::printf("%d stored records in each tab; ms with the painting\n", stored());
    std::printf("%-42s %12s %12s\n", "", "Keys/Values", "Notes/Events");
    for (const auto& [key, label] :
         {std::pair{"row_first_ms", "row click, first after a reload"},
          std::pair{"row_again_ms", "row click, a later one (goal < 100)"},
          std::pair{"sort_id_ms", "ID heading (goal < 500)"},
          std::pair{"sort_text_ms", "Main Category heading (goal < 500)"}})
        std::printf("%-42s %12.1f %12.1f\n", label, kv.at(key), ne.at(key));
    std::printf("%-42s %12.0f %12.0f\n", "peak MB", kv.at("peak_mb"), ne.at("peak_mb"));
    return 0;
}
