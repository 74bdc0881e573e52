// One record operation as a user does it, in a real MainWindow under the
// offscreen platform, over a store of 100 000 and of 300 000 records in
// each table: in each record tab, a click on a row (which loads it into the
// form), a field edited and UPDATE clicked; a record with a key of its own
// added with NEW; then that record's row clicked and DELETE clicked, its
// question answered Yes. Each click is timed until the footer shows the
// operation's confirmation and the grid and the footer have painted; so
// the time holds the whole operation: the write, the tab's reload, the
// welcome tab's refresh and the health check.
//
// Its floor, timed in the same process on the same session connection, is
// what an operation cannot avoid under the rule that it reloads its tab and
// checks the store's health: the tab's rows read bare into records (a text
// that repeats by its nature, such as a category, decoded once) while the
// records of the run before are held, as a reload keeps its view until its
// read succeeded, then put in their place; a bare
// QTableWidget of the tab's columns, shown at the grid's size and holding
// the rows of the run before, emptied and filled again from them (a
// repeating text's item built once), the two integrity pragmas of the
// health check, and the bare grid painted.
// Operations and floor run three times, alternated; the best of each counts.
// Goals: each operation within 1.3 times the floor, and under 1 s at
// 100 000 records.
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_paths.h"
#include "main_window.h"
#include "support/bare_store.h"
#include "support/keys_and_values.h"
#include "support/no_prompts.h"
#include "support/notes_events.h"
#include "support/widget_bench.h"
#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const std::vector<int> SIZES = sized<std::vector<int>>({100'000, 300'000}, {1'000});
const int ROUNDS = sized(3, 1);
const double FLOOR_GOAL = 1.3;
const double SECONDS_GOAL = 1.0;  // at 100 000 records

// The benchmark's prompts: the delete question is answered Yes, any other
// box fails the run.
class DeleteConfirmingPrompts : public NoPrompts {
protected:
    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title,
                                        const text::NamedText& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        if (kind == MessageKind::Question &&
            (title == u"Delete Entry" || title == u"Delete Note or Event"))
            return QMessageBox::Yes;
        return NoPrompts::message(kind, parent, title, text, buttons, default_button);
    }
};

// The window over an unlocked copy of the prepared store, shown, its record
// tabs loaded. Its minute health timer is stopped, so that no timed action
// runs a health check other than its own.
struct Window {
    explicit Window(const fs::path& source)
        : paths(make_app_paths(fs::path(dir.path().toStdString()),
                               fs::path(dir.path().toStdString()) / "data")) {
        fs::create_directories(paths.DATA_DIRECTORY);
        fs::copy_file(source, paths.DATABASE_PATH);
        database.initialize();
        security.unlock(test::FIXTURE_PASSWORD);
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, prompts, system_now,
                                              [](QDialog&) -> int { std::abort(); });
        window->database_health_timer->stop();
        window->show();
        QApplication::processEvents();
    }
    const Application application;
    const QTemporaryDir dir;
    const AppPaths paths;
    Database database{paths.DATABASE_PATH};
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen_service{vaspen_repository, security};
    NotesEventsRepository notes_events_repository{database};
    NotesEventsService notes_events_service{notes_events_repository, security};
    DeleteConfirmingPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

// What differs between the two tabs: their widgets, how a field is edited
// and a record made new, the footer's texts and the largest record id.
struct TabUnderTest {
    int tab_index;
    QTableWidget* grid;
    QPushButton* update;
    QPushButton* add;
    QPushButton* remove;
    // Edits a field of the record loaded into the form, in round `round`.
    std::function<void(int round)> edit;
    // Gives the form a record of its own to add, in round `round`.
    std::function<void(int round)> make_new;
    QString updated, created, deleted;
    const char* newest_id_query;
};

TabUnderTest keys_and_values(Window& w) {
    ui::DataTab& tab = *w.window->data_tab;
    return {.tab_index = w.window->data_tab_index,
            .grid = tab.data_table,
            .update = tab.update_button,
            .add = tab.insert_button,
            .remove = tab.delete_button,
            .edit = [&tab](int) { QTest::keyClicks(tab.notes_edit, QStringLiteral(" more")); },
            .make_new =
                [&tab](int round) {
                    tab.key_combo->setEditText(QStringLiteral("bench entry %1").arg(round));
                    QTest::keyClicks(tab.value_edit, QStringLiteral("new"));
                },
            .updated = QStringLiteral("Entry updated successfully."),
            .created = QStringLiteral("Entry created successfully."),
            .deleted = QStringLiteral("Entry deleted successfully."),
            .newest_id_query = "SELECT MAX(vp_ID) FROM vaspen"};
}

