#pragma once

// What the window benchmarks share: an application object under the
// offscreen platform, the bare table fill that a tab's reload is held
// against, and the timing of one user action together with the painting it
// causes.

#include <QApplication>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_harness.h"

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

// Seconds that a bare QTableWidget takes to take `texts`, row after row of
// `columns` texts each, one new item per text.
inline double bare_fill_seconds(const std::vector<QString>& texts, int columns) {
    const int rows = static_cast<int>(texts.size()) / columns;
    QTableWidget table(0, columns);
    const auto start = SteadyClock::now();
    table.setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            table.setItem(row, column,
                          new QTableWidgetItem(texts[static_cast<std::size_t>(row) * columns +
                                                     static_cast<std::size_t>(column)]));
    return seconds_since(start);
}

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

}  // namespace vaspen::bench
