// A text with names in it, as shown: each name's marks act only inside the
// name, and a selection of what is shown maps back to the text itself.
#include "common/named_text.h"

#include <gtest/gtest.h>

#include "support/direction_marks.h"

namespace vaspen::text {
namespace {

using test::marked;

NamedText name(const char* spelled) { return NamedText::name(marked(spelled)); }

TEST(ShownText, EachNameIsShownIsolatedAndTheWholeMapsBackExactly) {
    const struct {
        const char* what;
        NamedText named;
        const char* shown;
    } cases[] = {
        {"plain words", QStringLiteral("x \"y\"."), "x \"y\"."},
        {"an override", QStringLiteral("x \"") + name("aRb") + QStringLiteral("\"."),
         "x \"FaRbDP\"."},
        {"an embedding", QStringLiteral("x \"") + name("aEb") + QStringLiteral("\"."),
         "x \"FaEbDP\"."},
        {"pops before an override", QStringLiteral("x ") + name("aPPRb") + QStringLiteral("."),
         "x FaRbDP."},
        {"an isolate left open", QStringLiteral("x ") + name("aIb") + QStringLiteral("."),
         "x FaIbPP."},
        {"a pop at the name's end", QStringLiteral("x ") + name("aP") + QStringLiteral("."),
         "x FaP."},
        {"a name first", name("PaR") + QStringLiteral(" y"), "FaRDP y"},
        {"several names", name("aR") + QStringLiteral(" y ") + name("Ib"), "FaRDP y FIbPP"},
        {"a path's parts", QStringLiteral("x ") + NamedText::path(marked("/hR/Ia/c.db")),
         "x /FhRDP/FIaPP/Fc.dbP"},
        {"a Windows path", NamedText::path(marked("c:\\uR\\a.db")), "Fc:P\\FuRDP\\Fa.dbP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShownText shown(c.named);
        EXPECT_EQ(shown.text(), marked(c.shown));
        EXPECT_EQ(shown.source(), c.named.text);
        EXPECT_EQ(shown.source_of(0, shown.text().size()), c.named.text);
    }
}

// A selection gives the characters of the text that it shows, none that the
// isolation added, and a character it left out where the selection reaches
// over it or is the whole text.
TEST(ShownText, ASelectionMapsBackToThePartItShows) {
    // Shown: "x FaRbDP y" and "FaP y".
    const NamedText pops = QStringLiteral("x ") + name("aPRb") + QStringLiteral(" y");
    const NamedText first = name("Pa") + QStringLiteral(" y");
    const struct {
        const NamedText& named;
        qsizetype from;
        qsizetype to;
        const char* source;
    } cases[] = {
        {pops, 3, 5, "aPR"},                     // over the pop that was left out
        {pops, 4, 6, "Rb"},                      // from just after it
        {pops, 3, 4, "a"},                       // up to just before it
        {pops, 2, 8, "aPRb"},                    // the name as shown, marks added round it
        {pops, 5, 9, "b "},   {pops, 6, 8, ""},  // added marks alone
        {pops, 0, 4, "x a"},  {pops, 4, 4, ""},      {first, 0, 2, "Pa"},  // the text's start
        {first, 1, 2, "a"},   {first, 0, 5, "Pa y"},
    };
    for (const auto& c : cases) {
        const ShownText shown(c.named);
        SCOPED_TRACE(shown.text().mid(c.from, c.to - c.from).toStdString());
        EXPECT_EQ(shown.source_of(c.from, c.to), marked(c.source));
    }
}

TEST(NamedText, JoinedPartsKeepTheirNamesInPlace) {
    const NamedText joined = QStringLiteral("ab") + NamedText::name(QStringLiteral("cd")) +
                             QStringLiteral("e") + NamedText::path(QStringLiteral("/f//gh/"));
    EXPECT_EQ(joined.text, QStringLiteral("abcde/f//gh/"));
    const QList<TextSpan> names{{2, 2}, {6, 1}, {9, 2}};
    EXPECT_EQ(joined.names, names);
    EXPECT_TRUE(NamedText::name(QString()).names.isEmpty());
}

}  // namespace
}  // namespace vaspen::text
