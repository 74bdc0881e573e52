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

enum class Opened { Embedding, Isolate };

}  // namespace

QString isolated_run(QStringView run) {
    QString out;
    out.reserve(run.size() + 2);
    out += QChar(FIRST_STRONG_ISOLATE);
    // What the run has opened and not yet closed, innermost last.
    std::vector<Opened> open;
    for (const QChar c : run) {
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
                open.erase(std::next(isolate).base(), open.end());
                break;
            }
            default:
                break;
        }
        out += c;
    }
    for (auto opened = open.rbegin(); opened != open.rend(); ++opened)
        out += QChar(*opened == Opened::Isolate ? POP_DIRECTIONAL_ISOLATE
                                                : POP_DIRECTIONAL_FORMATTING);
    out += QChar(POP_DIRECTIONAL_ISOLATE);
    return out;
}

}  // namespace vaspen::text
