#include "common/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <QStringDecoder>
#include <cstdint>
#include <cstring>

#include "common/errors.h"

namespace vaspen::text {

bool is_trim_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Every trim space lies in the Basic Multilingual Plane, so one UTF-16 unit
// is one code point here.
QString trim(const QString& value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && is_trim_space(value.at(begin).unicode())) ++begin;
    while (end > begin && is_trim_space(value.at(end - 1).unicode())) --end;
    if (begin == 0 && end == value.size()) return value;
    return value.mid(begin, end - begin);
}

bool is_blank(const QString& value) {
    return std::all_of(value.begin(), value.end(),
                       [](QChar c) { return is_trim_space(c.unicode()); });
}

bool is_invisible(char32_t code_point) {
    return u_hasBinaryProperty(static_cast<UChar32>(code_point),
                               UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// A printed character, neither white space nor ignorable, whose glyph is
// empty: a text of it alone shows as blank as one of spaces.
constexpr char32_t BRAILLE_BLANK = 0x2800;

bool shows_nothing(QStringView value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value.at(i).unicode();
        if (value.at(i).isHighSurrogate() && i + 1 < value.size() &&
            value.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
            ++i;
        }
        // An unpaired surrogate has no property and counts as shown.
        if (!is_trim_space(c) && !is_invisible(c) && c != BRAILLE_BLANK) return false;
    }
    return true;
}

qsizetype code_point_length(const QString& value) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i).isHighSurrogate() && i + 1 < value.size() &&
            value.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

bool has_unpaired_surrogate(QStringView value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar unit = value.at(i);
        if (unit.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

QString decode_utf8_strict(const QByteArray& bytes) {
    // Stateless, so that a sequence cut off at the end counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) throw TextDecodingError(QStringLiteral("The text is not valid UTF-8."));
    return decoded;
}

namespace {

enum class AsciiCase { not_ascii, lower, has_upper };

AsciiCase ascii_case(const QString& value) {
    AsciiCase found = AsciiCase::lower;
    for (const QChar c : value) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) return AsciiCase::not_ascii;
        if (unit >= u'A' && unit <= u'Z') found = AsciiCase::has_upper;
    }
    return found;
}

// An ASCII letter in lower case, every other unit unchanged.
QChar ascii_lower(QChar c) {
    const char16_t unit = c.unicode();
    return QChar(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit);
}

// Four UTF-16 units at a time: `value` in every 16-bit lane.
constexpr std::uint64_t lanes(std::uint16_t value) { return value * 0x0001000100010001ULL; }

// The four units of `units` with ASCII capitals lowered, when all four are
// ASCII; `seen` gathers the units' bits, so that units beyond ASCII show.
inline std::uint64_t lower_ascii_lanes(std::uint64_t units, std::uint64_t& seen) {
    seen |= units;
    // Below 0x80 no lane carries into the next: 0x80 marks "from A" and "beyond Z".
    const std::uint64_t from_a = units + lanes(0x80 - u'A');
    const std::uint64_t beyond_z = units + lanes(0x80 - u'Z' - 1);
    return units | (((from_a & ~beyond_z) & lanes(0x80)) >> 2);
}

}  // namespace

QString fold(const QString& value) {
    if (value.isEmpty()) return value;
    // Plain ASCII folds to its lower case; most stored texts take this path,
    // and those already in lower case are shared rather than copied.
    switch (ascii_case(value)) {
        case AsciiCase::lower:
            return value;
        case AsciiCase::has_upper: {
            // By hand: QString::toLower goes through the Unicode tables per character.
            QString lowered(value.size(), Qt::Uninitialized);
            std::transform(value.cbegin(), value.cend(), lowered.begin(), ascii_lower);
            return lowered;
        }
        case AsciiCase::not_ascii:
            break;
    }
    const auto* source = reinterpret_cast<const UChar*>(value.utf16());
    const auto length = static_cast<int32_t>(value.size());
    UErrorCode status = U_ZERO_ERROR;
    // Full folding can grow a text ("ß" becomes "ss"); ask ICU for the size first.
    QString folded(value.size(), Qt::Uninitialized);
    int32_t written =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      source, length, U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        folded.resize(written);
        written = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), written, source, length,
                                U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status)) throw RuntimeError(QStringLiteral("Case folding failed."));
    folded.truncate(written);
    return folded;
}

namespace {

// Lowers the ASCII capitals of `value` into `to`; `put` writes four lowered
// units held in lanes. Every searched text of every row is folded at once on
// the first search after a load: four units at a time.
template <typename Unit, typename Put>
inline bool fold_ascii_lanes(Unit* to, QStringView value, Put put) {
    const auto* from = reinterpret_cast<const char16_t*>(value.data());
    const qsizetype size = value.size();
    std::uint64_t seen = 0;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t units;
        std::memcpy(&units, from + i, sizeof units);
        put(to + i, lower_ascii_lanes(units, seen));
    }
    for (; i < size; ++i) to[i] = static_cast<Unit>(lower_ascii_lanes(from[i], seen));
    return (seen & lanes(0xFF80)) == 0;
}

}  // namespace

bool fold_ascii_into(char16_t* to, QStringView value) {
    return fold_ascii_lanes(to, value, [](char16_t* at, std::uint64_t units) {
        std::memcpy(at, &units, sizeof units);
    });
}

bool fold_ascii_into(char* to, QStringView value) {
    return fold_ascii_lanes(to, value, [](char* at, std::uint64_t units) {
        // The low byte of each lane, in the lanes' order.
        const auto bytes =
            static_cast<std::uint32_t>((units & 0xFF) | ((units >> 8) & 0xFF00) |
                                       ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
        std::memcpy(at, &bytes, sizeof bytes);
    });
}

void append_folded(QString& out, const QString& value) {
    const qsizetype start = out.size();
    out.resize(start + value.size());
    if (fold_ascii_into(reinterpret_cast<char16_t*>(out.data()) + start, value)) return;
    out.truncate(start);
    out += fold(value);
}

namespace {

// Maps a UTF-16 unit so that unit order equals code point order: surrogates
// (code points above U+FFFF) move above U+E000..U+FFFF.
inline char16_t code_point_order(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return static_cast<char16_t>(unit + 0x2000);
    if (unit >= 0xE000) return static_cast<char16_t>(unit - 0x800);
    return unit;
}

}  // namespace

int compare_code_points(const QString& left, const QString& right) {
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const char16_t a = code_point_order(left.at(i).unicode());
        const char16_t b = code_point_order(right.at(i).unicode());
        if (a != b) return a < b ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

bool folded_less(const QString& left, const QString& right) {
    return compare_code_points(fold(left), fold(right)) < 0;
}

QStringList sorted_case_insensitive(QStringList values) {
    std::vector<QString> items(values.begin(), values.end());
    sort_case_insensitive(items, [](const QString& v) -> const QString& { return v; });
    return QStringList(items.begin(), items.end());
}

}  // namespace vaspen::text
