// The time the GUI thread takes to paint the main window's status footer when
// its operation message is long: a real MainWindow over an unlocked store,
// shown at 1280 x 800 under the offscreen platform, with a message of 10 000
// characters and with one that names a backup by a path of 4 096 characters.
// Timed for each: a repaint of the footer row as it stands (the paint of the
// dot, both eliding lines and the two plain labels), and the message shown
// anew through the window's own message function up to the layout and the
// paint that it causes. Against two floors of the same text: one plain
// horizontalAdvance of it, and the text painted once unclipped into an image
// of the message label's size. Each is the median of alternating runs.
// Goal: for each text, the repaint within 2 times the one horizontalAdvance
// (the "goal: footer repaint / floor" lines): the whole width of a line is
// measured once for its text, not at every paint. A footer that measured it
// at every paint, by its advance and by where its glyphs reach, would take
// two such measurements more; the program fails where its goal would not
// mark that a miss, whatever the machine's speed.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app_paths.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "support/bench_harness.h"
#include "support/no_prompts.h"
#include "support/widget_bench.h"
#include "ui/health_indicator.h"
#include "ui/main_window_access.h"
#include "ui/status_footer.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const int RUNS = sized(21, 1);

// The footer's repaint against one horizontalAdvance of the message.
constexpr double REPAINT_GOAL = 2;

// A path of `length` characters, of folders of a usual length.
QString long_path(int length) {
    QString path = QStringLiteral("/home/user/Vaspen Data");
    for (int folder = 0; path.size() < length; ++folder)
        path += QStringLiteral("/family_records_archive_%1").arg(folder, 4, 10, QLatin1Char('0'));
    path.truncate(length - 3);
    return path + QStringLiteral(".db");
}

// A text of `length` characters of words and blanks, as a long message reads.
QString long_words(int length) {
    const QString words =
        QStringLiteral("The database could not be read because the selected file holds ");
    QString text;
    while (text.size() < length) text += words;
    text.truncate(length);
    return text;
}

struct Window {
    explicit Window(const fs::path& root)
        : paths(make_app_paths(root, root / "data")),
          database((fs::create_directories(paths.DATA_DIRECTORY),
                    test::make_encrypted_store(paths.DATABASE_PATH), paths.DATABASE_PATH)) {
        database.initialize();
        security.unlock(test::FIXTURE_PASSWORD);
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
    }
    AppPaths paths;
    Database database;
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen_service{vaspen_repository, security};
    NotesEventsRepository notes_events_repository{database};
    NotesEventsService notes_events_service{notes_events_repository, security};
    NoPrompts prompts;
    MainWindow window{database, security, vaspen_service, notes_events_service,
                      paths,    prompts,  system_now,     [](QDialog&) -> int { std::abort(); }};
};

// The message label shows `message` cut with an ellipsis, as it must.
void expect_cut(MainWindow& window, const QString& message) {
    const auto* line = dynamic_cast<const ui::ElidingLabel*>(window.operation_status_label);
    const QString shown = line != nullptr ? line->shown_text() : QString();
    if (window.operation_status_label->text() != message || !shown.endsWith(QChar(0x2026)) ||
        !message.startsWith(shown.chopped(1))) {
        std::fprintf(stderr, "the footer does not show the message cut at its end\n");
        std::abort();
    }
}

// Times and prints the footer's figures with `message`; false where its goal
// would not mark as a miss a footer that measures its whole line at every
// paint.
bool measure(Window& fixture, const char* name, const QString& message) {
    MainWindow& window = fixture.window;
    QWidget* footer = window.database_health_dot->parentWidget();
    QLabel* label = window.operation_status_label;
    // Two texts of the same length, so that each showing changes the text.
    const QString messages[] = {message, QStringLiteral("X") + message.mid(1)};
    MainWindowTestAccess::show_status_message(window, messages[0], 0);
    QApplication::processEvents();
    expect_cut(window, messages[0]);
    PaintWatch painted(*label);

    std::vector<double> repaint, show, advance, unclipped;
    for (int i = 0; i < RUNS; ++i) {
        const QString& next = messages[(i + 1) % 2];
        painted.painted = false;
        repaint.push_back(milliseconds_of([&] { footer->repaint(); }));
        show.push_back(milliseconds_of([&] {
            MainWindowTestAccess::show_status_message(window, next, 0);
            QApplication::processEvents();
        }));
        if (!painted.painted) {
            std::fprintf(stderr, "%s: the message label did not paint\n", name);
            std::abort();
        }
        expect_cut(window, next);
        const QFontMetrics metrics = label->fontMetrics();
        advance.push_back(milliseconds_of([&] {
            if (metrics.horizontalAdvance(next) <= 0) std::abort();
        }));
        QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
        unclipped.push_back(milliseconds_of([&] {
            QPainter painter(&image);
            painter.setFont(label->font());
            painter.drawText(QPointF(0, metrics.ascent()), next);
        }));
    }
    const double advance_ms = median(advance);
    const double unclipped_ms = median(unclipped);
    std::printf("%s (%lld characters)\n", name, static_cast<long long>(message.size()));
    std::printf("  floor: one horizontalAdvance          %8.2f ms\n", advance_ms);
    std::printf("  floor: painted once, unclipped        %8.2f ms\n", unclipped_ms);
    std::printf("  footer repainted                      %8.2f ms  (%.1f x advance, best %.2f)\n",
                median(repaint), median(repaint) / advance_ms,
                *std::min_element(repaint.begin(), repaint.end()));
    std::printf("  message shown, laid out and painted   %8.2f ms  (%.1f x advance, best %.2f)\n",
                median(show), median(show) / advance_ms,
                *std::min_element(show.begin(), show.end()));
    // The goal's figure of a repaint: its time in plain measurements.
    const auto figure = [advance_ms](double repaint_ms) { return repaint_ms / advance_ms; };
    const double repaint_ratio = figure(median(repaint));
    std::printf("  goal: footer repaint / floor          %8.2f   (goal <= %.0f)%s\n", repaint_ratio,
                REPAINT_GOAL, miss_mark(repaint_ratio, REPAINT_GOAL));
    const double measuring_at_every_paint = figure(median(repaint) + 2 * advance_ms);
    if (*miss_mark(measuring_at_every_paint, REPAINT_GOAL) != '\0') return true;
    std::fprintf(stderr,
                 "%s: the goal does not mark as a miss a repaint that measures the whole line, "
                 "%.2f\n",
                 name, measuring_at_every_paint);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Window fixture(fs::path(dir.path().toStdString()));
    std::printf("medians of %d alternating runs, window 1280 x 800\n", RUNS);
    const bool words = measure(fixture, "message of words", long_words(10'000));
    const bool path = measure(fixture, "backup saved to a long path",
                              QStringLiteral("Database backup saved: ") + long_path(4'096));
    return words && path ? 0 : 1;
}
