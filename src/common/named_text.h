#pragma once

// Texts that hold names (a database name, a file name, the folders of a path)
// among other words, and such a text as shown: each name's own directional
// marks act only inside the name, and a selection of the shown text maps
// back to the characters of the text itself.

#include <QList>
#include <QMetaType>
#include <QString>
#include <utility>

namespace vaspen::text {

// A run of characters of a text, by index and length.
struct TextSpan {
    qsizetype start = 0;
    qsizetype length = 0;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// A text and the runs in it that are names. Plain words convert from a
// QString; names are added with `name` and `path`, and the parts joined with +.
struct NamedText {
    QString text;
    QList<TextSpan> names;

    NamedText() = default;
    // Words without names; implicit, so that a plain text goes wherever a
    // named one does.
    NamedText(QString plain) : text(std::move(plain)) {}

    // The whole of `name` as one name.
    static NamedText name(const QString& name);
    // Each part of `path` between separators ("/", and "\" as on Windows) as
    // a name of its own: a mark in one folder's name turns no other part.
    static NamedText path(const QString& path);

    NamedText& operator+=(const NamedText& other);
    friend NamedText operator+(NamedText left, const NamedText& right) { return left += right; }
};

// A named text as shown: each name isolated (isolated_run), and for every
// selection of the shown text the part of the text itself that it stands for.
class ShownText {
public:
    ShownText() = default;
    explicit ShownText(const NamedText& named);

    // The text to show.
    const QString& text() const { return _text; }
    // The text itself.
    const QString& source() const { return _source; }
    // The part of the text itself that the shown characters `from` up to `to`
    // stand for: the characters the isolation added are not in it, and those
    // it left out are, wherever the selection reaches over them (and at either
    // end of the text when the selection starts or ends there).
    QString source_of(qsizetype from, qsizetype to) const;

private:
    QString _text;
    QString _source;
    // For each place between shown characters (0 to the shown size), where in
    // the text a selection that starts there starts, and one that ends there ends.
    QList<qsizetype> _starts{0};
    QList<qsizetype> _ends{0};
};

}  // namespace vaspen::text

Q_DECLARE_METATYPE(vaspen::text::NamedText)
