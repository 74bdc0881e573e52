#pragma once

// What the window benchmarks share: an application object under the
// offscreen platform, a record tab over a store copy, the texts a tab's
// grid shows and the bare table fills that its reload is held against, and
// the timing of one user action together with the painting it causes.

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTest>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench_harness.h"
#include "no_prompts.h"
#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"

namespace vaspen::bench {

// Each widget scenario runs in a child of its own and builds its own application.
struct Application {
    Application() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    int argc = 1;
    char name[16] = "vaspen_bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

// A record tab of type `Tab` over a copy of the prepared store, in an
// application of its own; the members' order ends the tab first and the
// application last.
template <typename Tab, typename Store>
struct TabOverCopy {
    explicit TabOverCopy(const fs::path& source) : store(source) {}
    Application application;
    Store store;
    NoPrompts prompts;
    Tab tab{store.service, prompts};
};

// Shows `tab` at the size the window benchmarks use, then loads it; the
// events of each are done before the timings start.
template <typename Tab>
void show_loaded(Tab& tab) {
    tab.resize(1400, 1000);
    tab.show();
    QApplication::processEvents();
    tab.refresh_data();
    QApplication::processEvents();
}

// Fills the empty, bare `table` with a row per record, as little built as
// a grid of items allows: the record's id as a number, then
// `cell_text(record, column)` in each further column, one new item per cell,
// except that a cell whose text repeats by its nature (`repeats(column,
// text)`) gets a copy of the item first built for that text in its column,
// sharing its data. Like the tabs, it sends one notice of changed data for
// the whole fill.
template <typename Record, typename CellText, typename Repeats>
void fill_bare(QTableWidget& table, const std::vector<Record>& records, CellText&& cell_text,
               Repeats&& repeats) {
    const int rows = static_cast<int>(records.size());
    const int columns = table.columnCount();
    QAbstractItemModel& model = *table.model();
    std::vector<std::unordered_map<QString, std::unique_ptr<QTableWidgetItem>>> built(
        static_cast<std::size_t>(columns));
    table.setRowCount(rows);
    {
        const QSignalBlocker quiet_model(model);
        for (int row = 0; row < rows; ++row) {
            const Record& record = records[static_cast<std::size_t>(row)];
            auto* id = new QTableWidgetItem;
            id->setData(Qt::DisplayRole, static_cast<qlonglong>(record.record_id));
            table.setItem(row, 0, id);
            for (int column = 1; column < columns; ++column) {
                const QString& text = cell_text(record, column);
                if (!repeats(column, text)) {
                    table.setItem(row, column, new QTableWidgetItem(text));
                    continue;
                }
                auto& first = built[static_cast<std::size_t>(column)][text];
                if (!first) first = std::make_unique<QTableWidgetItem>(text);
                table.setItem(row, column, first->clone());
            }
        }
    }
    if (rows > 0) emit model.dataChanged(model.index(0, 0), model.index(rows - 1, columns - 1));
}

// Whether a keys-and-values cell's text repeats by its nature: a category,
// the status or the mask over a value.
inline bool keys_and_values_text_repeats(int column, const QString& text) {
    static const int last_category = ui::table_column(QStringLiteral("Sub Category 2"));
    static const int status = ui::table_column(QStringLiteral("Status"));
    return column <= last_category || column == status || text == ui::MASKED_VALUE_DISPLAY;
}

// Whether a notes-and-events cell's text repeats by its nature: a category,
// the deadline or the status.
inline bool notes_events_text_repeats(int column, const QString&) {
    static const int main = ui::notes_events_column(u"Main Category");
    static const int sub = ui::notes_events_column(u"Sub Category");
    static const int deadline = ui::notes_events_column(u"Deadline");
    static const int status = ui::notes_events_column(u"Status");
    return column == main || column == sub || column == deadline || column == status;
}

// The floor of a reload into an empty tab, timed in the reload's own
// conditions (an application and a `Store` copy of `source` whose session
// stays open): the records read bare by `read(handle)` and a bare grid of
// `columns` columns filled from them by fill_bare. Sets "floor_read_s",
// "floor_fill_s" and "floor_s" in `out`; `stored` is the number of records.
template <typename Store, typename Read, typename CellText, typename Repeats>
void bare_reload_floor(const fs::path& source, int stored, int columns, Read&& read,
                       CellText&& cell_text, Repeats&& repeats, Results& out) {
    const Application application;
    Store store(source);
    QTableWidget grid(0, columns);
    const auto start = SteadyClock::now();
    const auto records = read(store.database._session_connection().handle());
    out["floor_read_s"] = seconds_since(start);
    const auto fill_start = SteadyClock::now();
    fill_bare(grid, records, cell_text, repeats);
    out["floor_fill_s"] = seconds_since(fill_start);
    out["floor_s"] = seconds_since(start);
    if (grid.rowCount() != stored) std::abort();
}

// Notes when a widget paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Milliseconds of the user action `name` and the events it leaves (layout,
// paint); `check` confirms what the window then shows.
template <typename Act, typename Check>
double action_ms(const char* name, Act&& act, Check&& check) {
    const double ms = milliseconds_of([&] {
        act();
        QApplication::processEvents();
    });
    if (!check()) {
        std::fprintf(stderr, "%s: the window does not show what it should\n", name);
        std::abort();
    }
    return ms;
}

// Milliseconds of the first keystroke in `search` after a load and of a
// later one, `first` then `again`; `some` confirms that some rows, not all,
// are then shown. The search is left empty.
template <typename Some>
void time_search(QLineEdit& search, Qt::Key first, Qt::Key again, Some&& some, Results& out) {
    out["search_first_ms"] = action_ms(
        "search", [&] { QTest::keyClick(&search, first); }, some);
    out["search_again_ms"] = action_ms(
        "search again", [&] { QTest::keyClick(&search, again); }, some);
    search.clear();
}

// Milliseconds of the keystroke that takes a list from every row hidden to
// every row shown: Backspace over a search that matches nothing. `shown`
// counts the rows shown, `stored` of them in all.
template <typename Shown>
double show_all_ms(QLineEdit& search, Shown&& shown, int stored) {
    search.setText(QStringLiteral("~"));
    if (shown() != 0) std::abort();
    return action_ms(
        "show all", [&] { QTest::keyClick(&search, Qt::Key_Backspace); },
        [&] { return shown() == stored; });
}

}  // namespace vaspen::bench