TabUnderTest notes_events(Window& w) {
    ui::NotesEventsTab& tab = *w.window->notes_events_tab;
    const auto type_note = [&tab](int round) {
        QTest::keyClicks(tab.event_note_edit, QStringLiteral(" bench %1").arg(round));
    };
    return {.tab_index = w.window->notes_events_tab_index,
            .grid = tab.table,
            .update = tab.update_button,
            .add = tab.new_button,
            .remove = tab.delete_button,
            .edit = type_note,
            .make_new =
                [&tab, type_note](int round) {
                    tab.main_category_combo->setEditText(QStringLiteral("Bench category"));
                    type_note(round);
                },
            .updated = QStringLiteral("Note or event updated successfully."),
            .created = QStringLiteral("Note or event created successfully."),
            .deleted = QStringLiteral("Note or event deleted successfully."),
            .newest_id_query = "SELECT MAX(ne_ID) FROM notes_events"};
}

void abort_with(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Notes when a label paints while it shows `text`.
class ShownWatch : public QObject {
public:
    ShownWatch(QLabel& label, QString text) : _label(label), _text(std::move(text)) {
        label.installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && _label.text() == _text) painted = true;
        return false;
    }

private:
    const QLabel& _label;
    const QString _text;
};

// Runs the events of the application until every watch saw its widget paint.
template <typename... Watch>
void until_painted(const Watch&... watches) {
    const auto start = SteadyClock::now();
    while (!(watches.painted && ...)) {
        QApplication::processEvents();
        if (seconds_since(start) > 120) abort_with("the window never painted");
    }
}

// Clicks the row of `grid` that shows `record_id`, as a user does, once it
// is scrolled into view; its seconds until the events it causes are done.
double click_record_row(QTableWidget& grid, std::int64_t record_id) {
    const int row = ui::row_of_record(grid, record_id);
    if (row < 0) abort_with("the record is not in the grid");
    grid.scrollToItem(grid.item(row, 1));
    QApplication::processEvents();
    const QPoint centre = grid.visualItemRect(grid.item(row, 1)).center();
    const auto start = SteadyClock::now();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    QApplication::processEvents();
    if (grid.selectedItems().isEmpty() || grid.selectedItems().first()->row() != row)
        abort_with("the click selected no row");
    return seconds_since(start);
}

// Seconds from a click on `button` until the grid has painted and the
// footer has painted its text `confirmation`.
double operation_s(Window& w, QTableWidget& grid, QPushButton& button,
                   const QString& confirmation) {
    QLabel& footer = *w.window->operation_status_label;
    footer.clear();
    QApplication::processEvents();
    PaintWatch grid_painted(*grid.viewport());
    ShownWatch footer_painted(footer, confirmation);
    const auto start = SteadyClock::now();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The operation is done and its message set. The message's own clearing,
    // five seconds after it was set, is no part of the operation; on a busy
    // machine it could come before the first paint, which would never show it.
    w.window->status_message_timer->stop();
    if (footer.text() != confirmation) {
        std::fprintf(stderr, "the footer shows \"%s\"\n", qPrintable(footer.text()));
        std::abort();
    }
    until_painted(grid_painted, footer_painted);
    return seconds_since(start);
}

std::int64_t newest_id(Database& database, const char* query) {
    const auto row = database.fetch_one(QString::fromLatin1(query));
    if (!row) abort_with("no record");
    return (*row)[0].integer().value_or(0);
}

// One round of the three operations in `under`, into `out` when faster.
void time_operations(Window& w, const TabUnderTest& under, int round, Results& best) {
    QTableWidget& grid = *under.grid;
    const auto keep = [&](const char* key, double seconds) {
        if (!best.count(key) || seconds < best.at(key)) best[key] = seconds;
    };
    // A row near the top, which the user sees without scrolling.
    const std::optional<std::int64_t> first = ui::row_record_id(grid, 2);
    if (!first) abort_with("the grid has no third row");
    keep("select_s", click_record_row(grid, *first));
    under.edit(round);
    keep("update_s", operation_s(w, grid, *under.update, under.updated));
    under.make_new(round);
    keep("add_s", operation_s(w, grid, *under.add, under.created));
    click_record_row(grid, newest_id(w.database, under.newest_id_query));
    keep("delete_s", operation_s(w, grid, *under.remove, under.deleted));
}

