// The time the GUI thread is blocked by the main window's minute health
// refresh (the health timer's slot: the check, the footer's texts, colours
// and tooltips) on an unlocked store of 10 000 and 100 000 keys-and-values
// records, next to Database::check_health alone on the same store. The two
// are timed in alternation; the refresh should add nothing measurable.
#include <QApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app_paths.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "support/bench_harness.h"
#include "support/no_prompts.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const int RUNS = sized(15, 1);

void measure(int records) {
    QTemporaryDir dir;
    const AppPaths paths = make_app_paths(fs::path(dir.path().toStdString()),
                                          fs::path(dir.path().toStdString()) / "data");
    fs::create_directories(paths.DATA_DIRECTORY);
    test::make_encrypted_store(paths.DATABASE_PATH);
    test::add_keys_and_values(paths.DATABASE_PATH, records);

    Database database(paths.DATABASE_PATH);
    database.initialize();
    SecurityService security(database);
    security.unlock(test::FIXTURE_PASSWORD);
    VaspenRepository vaspen_repository(database);
    VaspenService vaspen_service(vaspen_repository, security);
    NotesEventsRepository notes_events_repository(database);
    NotesEventsService notes_events_service(notes_events_repository, security);
    NoPrompts prompts;
    MainWindow window(database, security, vaspen_service, notes_events_service, paths, prompts,
                      system_now, [](QDialog&) -> int { std::abort(); });

    std::vector<double> check, refresh;
    for (int i = 0; i < RUNS; ++i) {
        check.push_back(milliseconds_of([&] {
            if (!database.check_health().ok) std::abort();
        }));
        refresh.push_back(milliseconds_of(
            [&] { QMetaObject::invokeMethod(window.database_health_timer, "timeout"); }));
    }
    const double check_ms = median(check);
    const double refresh_ms = median(refresh);
    std::printf(
        "%7d records  check_health %8.2f ms  health refresh %8.2f ms  added %+7.2f ms "
        "(%+.1f %%)   best: %.2f / %.2f ms\n",
        records, check_ms, refresh_ms, refresh_ms - check_ms,
        100.0 * (refresh_ms - check_ms) / check_ms, *std::min_element(check.begin(), check.end()),
        *std::min_element(refresh.begin(), refresh.end()));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("medians of %d alternating runs\n", RUNS);
    for (const int records : sized<std::vector<int>>({10'000, 100'000}, {10'000})) measure(records);
    return 0;
}
