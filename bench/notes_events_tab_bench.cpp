// The Notes and Events tab at 100 000 and 300 000 stored notes.
//
// At each size, each scenario in a child process of its own so that its
// peak memory is its own (widget scenarios build their QApplication there,
// under the offscreen platform):
// - floor: what a reload into an empty tab cannot avoid, done bare in the
//   refresh's own conditions (an application, a store copy whose session is
//   open but has read no note, a grid not shown): the notes read from the
//   session connection in the list's order, each text decoded and kept, and
//   a bare QTableWidget filled from them with the same 7 texts per note (a
//   text that repeats by its nature, such as a category, decoded once and
//   its item built once);
// - refresh: NotesEventsTab::refresh_data into an empty tab (the first read
//   of the store, whose service calls alone are timed apart on a fresh copy),
//   again over the filled list, again after the user sorted by a text heading,
//   and into a second empty tab with the store read; goal: the first, into
//   an empty tab with the store not read, within 1.5 times the floor at
//   100 000 notes (the "goal: refresh_data into an empty tab / floor" line);
// - filters, in a shown tab: one keystroke in the search (the first after a
//   load and a later one), a main-category keystroke that names a whole
//   category (with its sub-category list refill), the deadline choice
//   "Overdue", and the keystroke that takes the list from every row hidden
//   to every row shown, each with the painting it causes; goal: under
//   100 ms at 100 000 notes and under 300 ms at 300 000.
// Growth from 100 000 to 300 000 notes: goal at most 3.5 times.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bare_store.h"
#include "support/no_prompts.h"
#include "support/notes_events.h"
#include "support/widget_bench.h"
#include "ui/notes_events_tab.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

void floor_scenario(const fs::path& source, int stored, Results& out) {
    bare_reload_floor<NotesEventsStoreCopy>(source, stored, 7, read_notes,
                                            &ui::NotesEventsTab::_cell_text,
                                            notes_events_text_repeats, out);
}

// The service calls of a refresh: the records and the main category list.
void load(NotesEventsService& service) {
    service.list_entries();
    service.category_values(QStringLiteral("main_category"));
}

void refresh_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::NotesEventsTab, NotesEventsStoreCopy> over(source);
    ui::NotesEventsTab& tab = over.tab;
    out["refresh_s"] = best_of(1, [&] { tab.refresh_data(); });
    if (tab.table->rowCount() != stored) std::abort();
    out["refresh_again_s"] = best_of(1, [&] { tab.refresh_data(); });
    tab.table->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
    out["refresh_sorted_s"] = best_of(1, [&] { tab.refresh_data(); });
    // The service calls of a refresh on their own, to tell the load from the list work.
    out["load_s"] = best_of(1, [&] { load(over.store.service); });
}

// Into an empty tab, the store's pages already read and deciphered.
void warm_refresh_scenario(const fs::path& source, int stored, Results& out) {
    const Application application;
    NotesEventsStoreCopy store(source);
    load(store.service);
    NoPrompts prompts;
    ui::NotesEventsTab tab(store.service, prompts);
    out["refresh_warm_s"] = best_of(1, [&] { tab.refresh_data(); });
    if (tab.table->rowCount() != stored) std::abort();
}

// The service calls of a refresh on a store not read before.
void cold_load_scenario(const fs::path& source, Results& out) {
    NotesEventsStoreCopy store(source);
    out["load_cold_s"] = best_of(1, [&] { load(store.service); });
}

void filters_scenario(const fs::path& source, int stored, Results& out) {
    TabOverCopy<ui::NotesEventsTab, NotesEventsStoreCopy> over(source);
    ui::NotesEventsTab& tab = over.tab;
    show_loaded(tab);
    const auto shown = [&] { return tab.visible_count_edit->text().toInt(); };
    const auto some = [&] { return shown() > 0 && shown() < stored; };
    QLineEdit& search = *tab.text_filter;
    QLineEdit& main = *tab.main_filter->lineEdit();

    time_search(search, Qt::Key_8, Qt::Key_8, some, out);
    main.setText(QStringLiteral("Main category 1"));
    out["main_ms"] = action_ms(
        "main category", [&] { QTest::keyClick(&main, Qt::Key_3); },
        [&] { return some() && tab.sub_filter->count() > 0; });
    main.clear();
    out["overdue_ms"] = action_ms(
        "overdue", [&] { tab.deadline_filter->setCurrentIndex(1); },
        [&] { return shown() < stored; });
    tab.deadline_filter->setCurrentIndex(0);
    out["show_all_ms"] = show_all_ms(search, shown, stored);
}