// The bare work of the floor, over `held` and `bare` (shown), which hold the
// records and rows of the run before, on the window's own session
// connection. The records are read while those of the run before are held,
// then replace them: a reload keeps its view until its read succeeded.
template <typename Record, typename Read, typename CellText, typename Repeats>
void time_floor(Window& w, std::vector<Record>& held, QTableWidget& bare, Read&& read,
                CellText&& cell_text, Repeats&& repeats, Results& best) {
    sqlite3* handle = w.database._session_connection().handle();
    PaintWatch painted(*bare.viewport());
    Results run;
    const auto start = SteadyClock::now();
    held = read(handle);
    run["floor_read_s"] = seconds_since(start);
    auto lap = SteadyClock::now();
    bare.clearContents();
    fill_bare(bare, held, cell_text, repeats);
    run["floor_fill_s"] = seconds_since(lap);
    lap = SteadyClock::now();
    run_integrity_pragmas(handle);
    run["floor_pragmas_s"] = seconds_since(lap);
    lap = SteadyClock::now();
    until_painted(painted);
    run["floor_paint_s"] = seconds_since(lap);
    run["floor_s"] = seconds_since(start);
    if (best.empty() || run.at("floor_s") < best.at("floor_s")) best = run;
}

// Both, alternated, in the tab that `pick` chooses, made current.
template <typename Read, typename CellText, typename Repeats>
void tab_scenario(const fs::path& source, TabUnderTest (*pick)(Window&), int columns, Read&& read,
                  CellText&& cell_text, Repeats&& repeats, Results& out) {
    Window w(source);
    const TabUnderTest under = pick(w);
    w.window->tabs->setCurrentIndex(under.tab_index);
    QApplication::processEvents();
    QTableWidget bare(0, columns);
    bare.resize(under.grid->size());
    bare.show();
    auto held = read(w.database._session_connection().handle());
    fill_bare(bare, held, cell_text, repeats);
    QApplication::processEvents();

    Results operations, floor;
    for (int round = 0; round < ROUNDS; ++round) {
        time_floor(w, held, bare, read, cell_text, repeats, floor);
        time_operations(w, under, round, operations);
    }
    out = floor;
    out.insert(operations.begin(), operations.end());
}

void keys_and_values_scenario(const fs::path& source, Results& out) {
    tab_scenario(source, keys_and_values, 11, read_keys_and_values, &ui::DataTab::_cell_text,
                 keys_and_values_text_repeats, out);
}

void notes_events_scenario(const fs::path& source, Results& out) {
    tab_scenario(source, notes_events, 7, read_notes, &ui::NotesEventsTab::_cell_text,
                 notes_events_text_repeats, out);
}

void print_tab(const char* name, int stored, const Results& r) {
    std::printf("%s, best of %d:\n", name, ROUNDS);
    for (const auto& [key, label] :
         {std::pair{"floor_read_s", "floor: bare read of the rows"},
          std::pair{"floor_fill_s", "floor: bare grid emptied and filled"},
          std::pair{"floor_pragmas_s", "floor: the two integrity pragmas"},
          std::pair{"floor_paint_s", "floor: the bare grid painted"}, std::pair{"floor_s", "floor"},
          std::pair{"select_s", "click on a row"},
          std::pair{"update_s", "UPDATE to the footer, painted"},
          std::pair{"add_s", "NEW to the footer, painted"},
          std::pair{"delete_s", "DELETE to the footer, painted"}})
        std::printf("  %-40s %8.3f s\n", label, r.at(key));
    std::printf("  peak %.0f MB\n", r.at("peak_mb"));
    for (const auto& [key, label] : {std::pair{"update_s", "UPDATE"}, std::pair{"add_s", "NEW"},
                                     std::pair{"delete_s", "DELETE"}}) {
        const double ratio = r.at(key) / r.at("floor_s");
        std::printf("  goal: %-6s / floor                     %8.2f   (goal <= %.1f)%s\n", label,
                    ratio, FLOOR_GOAL, miss_mark(ratio, FLOOR_GOAL));
        if (stored <= 100'000)
            std::printf("  goal: %-6s in seconds                  %8.3f   (goal < %.0f s)%s\n",
                        label, r.at(key), SECONDS_GOAL, miss_mark(r.at(key), SECONDS_GOAL));
    }
}

}  // namespace

int main() {
    QTemporaryDir dir;
    for (const int stored : SIZES) {
        const fs::path source =
            fs::path(dir.path().toStdString()) / ("source_" + std::to_string(stored) + ".db");
        test::make_encrypted_store(source);
        test::add_keys_and_values(source, stored);
        add_notes(source, stored);
        open_once(source);
        const Results keys =
            in_child("keys and values", [&](Results& r) { keys_and_values_scenario(source, r); });
        const Results notes =
            in_child("notes and events", [&](Results& r) { notes_events_scenario(source, r); });
        fs::remove(source);
        std::printf("%d keys-and-values records and %d notes\n", stored, stored);
        print_tab("Keys and Values", stored, keys);
        print_tab("Notes and Events", stored, notes);
    }
    return 0;
}
