// How the Keys and Values tab's reload and filter keystrokes grow from 100 000
// to 300 000 stored records.
//
// At each size, each scenario in a child process of its own so that its peak
// memory is its own:
// - floor: what a reload into an empty tab cannot avoid, done bare in the
//   refresh's own conditions (an application, a store copy whose session is
//   open but has read no record, a grid not shown): the records read from
//   the session connection, each text decoded and kept, and a bare
//   QTableWidget filled from them with the same 11 texts per record (a text
//   that repeats by its nature, such as a category, decoded once and its
//   item built once);
// - refresh: DataTab::refresh_data into an empty tab, then again over the
//   filled grid;
// - filters, in a shown tab: one keystroke in the text search (the first
//   after a load and a later one), an Entity keystroke that names a whole
//   Entity, and the keystroke that takes the grid from every row hidden to
//   every row shown, each with the painting it causes.
// Goal: no figure grows more than 3.5 times.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bare_store.h"
#include "support/keys_and_values.h"
#include "support/widget_bench.h"
#include "ui/data_tab.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

void floor_scenario(const fs::path& source, int stored, Results& out) {
    bare_reload_floor<VaspenStoreCopy>(source, stored, 11, read_keys_and_values,
                                       &ui::DataTab::_cell_text, keys_and_values_text_repeats, out);
}

void refresh_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::DataTab, VaspenStoreCopy> over(source);
    ui::DataTab& tab = over.tab;
    out["refresh_s"] = best_of(1, [&] { tab.refresh_data(); });
    if (tab.data_table->rowCount() != stored) std::abort();
    out["refresh_again_s"] = best_of(1, [&] { tab.refresh_data(); });
}

void filters_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::DataTab, VaspenStoreCopy> over(source);
    ui::DataTab& tab = over.tab;
    show_loaded(tab);
    const auto shown = [&] { return tab.visible_row_count_edit->text().toInt(); };
    const auto some = [&] { return shown() > 0 && shown() < stored; };
    QLineEdit& search = *tab.text_search;
    QLineEdit& entity = *tab.main_category_search->lineEdit();

    time_search(search, Qt::Key_1, Qt::Key_7, some, out);
    entity.setText(QStringLiteral("Entity 1"));
    out["entity_ms"] = action_ms(
        "entity", [&] { QTest::keyClick(&entity, Qt::Key_3); },
        [&] { return some() && tab.subcategory1_search->count() > 0; });
    entity.clear();
    out["show_all_ms"] = show_all_ms(search, shown, stored);
}

struct AtSize {
    int stored = 0;
    Results floor, refresh, filters;
};

AtSize measure(const fs::path& folder, int stored) {
    const fs::path source = folder / ("keys_and_values_" + std::to_string(stored) + ".db");
    prepare_keys_and_values(source, stored);
    AtSize at;
    at.stored = stored;
    at.floor = in_child("floor", [&](Results& r) { floor_scenario(source, stored, r); });
    at.refresh = in_child("refresh", [&](Results& r) { refresh_scenario(source, stored, r); });
    at.filters = in_child("filters", [&](Results& r) { filters_scenario(source, stored, r); });
    fs::remove(source);
    return at;
}

const std::vector<std::pair<const char*, const char*>> FIGURES = {
    {"refresh_s", "refresh_data into an empty tab, s"},
    {"refresh_again_s", "refresh_data over the filled grid, s"},
    {"search_first_ms", "text search, first after a load, ms"},
    {"search_again_ms", "text search, a later one, ms"},
    {"entity_ms", "Entity naming a whole Entity, ms"},
    {"show_all_ms", "all rows hidden to all shown, ms"},
};

double figure(const AtSize& at, const std::string& key) {
    if (key == "floor_s") return at.floor.at(key);
    return key.rfind("refresh", 0) == 0 ? at.refresh.at(key) : at.filters.at(key);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::vector<AtSize> results;
    for (const int stored : sized<std::vector<int>>({100'000, 300'000}, {1'000}))
        results.push_back(measure(folder, stored));

    std::printf("%-40s", "keys and values records");
    for (const AtSize& at : results) std::printf(" %10d", at.stored);
    if (results.size() > 1) std::printf(" %10s", "growth");
    std::printf("\n");
    std::vector<std::pair<const char*, const char*>> rows = {
        {"floor_s", "floor: bare read and fill, s"}};
    rows.insert(rows.end(), FIGURES.begin(), FIGURES.end());
    for (const auto& [key, label] : rows) {
        std::printf("%-40s", label);
        for (const AtSize& at : results) std::printf(" %10.3f", figure(at, key));
        if (results.size() > 1)
            std::printf(" %10.2f", figure(results.back(), key) / figure(results.front(), key));
        std::printf("\n");
    }
    std::printf("%-40s", "peak MB: floor / refresh / filters");
    for (const AtSize& at : results)
        std::printf(" %4.0f/%4.0f/%4.0f", at.floor.at("peak_mb"), at.refresh.at("peak_mb"),
                    at.filters.at("peak_mb"));
    std::printf("\n(goal: growth <= 3.5)\n");
    return 0;
}
