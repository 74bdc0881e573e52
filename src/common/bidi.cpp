/*
 * Wraps a run in a first-strong isolate and its pop, while a stack records each embedding,
 * override or isolate the run opens and not yet closed. Closers with no matching opener are
 * dropped. Whatever is still open is closed before the final pop. Each output character gets an
 * origin, so callers can map it back to the run. isolated_run keeps only the text.
 */
#include "common/bidi.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vaspen::text {
namespace {

constexpr char16_t LEFT_TO_RIGHT_EMBEDDING = 0x202A;
constexpr char16_t RIGHT_TO_LEFT_EMBEDDING = 0x202B;
constexpr char16_t POP_DIRECTIONAL_FORMATTING = 0x202C;
constexpr char16_t LEFT_TO_RIGHT_OVERRIDE = 0x202D;
constexpr char16_t RIGHT_TO_LEFT_OVERRIDE = 0x202E;
constexpr char16_t LEFT_TO_RIGHT_ISOLATE = 0x2066;
constexpr char16_t RIGHT_TO_LEFT_ISOLATE = 0x2067;
constexpr char16_t FIRST_STRONG_ISOLATE = 0x2068;
constexpr char16_t POP_DIRECTIONAL_ISOLATE = 0x2069;

// Tells apart what a pop-formatting closer may close (an embedding or override) from what only a
// pop-isolate closes.
enum class Opened { Embedding, Isolate };

}  // namespace

bool is_direction_mark(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C ||
           (c >= LEFT_TO_RIGHT_EMBEDDING && c <= RIGHT_TO_LEFT_OVERRIDE) ||
           (c >= LEFT_TO_RIGHT_ISOLATE && c <= POP_DIRECTIONAL_ISOLATE);
}

QString isolated_run(QStringView run) { return traced_isolated_run(run).text; }

TracedRun traced_isolated_run(QStringView run) {
    TracedRun out;
    // Room for the opening isolate and the final pop; any closers appended for a still-open run
    // grow it further.
    out.text.reserve(run.size() + 2);
    out.origins.reserve(run.size() + 2);
    const auto add = [&](char16_t c, qsizetype before) {
        out.text += QChar(c);
        out.origins.append({before, true});
    };
    // Its origin at 0 marks it as added before the run's first character.
    add(FIRST_STRONG_ISOLATE, 0);
    // What the run has opened and not yet closed, innermost last.
    std::vector<Opened> open;
    for (qsizetype at = 0; at < run.size(); ++at) {
        const QChar c = run[at];
        switch (c.unicode()) {
            case LEFT_TO_RIGHT_EMBEDDING:
            case RIGHT_TO_LEFT_EMBEDDING:
            case LEFT_TO_RIGHT_OVERRIDE:
            case RIGHT_TO_LEFT_OVERRIDE:
                open.push_back(Opened::Embedding);
                break;
            case LEFT_TO_RIGHT_ISOLATE:
            case RIGHT_TO_LEFT_ISOLATE:
            case FIRST_STRONG_ISOLATE:
                open.push_back(Opened::Isolate);
                break;
            case POP_DIRECTIONAL_FORMATTING:
                // Closes an embedding opened inside the innermost isolate only.
                if (open.empty() || open.back() != Opened::Embedding) continue;
                open.pop_back();
                break;
            case POP_DIRECTIONAL_ISOLATE: {
                // Closes the innermost isolate and whatever was opened inside it.
                const auto isolate = std::find(open.rbegin(), open.rend(), Opened::Isolate);
                if (isolate == open.rend()) continue;
                // The reverse iterator's next base is the isolate itself: with open = [Isolate,
                // Embedding, Embedding], all three entries are erased.
                open.erase(std::next(isolate).base(), open.end());
                break;
            }
            default:
                break;
        }
        out.text += c;
        out.origins.append({at, false});
    }
    // Innermost first. For example, a run ending inside an RLE gets a PDF here, then the final
    // PDI.
    for (auto opened = open.rbegin(); opened != open.rend(); ++opened)
        add(*opened == Opened::Isolate ? POP_DIRECTIONAL_ISOLATE : POP_DIRECTIONAL_FORMATTING,
            run.size());
    add(POP_DIRECTIONAL_ISOLATE, run.size());
    return out;
}

}  // namespace vaspen::text
