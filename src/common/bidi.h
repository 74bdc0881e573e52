#pragma once

// Keeps the directional formatting characters of a run of text inside it, so
// that a name shown within a longer line cannot turn the words around it.

#include <QList>
#include <QString>
#include <QStringView>

namespace vaspen::text {

// True for the directional marks and formatting characters: the marks
// U+200E, U+200F and U+061C, the embeddings and overrides U+202A to U+202E
// and the isolates U+2066 to U+2069.
bool is_direction_mark(char32_t code_point);

// `run` between a first-strong isolate and its pop. Every embedding, override
// and isolate that the run opens is closed before that pop, and every closer
// that has no opener in the run is left out: the run's own marks act only
// inside it, as they would if it stood alone.
QString isolated_run(QStringView run);

// Where a character of an isolated run comes from: the run's character at
// `at`, or, when `added`, the isolation itself, standing before the run's
// character at `at` (at the run's size: after all of them).
struct RunOrigin {
    qsizetype at = 0;
    bool added = false;
};

// isolated_run with the origin of each of its characters; a character of the
// run that no origin names was left out.
struct TracedRun {
    QString text;
    QList<RunOrigin> origins;
};
TracedRun traced_isolated_run(QStringView run);

}  // namespace vaspen::text
