// The Keys and Values tab at the size real users reach: 100 000 stored records.
//
// One run, each scenario in a child process of its own so that its peak
// memory is its own (widget scenarios build their QApplication there, under
// the offscreen platform):
// - list: VaspenService::list_entries next to a bare read of the same rows
//   into records (one prepared SELECT, no order); goal: within 2 times the read;
// - refresh: DataTab::refresh_data into an empty tab, then again over the
//   filled grid;
// - floor: what a reload into an empty tab cannot avoid, done bare in the
//   refresh's own conditions (an application, a store copy whose session is
//   open but has read no record, a grid not shown): the records read from
//   the session connection, each text decoded and kept, and a bare
//   QTableWidget filled from them with the same 11 texts per record (a text
//   that repeats by its nature, such as a category, decoded once and its
//   item built once);
//   goal: the first refresh within 1.5 times the floor;
// - filters, at 10 000 and 100 000 records in a shown tab: one keystroke in
//   the text search (the first after a load, which folds the searched
//   columns, and a later one), an Entity keystroke that names a whole Entity
//   (with its two list refills), and the keystroke that takes the grid from
//   every row hidden to every row shown; goal: under 100 ms at 10 000 records
//   and under 300 ms at 100 000.
#include <sqlite3.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/bare_store.h"
#include "support/keys_and_values.h"
#include "support/widget_bench.h"
#include "ui/data_tab.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const int STORED = sized(100'000, 1'000);
// The sizes the filters are timed at; the last is STORED.
const std::vector<int> FILTERED = sized<std::vector<int>>({10'000, 100'000}, {1'000});
const int ROUNDS = sized(5, 1);  // of the list timings

// Every row into records, in table order, each text decoded as it comes:
// the reading that the listing does before it orders the records.
std::vector<VaspenRecord> bare_read(sqlite3* db) {
    std::vector<VaspenRecord> records;
    step_all(db,
             "SELECT vp_ID, vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, "
             "vp_key, vp_value, vp_notes, vp_created, vp_updated, vp_status FROM vaspen",
             [&](sqlite3_stmt* statement) {
                 records.push_back({.record_id = sqlite3_column_int64(statement, 0),
                                    .main_category = column_text(statement, 1),
                                    .subcategory1 = column_text(statement, 2),
                                    .subcategory2 = column_text(statement, 3),
                                    .subcategory3 = column_text(statement, 4),
                                    .key = column_text(statement, 5),
                                    .value = column_text(statement, 6),
                                    .notes = column_text(statement, 7),
                                    .created = column_text(statement, 8),
                                    .updated = column_text(statement, 9),
                                    .status = column_text(statement, 10)});
             });
    return records;
}

void list_scenario(const fs::path& source, Results& out) {
    VaspenStoreCopy store(source);
    sqlite3* db = store.database._session_connection().handle();
    // Alternated, so that a busy machine slows both alike.
    double bare = 1e9;
    double listed = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        bare = std::min(bare, best_of(1, [&] {
                            if (bare_read(db).size() != static_cast<std::size_t>(STORED))
                                std::abort();
                        }));
        listed = std::min(
            listed, best_of(1, [&] {
                if (store.service.list_entries().size() != static_cast<std::size_t>(STORED))
                    std::abort();
            }));
    }
    out["bare_read_s"] = bare;
    out["list_entries_s"] = listed;
}

void refresh_scenario(const fs::path& source, Results& out) {
    TabOverCopy<ui::DataTab, VaspenStoreCopy> over(source);
    ui::DataTab& tab = over.tab;
    auto start = SteadyClock::now();
    tab.refresh_data();
    out["refresh_s"] = seconds_since(start);
    if (tab.data_table->rowCount() != STORED) std::abort();
    start = SteadyClock::now();
    tab.refresh_data();
    out["refresh_again_s"] = seconds_since(start);
    // The two service calls of a refresh on their own, to tell the load from the grid work.
    out["load_s"] = best_of(1, [&] {
        over.store.service.list_entries();
        over.store.service.category_values(QStringLiteral("main_category"));
    });
}

void floor_scenario(const fs::path& source, Results& out) {
    bare_reload_floor<VaspenStoreCopy>(source, STORED, 11, read_keys_and_values,
                                       &ui::DataTab::_cell_text, keys_and_values_text_repeats, out);
}

// Milliseconds of one keystroke, without the painting that action_ms also
// times; `check` confirms what the grid then shows.
template <typename Key, typename Check>
double keystroke_ms(Key&& key, Check&& check) {
    const double ms = milliseconds_of(key);
    if (!check()) std::abort();
    return ms;
}

void filters_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::DataTab, VaspenStoreCopy> over(source);
    ui::DataTab& tab = over.tab;
    show_loaded(tab);
    const auto shown = [&] { return tab.visible_row_count_edit->text().toInt(); };
    QLineEdit& search = *tab.text_search;
    QLineEdit& entity = *tab.main_category_search->lineEdit();

    out["search_first_ms"] = keystroke_ms([&] { QTest::keyClick(&search, Qt::Key_1); },
                                          [&] { return shown() > 0 && shown() < stored; });
    out["search_again_ms"] = keystroke_ms([&] { QTest::keyClick(&search, Qt::Key_7); },
                                          [&] { return shown() > 0 && shown() < stored; });
    search.clear();
    entity.setText(QStringLiteral("Entity 1"));
    out["entity_ms"] =
        keystroke_ms([&] { QTest::keyClick(&entity, Qt::Key_3); },
                     [&] { return shown() > 0 && tab.subcategory1_search->count() > 0; });
    entity.clear();
    search.setText(QStringLiteral("~"));  // matches nothing
    if (shown() != 0) std::abort();
    out["show_all_ms"] = keystroke_ms([&] { QTest::keyClick(&search, Qt::Key_Backspace); },
                                      [&] { return shown() == stored; });
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path source = fs::path(dir.path().toStdString()) / "source.db";
    prepare_keys_and_values(source, STORED);

    const Results list = in_child("list", [&](Results& r) { list_scenario(source, r); });
    const Results floor = in_child("floor", [&](Results& r) { floor_scenario(source, r); });
    const Results refresh = in_child("refresh", [&](Results& r) { refresh_scenario(source, r); });
    std::vector<Results> filters;
    for (const int size : FILTERED) {
        fs::path store = source;
        if (size != STORED) {
            store =
                fs::path(dir.path().toStdString()) / ("filters_" + std::to_string(size) + ".db");
            prepare_keys_and_values(store, size);
        }
        filters.push_back(
            in_child("filters", [&](Results& r) { filters_scenario(store, size, r); }));
    }

    std::printf("%d stored records\n", STORED);
    std::printf("bare read into records                     %8.3f s\n", list.at("bare_read_s"));
    std::printf("list_entries                               %8.3f s  peak %6.0f MB\n",
                list.at("list_entries_s"), list.at("peak_mb"));
    std::printf("goal: list_entries / bare read             %8.2f   (goal <= 2)\n",
                list.at("list_entries_s") / list.at("bare_read_s"));
    std::printf("floor: bare read of the records            %8.3f s\n", floor.at("floor_read_s"));
    std::printf("floor: bare fill of a grid                 %8.3f s\n", floor.at("floor_fill_s"));
    std::printf("floor: read and fill                       %8.3f s  peak %6.0f MB\n",
                floor.at("floor_s"), floor.at("peak_mb"));
    std::printf("refresh_data into an empty tab             %8.3f s  peak %6.0f MB\n",
                refresh.at("refresh_s"), refresh.at("peak_mb"));
    std::printf("  of which the load (records, Entity list)  %8.3f s\n", refresh.at("load_s"));
    std::printf("refresh_data over the filled grid          %8.3f s\n",
                refresh.at("refresh_again_s"));
    const double refresh_ratio = refresh.at("refresh_s") / floor.at("floor_s");
    std::printf("goal: refresh_data into an empty tab / floor %6.2f   (goal <= 1.5)%s\n",
                refresh_ratio, miss_mark(refresh_ratio, 1.5));
    std::printf("one filter keystroke, ms at                ");
    for (const int size : FILTERED) std::printf(" %9d", size);
    std::printf("   (goal < 100 at 10 000, < 300 at 100 000)\n");
    for (const auto& [key, label] :
         {std::pair{"search_first_ms", "text search, first after a load"},
          std::pair{"search_again_ms", "text search, a later one"},
          std::pair{"entity_ms", "Entity naming a whole Entity"},
          std::pair{"show_all_ms", "all rows hidden to all shown"}}) {
        std::printf("  %-40s", label);
        for (const Results& at_size : filters) std::printf(" %9.1f", at_size.at(key));
        std::printf("\n");
    }
    return 0;
}
