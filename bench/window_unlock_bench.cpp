// The whole unlock of a store of 100 000 keys-and-values records and 100 000
// notes: a real MainWindow under the offscreen platform, its Unlock Password
// action, the password typed into the real dialog and OK clicked, until both
// record tabs are filled and have painted their grids (each made the current
// tab in turn, as the user opens it; the window's own 1200 ms switch is not
// waited for).
//
// Its floors, measured in the same run, each in a child process of its own so
// that each peak memory is its own:
// - the unlock alone: SecurityService::unlock on a fresh Database;
// - the two bare fills: a bare QTableWidget given the texts of each grid.
// Goal: the whole unlock within 1.3 times the sum of the three floors.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "app_paths.h"
#include "main_window.h"
#include "support/keys_and_values.h"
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

void unlock_floor_scenario(const fs::path& source, Results& out) {
    const QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "floor.db";
    fs::copy_file(source, path);
    Database database(path);
    database.initialize();
    SecurityService security(database);
    out["unlock_s"] = best_of(1, [&] { security.unlock(test::FIXTURE_PASSWORD); });
}

void fill_floor_scenario(const fs::path& source, Results& out) {
    const Application application;
    std::vector<QString> keys_and_values, notes_events;
    {
        StoreCopy store(source);
        VaspenRepository vaspen_repository(store.database);
        VaspenService vaspen_service(vaspen_repository, store.security);
        keys_and_values = grid_texts(vaspen_service.list_entries());
        NotesEventsRepository notes_events_repository(store.database);
        NotesEventsService notes_events_service(notes_events_repository, store.security);
        notes_events = list_texts(notes_events_service.list_entries());
    }
    out["fill_keys_and_values_s"] = bare_fill_seconds(keys_and_values, 11);
    out["fill_notes_events_s"] = bare_fill_seconds(notes_events, 7);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path source = fs::path(dir.path().toStdString()) / "source.db";
    test::make_encrypted_store(source);
    test::add_keys_and_values(source, stored());
    add_notes(source, stored());
    open_once(source);

    const Results unlock =
        in_child("unlock", [&](Results& r) { unlock_floor_scenario(source, r); });
    const Results fills = in_child("fills", [&](Results& r) { fill_floor_scenario(source, r); });
    const Results whole = in_child("whole", [&](Results& r) { unlock_scenario(source, r); });

    const double floors = unlock.at("unlock_s") + fills.at("fill_keys_and_values_s") +
                          fills.at("fill_notes_events_s");
    std::printf("%d keys-and-values records and %d notes\n", stored(), stored());
    std::printf("floor: SecurityService::unlock              %8.3f s  peak %6.0f MB\n",
                unlock.at("unlock_s"), unlock.at("peak_mb"));
    std::printf("floor: bare fill, keys and values          %8.3f s\n",
                fills.at("fill_keys_and_values_s"));
    std::printf("floor: bare fill, notes and events         %8.3f s  peak %6.0f MB\n",
                fills.at("fill_notes_events_s"), fills.at("peak_mb"));
    std::printf("sum of the floors                          %8.3f s\n", floors);
    std::printf("whole unlock, password to both tabs painted %7.3f s  peak %6.0f MB\n",
                whole.at("whole_s"), whole.at("peak_mb"));
    std::printf("  dialog shown and password typed          %8.3f s\n", whole.at("dialog_s"));
    std::printf("  OK to the end of the unlock flow         %8.3f s\n", whole.at("flow_s"));
    std::printf("  Keys and Values opened and painted       %8.3f s\n",
                whole.at("paint_keys_and_values_s"));
    std::printf("  Notes and Events opened and painted      %8.3f s\n",
                whole.at("paint_notes_events_s"));
    std::printf("ratio to the sum of the floors             %8.2f   (goal <= 1.3)\n",
                whole.at("whole_s") / floors);
    return 0;
}
