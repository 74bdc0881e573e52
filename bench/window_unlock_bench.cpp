// The whole unlock of a store of 100 000 keys-and-values records and 100 000
// notes: a real MainWindow under the offscreen platform, its Unlock Password
// action, the password typed into the real dialog and OK clicked, until both
// record tabs are filled and have painted their grids (each made the current
// tab in turn, as the user opens it; the window's own 1200 ms switch is not
// waited for).
//
// Its floor is the work such an unlock cannot avoid, done bare, in the
// window's order and in a fresh process of its own as the whole unlock runs
// in, so that neither meets memory the other freed: the key derivation and
// first read; the two integrity pragmas twice, for the unlock's two
// validations; each table read into records and a bare QTableWidget filled
// from them, both kept as the tabs keep theirs; the two pragmas once more,
// for the health check the window runs after an unlock; then each bare grid
// opened in a tab widget and painted. The connection keeps every page it
// reads, as the session does; a text that repeats by its nature (a
// category, a status) is decoded once and its item built once, as nothing
// makes a program do either again.
// Each is run three times, alternated, and its best run reported.
// Goal: the whole unlock within 1.3 times the floor.
#include <sqlite3.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app_paths.h"
#include "main_window.h"
#include "store/connection.h"
#include "support/bare_store.h"
#include "support/no_prompts.h"
#include "support/notes_events.h"
#include "support/widget_bench.h"
#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"
#include "ui/password_dialog.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

int stored() { return smoke_run() ? 1'000 : 100'000; }

// Types the password into the next password dialog and clicks OK, as a
// user does; notes when OK was clicked.
class PasswordTyper : public QObject {
public:
    PasswordTyper() {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(1);
    }
    SteadyClock::time_point accepted_at() const { return accepted_at_; }

private:
    void poll() {
        auto* dialog = qobject_cast<ui::PasswordDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        timer_.stop();
        QTest::keyClicks(dialog->password_edit(), test::FIXTURE_PASSWORD);
        accepted_at_ = SteadyClock::now();
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }
    QTimer timer_;
    SteadyClock::time_point accepted_at_;
};

// Makes the tab at `index` current and waits until `watch` saw it paint.
void open_and_paint(QTabWidget& tabs, int index, PaintWatch& watch) {
    watch.painted = false;
    tabs.setCurrentIndex(index);
    const auto start = SteadyClock::now();
    while (!watch.painted) {
        QApplication::processEvents();
        if (seconds_since(start) > 60) {
            std::fprintf(stderr, "the tab never painted\n");
            std::abort();
        }
    }
}

void unlock_scenario(const fs::path& source, Results& out) {
    const Application application;
    const QTemporaryDir dir;
    const AppPaths paths = make_app_paths(fs::path(dir.path().toStdString()),
                                          fs::path(dir.path().toStdString()) / "data");
    fs::create_directories(paths.DATA_DIRECTORY);
    fs::copy_file(source, paths.DATABASE_PATH);
    Database database(paths.DATABASE_PATH);
    database.initialize();
    SecurityService security(database);
    VaspenRepository vaspen_repository(database);
    VaspenService vaspen_service(vaspen_repository, security);
    NotesEventsRepository notes_events_repository(database);
    NotesEventsService notes_events_service(notes_events_repository, security);
    NoPrompts prompts;
    MainWindow window(database, security, vaspen_service, notes_events_service, paths, prompts);
    window.show();
    QApplication::processEvents();
    PaintWatch keys_and_values(*window.data_tab->data_table->viewport());
    PaintWatch notes_events(*window.notes_events_tab->table->viewport());

    const PasswordTyper typer;
    const auto start = SteadyClock::now();
    window.password_action->trigger();
    const auto flow_done = SteadyClock::now();
    if (!security.is_unlocked()) std::abort();
    open_and_paint(*window.tabs, window.data_tab_index, keys_and_values);
    const auto first_painted = SteadyClock::now();
    open_and_paint(*window.tabs, window.notes_events_tab_index, notes_events);
    const auto end = SteadyClock::now();
    if (window.data_tab->data_table->rowCount() != stored() ||
        window.notes_events_tab->table->rowCount() != stored())
        std::abort();

    const auto seconds = [](auto from, auto to) {
        return std::chrono::duration<double>(to - from).count();
    };
    out["whole_s"] = seconds(start, end);
    out["dialog_s"] = seconds(start, typer.accepted_at());
    out["flow_s"] = seconds(typer.accepted_at(), flow_done);
    out["paint_keys_and_values_s"] = seconds(flow_done, first_painted);
    out["paint_notes_events_s"] = seconds(first_painted, end);
}

// Notes the seconds from one lap's end to the next.
class Laps {
public:
    explicit Laps(Results& out) : out_(out) {}
    void operator()(const char* key) {
        const auto now = SteadyClock::now();
        out_[key] = std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }

private:
    Results& out_;
    SteadyClock::time_point last_ = SteadyClock::now();
};