struct AtSize {
    int stored = 0;
    Results floor, cold_load, refresh, warm_refresh, filters;
};

AtSize measure(const fs::path& folder, int stored) {
    const fs::path source = folder / ("notes_" + std::to_string(stored) + ".db");
    prepare_notes_events(source, stored);
    AtSize at;
    at.stored = stored;
    at.floor = in_child("floor", [&](Results& r) { floor_scenario(source, stored, r); });
    at.cold_load = in_child("cold load", [&](Results& r) { cold_load_scenario(source, r); });
    at.refresh = in_child("refresh", [&](Results& r) { refresh_scenario(source, stored, r); });
    at.warm_refresh =
        in_child("warm refresh", [&](Results& r) { warm_refresh_scenario(source, stored, r); });
    at.filters = in_child("filters", [&](Results& r) { filters_scenario(source, stored, r); });
    fs::remove(source);
    return at;
}

const std::vector<std::pair<const char*, const char*>> KEYSTROKES = {
    {"search_first_ms", "search, first after a load"}, {"search_again_ms", "search, a later one"},
    {"main_ms", "main category naming a whole one"},   {"overdue_ms", "deadline choice Overdue"},
    {"show_all_ms", "all rows hidden to all shown"},
};

void print(const AtSize& at) {
    std::printf("%d stored notes\n", at.stored);
    std::printf("floor: bare read of the notes, list order  %8.3f s\n",
                at.floor.at("floor_read_s"));
    std::printf("  and a bare QTableWidget, 7 texts a note  %8.3f s\n",
                at.floor.at("floor_fill_s"));
    std::printf("floor: read and fill                       %8.3f s  peak %6.0f MB\n",
                at.floor.at("floor_s"), at.floor.at("peak_mb"));
    std::printf("refresh_data into an empty tab             %8.3f s  peak %6.0f MB\n",
                at.refresh.at("refresh_s"), at.refresh.at("peak_mb"));
    std::printf("  its service calls alone, store not read   %8.3f s\n",
                at.cold_load.at("load_cold_s"));
    std::printf("refresh_data into an empty tab, store read %8.3f s  peak %6.0f MB\n",
                at.warm_refresh.at("refresh_warm_s"), at.warm_refresh.at("peak_mb"));
    std::printf("  its service calls alone, store read       %8.3f s\n", at.refresh.at("load_s"));
    std::printf("refresh_data over the filled list          %8.3f s\n",
                at.refresh.at("refresh_again_s"));
    std::printf("refresh_data sorted by Main Category       %8.3f s\n",
                at.refresh.at("refresh_sorted_s"));
    const double refresh_ratio = at.refresh.at("refresh_s") / at.floor.at("floor_s");
    std::printf("goal: refresh_data into an empty tab / floor %6.2f   (goal <= 1.5 at 100 000)%s\n",
                refresh_ratio, at.stored > 100'000 ? "" : miss_mark(refresh_ratio, 1.5));
    std::printf("one filter action, ms, with its painting (goal < %d)  peak %6.0f MB\n",
                at.stored < 300'000 ? 100 : 300, at.filters.at("peak_mb"));
    for (const auto& [key, label] : KEYSTROKES)
        std::printf("  %-40s %8.1f\n", label, at.filters.at(key));
}

void print_growth(const AtSize& small, const AtSize& large) {
    std::printf("growth from %d to %d notes (goal <= 3.5)\n", small.stored, large.stored);
    const auto ratio = [](const Results& a, const Results& b, const char* key) {
        return b.at(key) / a.at(key);
    };
    std::printf("  %-40s %8.2f\n", "floor: read and fill",
                ratio(small.floor, large.floor, "floor_s"));
    for (const auto& [key, label] :
         {std::pair{"refresh_s", "refresh_data into an empty tab"},
          std::pair{"refresh_again_s", "refresh_data over the filled list"},
          std::pair{"refresh_sorted_s", "refresh_data sorted by Main Category"}})
        std::printf("  %-40s %8.2f\n", label, ratio(small.refresh, large.refresh, key));
    std::printf("  %-40s %8.2f\n", "the same, store read before",
                ratio(small.warm_refresh, large.warm_refresh, "refresh_warm_s"));
    for (const auto& [key, label] : KEYSTROKES)
        std::printf("  %-40s %8.2f\n", label, ratio(small.filters, large.filters, key));
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::vector<AtSize> results;
    for (const int stored : sized<std::vector<int>>({100'000, 300'000}, {1'000}))
        results.push_back(measure(folder, stored));
    for (const AtSize& at : results) print(at);
    if (results.size() > 1) print_growth(results.front(), results.back());
    return 0;
}
