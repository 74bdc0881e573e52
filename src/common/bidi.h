#pragma once

// Keeps the directional formatting characters of a run of text inside it, so
// that a name shown within a longer line cannot turn the words around it.

#include <QString>
#include <QStringView>

namespace vaspen::text {

// `run` between a first-strong isolate and its pop. Every embedding, override
// and isolate that the run opens is closed before that pop, and every closer
// that has no opener in the run is left out: the run's own marks act only
// inside it, as they would if it stood alone.
QString isolated_run(QStringView run);

}  // namespace vaspen::text
