// A run of text isolated so that its own directional marks act only inside it.
#include "common/bidi.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/direction_marks.h"

namespace vaspen::text {
namespace {

using test::marked;

TEST(IsolatedRun, EveryMarkEndsInsideTheRun) {
    const struct {
        const char* run;
        const char* isolated;
    } cases[] = {
        {"abc", "FabcP"},
        {"", "FP"},
        // A pop with no opener in the run would close the isolate round it.
        {"a PRbc", "Fa RbcDP"},
        {"PPaP", "FaP"},
        {"Pa", "FaP"},
        // Left open: closed before the isolate's own pop, innermost first.
        {"Ia", "FIaPP"},
        {"RLa", "FRLaPDP"},
        {"IRa", "FIRaDPP"},
        // An isolate's pop closes what was opened inside it.
        {"IRaPb", "FIRaPbP"},
        {"LaPbP", "FLaPbP"},
        // An embedding's pop reaches no further than the innermost isolate.
        {"RaDDb", "FRaDbP"},
        {"IaD", "FIaPP"},
        {"EIaPD", "FEIaPDP"},
        {"ODa", "FODaP"},
        // Each kind of embedding and override is tracked.
        {"Aa", "FAaDP"},
        {"AaDDb", "FAaDbP"},
        {"Ea", "FEaDP"},
        {"Oa", "FOaDP"},
        // Marks and other text stay as they are.
        {"aMb", "FaMbP"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.run);
        EXPECT_EQ(isolated_run(marked(row.run)), marked(row.isolated));
    }
}

TEST(IsolatedRun, ManyOpenersAreAllClosed) {
    const QString run = QString(300, QChar(0x202E)) + QString(200, QChar(0x2067));
    const QString isolated = isolated_run(run);
    EXPECT_EQ(isolated, QChar(0x2068) + run + QString(200, QChar(0x2069)) +
                            QString(300, QChar(0x202C)) + QChar(0x2069));
}

}  // namespace
}  // namespace vaspen::text