void floor_scenario(const fs::path& source, Results& out) {
    const Application application;
    const QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "floor.db";
    fs::copy_file(source, path);
    // The tabs' place: an empty first page, as the Welcome tab is current
    // while the grids fill, and the two bare grids.
    QTabWidget tabs;
    tabs.resize(1280, 900);
    tabs.addTab(new QWidget, QStringLiteral("Welcome"));
    auto* keys_and_values_grid = new QTableWidget(0, 11);
    auto* notes_events_grid = new QTableWidget(0, 7);
    const int keys_and_values_index = tabs.addTab(keys_and_values_grid, QString());
    const int notes_events_index = tabs.addTab(notes_events_grid, QString());
    tabs.show();
    QApplication::processEvents();
    PaintWatch keys_and_values_painted(*keys_and_values_grid->viewport());
    PaintWatch notes_events_painted(*notes_events_grid->viewport());

    const auto start = SteadyClock::now();
    Laps lap(out);
    const KeyedConnection connection(path);
    sqlite3* handle = connection.handle();
    const std::string cache = "PRAGMA cache_size = -" + std::to_string(PAGE_CACHE_LIMIT_KIB);
    sqlite3_exec(handle, cache.c_str(), nullptr, nullptr, nullptr);
    lap("key_s");
    run_integrity_pragmas(handle);
    run_integrity_pragmas(handle);
    lap("validations_s");
    const std::vector<VaspenRecord> keys_and_values = read_keys_and_values(handle);
    lap("read_keys_and_values_s");
    fill_bare(*keys_and_values_grid, keys_and_values, &ui::DataTab::_cell_text,
              keys_and_values_text_repeats);
    lap("fill_keys_and_values_s");
    const std::vector<NoteEventRecord> notes_events = read_notes(handle);
    lap("read_notes_events_s");
    fill_bare(*notes_events_grid, notes_events, &ui::NotesEventsTab::_cell_text,
              notes_events_text_repeats);
    lap("fill_notes_events_s");
    run_integrity_pragmas(handle);
    lap("health_s");
    open_and_paint(tabs, keys_and_values_index, keys_and_values_painted);
    lap("paint_keys_and_values_s");
    open_and_paint(tabs, notes_events_index, notes_events_painted);
    lap("paint_notes_events_s");
    out["floor_s"] = seconds_since(start);
    if (keys_and_values_grid->rowCount() != stored() || notes_events_grid->rowCount() != stored())
        std::abort();
}

// Keeps in `best` whichever of it and `run` took less time by `key`.
void keep_best(Results& best, Results run, const char* key) {
    if (best.empty() || run.at(key) < best.at(key)) best = std::move(run);
}

const std::vector<std::pair<const char*, const char*>> FLOOR_LAPS = {
    {"key_s", "key derivation and first read"},
    {"validations_s", "the unlock's validations: pragmas twice"},
    {"read_keys_and_values_s", "keys and values: bare read"},
    {"fill_keys_and_values_s", "keys and values: bare fill"},
    {"read_notes_events_s", "notes and events: bare read"},
    {"fill_notes_events_s", "notes and events: bare fill"},
    {"health_s", "the health check: the pragmas once"},
    {"paint_keys_and_values_s", "keys and values: opened and painted"},
    {"paint_notes_events_s", "notes and events: opened and painted"},
};

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path source = fs::path(dir.path().toStdString()) / "source.db";
    test::make_encrypted_store(source);
    test::add_keys_and_values(source, stored());
    add_notes(source, stored());
    open_once(source);

    // Alternated, so that a busy machine slows both alike; the best of each.
    Results floor, whole;
    for (int round = 0; round < sized(3, 1); ++round) {
        keep_best(floor, in_child("floor", [&](Results& r) { floor_scenario(source, r); }),
                  "floor_s");
        keep_best(whole, in_child("whole", [&](Results& r) { unlock_scenario(source, r); }),
                  "whole_s");
    }

    std::printf("%d keys-and-values records and %d notes\n", stored(), stored());
    std::printf("floor, bare, in the window's order, in a process of its own:\n");
    for (const auto& [key, label] : FLOOR_LAPS)
        std::printf("  %-40s %8.3f s\n", label, floor.at(key));
    std::printf("floor                                      %8.3f s  peak %6.0f MB\n",
                floor.at("floor_s"), floor.at("peak_mb"));
    std::printf("whole unlock, password to both tabs painted %7.3f s  peak %6.0f MB\n",
                whole.at("whole_s"), whole.at("peak_mb"));
    std::printf("  dialog shown and password typed          %8.3f s\n", whole.at("dialog_s"));
    std::printf("  OK to the end of the unlock flow         %8.3f s\n", whole.at("flow_s"));
    std::printf("  Keys and Values opened and painted       %8.3f s\n",
                whole.at("paint_keys_and_values_s"));
    std::printf("  Notes and Events opened and painted      %8.3f s\n",
                whole.at("paint_notes_events_s"));
    const double ratio = whole.at("whole_s") / floor.at("floor_s");
    std::printf("goal: whole unlock / floor                 %8.2f   (goal <= 1.3)%s\n", ratio,
                miss_mark(ratio, 1.3));
    return 0;
}
