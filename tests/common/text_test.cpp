// The shared text rules: trimming, code-point lengths, strict UTF-8, case
// folding and the case-insensitive stable sort.
#include <gtest/gtest.h>

#include <algorithm>

#include <QStringList>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/text.h"

namespace vaspen::text {
namespace {

QString from_code_points(std::initializer_list<char32_t> points) {
    QString text;  // fromUcs4 would drop a leading U+FEFF
    for (const char32_t c : points) text += QChar::fromUcs4(c);
    return text;
}

// Checks the trim set two ways. The hard-coded table must list exactly these 29 values, and a scan
// of the Basic Multilingual Plane must find no other trim characters.
TEST(TextTrim, RemovesExactlyTheTwentyNineCodePoints) {
    const std::vector<char32_t> spaces = {
        0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
        0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
        0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // This guards the hand-written table, so that the count check below and the loop over the
    // table work from the same 29 entries.
    ASSERT_EQ(spaces.size(), 29u);
    int counted = 0;
    // Scans every code point from 0 to 0xFFFF, so a trim character that is not in the table but
    // lies anywhere in that range also breaks the count. Astral code points are not scanned.
    for (char32_t c = 0; c < 0x10000; ++c) counted += is_trim_space(c) ? 1 : 0;
    EXPECT_EQ(counted, 29);
    for (const char32_t c : spaces) {
        // Each space is placed at both ends and between the letters. Trimming must drop the two
        // outer copies and keep the inner one, so that, for example, " a b " becomes "a b".
        const QString padded = from_code_points({c, U'a', c, U'b', c});
        EXPECT_EQ(trim(padded), from_code_points({U'a', c, U'b'}))
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TextTrim, KeepsWhatQtWouldAlsoStripOrMiss) {
    struct Case {
        QString input;
        QString trimmed;
        bool blank;
    };
    // Each row gives an input, its expected trim and whether it counts as blank. A null string and
    // a lone U+00A0 are both blank. In the last row the inner newline survives and only the
    // trailing one goes.
    const std::vector<Case> cases = {
        {QString(), QString(), true},
        {from_code_points({0xA0}), QString(), true},
        {from_code_points({0x1F, U'x', 0xA0}), QStringLiteral("x"), false},
        // Zero-width space and byte-order mark are not white space here.
        {from_code_points({0x200B, U'x'}), from_code_points({0x200B, U'x'}), false},
        {from_code_points({0xFEFF}), from_code_points({0xFEFF}), false},
        {QStringLiteral(" line one\nline two\n"), QStringLiteral("line one\nline two"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.input), c.trimmed) << c.input.toStdString();
        EXPECT_EQ(is_blank(c.input), c.blank) << c.input.toStdString();
    }
}

TEST(TextLength, CountsCodePointsNotUtf16Units) {
    const QString astral = from_code_points({0x1F600, 0x1F601, 0x1F602, 0x1F603});
    // Four astral code points take eight UTF-16 units, two per surrogate pair, but count as four
    // code points.
    EXPECT_EQ(astral.size(), 8);
    EXPECT_EQ(code_point_length(astral), 4);
    // The sharp s is one BMP unit, so the UTF-16 size and the code-point count are both 6.
    EXPECT_EQ(code_point_length(QStringLiteral("Straße")), 6);
    EXPECT_EQ(code_point_length(QString()), 0);
}

TEST(TextDecoding, AcceptsValidAndRefusesEveryMalformedSequence) {
    EXPECT_EQ(decode_utf8_strict(QByteArray("caf\xc3\xa9")), QStringLiteral("café"));
    // The literal is split because a hex escape would otherwise swallow the following 'a', which
    // is a hex digit. The decoder keeps the leading byte-order mark as U+FEFF instead of dropping
    // it.
    EXPECT_EQ(decode_utf8_strict(QByteArray("\xef\xbb\xbf"
                                            "a")),
              from_code_points({0xFEFF, U'a'}));
    // Each of these byte sequences must throw TextDecodingError. On failure the bytes are printed
    // as hex.
    const std::vector<QByteArray> malformed = {
        QByteArray("\xff"),
        QByteArray("abc\xc3"),  // truncated
        QByteArray("\xc0\xaf"),
        QByteArray("\xe0\x80\xaf"),      // overlong
        QByteArray("\xed\xa0\x80"),      // surrogate
        QByteArray("\xf4\x90\x80\x80"),  // above U+10FFFF
        QByteArray("\x80"),
    };
    for (const auto& bytes : malformed)
        EXPECT_THROW(decode_utf8_strict(bytes), TextDecodingError) << bytes.toHex().toStdString();
}

TEST(TextFolding, UsesFullUnicodeCaseFolding) {
    // Each pair must fold to the same text under full case folding. Sharp s folds to "ss", both
    // sigma forms fold alike, the digraph forms fold together, and the ligature folds to "fi".
    const std::vector<std::pair<QString, QString>> equal = {
        {QStringLiteral("Straße"), QStringLiteral("STRASSE")},
        {QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφος")},
        {QStringLiteral("Ǆ"), QStringLiteral("ǆ")},
        {QStringLiteral("ﬁle"), QStringLiteral("FILE")},
    };
    for (const auto& [a, b] : equal) EXPECT_EQ(fold(a), fold(b)) << a.toStdString();
    // No Turkic mapping and no normalisation.
    EXPECT_EQ(fold(QStringLiteral("I")), QStringLiteral("i"));
    EXPECT_NE(fold(QStringLiteral("é")), fold(QStringLiteral("e\u0301")));
}

TEST(TextFolding, AppendingAddsTheFoldedText) {
    // The ASCII values put '@', '[', '`' and '{' right beside the letter ranges, so that only A to
    // Z may change. The last two values are not ASCII, so fold_ascii_into must report false for
    // them.
    for (const QString& value :
         {QString(), QStringLiteral("plain"), QStringLiteral("Mixed [Case]@Z`"),
          QStringLiteral("@AZ[`az{@AZ[`az{A"), QStringLiteral("Straße"),
          QStringLiteral("\u212Aey")}) {
        // Starting from "ab" checks that append_folded adds to the existing text and does not
        // replace it.
        QString out = QStringLiteral("ab");
        append_folded(out, value);
        EXPECT_EQ(out, QStringLiteral("ab") + fold(value)) << value.toStdString();
        const bool ascii =
            std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; });
        // The buffer holds one byte per UTF-16 unit. Its contents are compared only when the value
        // is pure ASCII, the case in which fold_ascii_into returns true.
        QByteArray bytes(value.size(), '\0');
        EXPECT_EQ(fold_ascii_into(bytes.data(), value), ascii) << value.toStdString();
        if (ascii) {
            EXPECT_EQ(bytes, fold(value).toUtf8()) << value.toStdString();
        }
    }
}

TEST(TextSorting, StableByFoldedTextComparedByCodePoint) {
    // "Banana" and "BANANA" fold to the same text and keep their input order, which shows the sort
    // is stable. "banana2" follows them as the longer string. "étude" comes after "zebra" because
    // é's code point is above z.
    const QStringList sorted = sorted_case_insensitive(
        {QStringLiteral("zebra"), QStringLiteral("étude"), QStringLiteral("Banana"),
         QStringLiteral("apple"), QStringLiteral("banana2"), QStringLiteral("BANANA")});
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("apple"), QStringLiteral("Banana"),
                                   QStringLiteral("BANANA"), QStringLiteral("banana2"),
                                   QStringLiteral("zebra"), QStringLiteral("étude")}));

    // U+FF21 (a BMP letter above the surrogates) sorts below an astral letter,
    // though its UTF-16 unit is higher.
    const QString astral = from_code_points({0x1D400});
    // U+1D400 is stored as the surrogates 0xD835 0xDC00. A comparison by UTF-16 unit would put
    // 0xFF41 after 0xD835, but a comparison by code point puts 0xFF41 before 0x1D400.
    const QString fullwidth = from_code_points({0xFF41});
    EXPECT_LT(compare_code_points(fullwidth, astral), 0);
    EXPECT_GT(compare_code_points(astral, fullwidth), 0);
    // The case-insensitive sort uses the same code-point order, so the BMP letter comes first.
    EXPECT_EQ(sorted_case_insensitive({astral, fullwidth}), (QStringList{fullwidth, astral}));
}

}  // namespace
}  // namespace vaspen::text
