#include "common/named_text.h"

#include <algorithm>

#include "common/bidi.h"

namespace vaspen::text {
namespace {

bool is_path_separator(QChar c) { return c == u'/' || c == u'\\'; }

// Builds the shown text and, at each place between its characters, where a
// selection starting or ending there lies in the source.
class ShownBuilder {
public:
    ShownBuilder(QString& text, QList<qsizetype>& starts, QList<qsizetype>& ends)
        : _text(text), _starts(starts), _ends(ends) {}

    // Shows the source's character at the cursor.
    void keep(QChar c) {
        _text += c;
        ++_cursor;
        _place();
    }
    // Shows a character that the source does not hold.
    void add(QChar c) {
        _text += c;
        _place();
    }
    // Leaves the source's characters up to `at` out: a selection that starts
    // or ends here leaves them out too.
    void skip_to(qsizetype at) {
        if (at <= _cursor) return;
        _cursor = at;
        _starts.back() = _cursor;
    }
    qsizetype cursor() const { return _cursor; }

private:
    void _place() {
        _starts.append(_cursor);
        _ends.append(_cursor);
    }

    QString& _text;
    QList<qsizetype>& _starts;
    QList<qsizetype>& _ends;
    qsizetype _cursor = 0;
};

}  // namespace

NamedText NamedText::name(const QString& name) {
    NamedText named(name);
    if (!name.isEmpty()) named.names.append({0, name.size()});
    return named;
}

NamedText NamedText::path(const QString& path) {
    NamedText named(path);
    qsizetype start = 0;
    for (qsizetype at = 0; at <= path.size(); ++at) {
        if (at < path.size() && !is_path_separator(path[at])) continue;
        if (at > start) named.names.append({start, at - start});
        start = at + 1;
    }
    return named;
}

NamedText& NamedText::operator+=(const NamedText& other) {
    const qsizetype offset = text.size();
    text += other.text;
    for (const TextSpan& span : other.names) names.append({span.start + offset, span.length});
    return *this;
}

ShownText::ShownText(const NamedText& named) : _source(named.text) {
    QList<TextSpan> names = named.names;
    std::sort(names.begin(), names.end(),
              [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
    ShownBuilder shown(_text, _starts, _ends);
    const qsizetype size = _source.size();
    for (const TextSpan& span : names) {
        const qsizetype start = std::clamp(span.start, shown.cursor(), size);
        const qsizetype end = std::clamp(span.start + span.length, start, size);
        if (start == end) continue;
        while (shown.cursor() < start) shown.keep(_source[shown.cursor()]);
        const TracedRun run = traced_isolated_run(QStringView(_source).mid(start, end - start));
        for (qsizetype i = 0; i < run.text.size(); ++i) {
            const RunOrigin origin = run.origins[i];
            shown.skip_to(start + origin.at);
            if (origin.added)
                shown.add(run.text[i]);
            else
                shown.keep(run.text[i]);
        }
        shown.skip_to(end);
    }
    while (shown.cursor() < size) shown.keep(_source[shown.cursor()]);
    // A selection from the shown text's start or to its end reaches the text's.
    _starts.front() = 0;
    _ends.back() = size;
}

QString ShownText::source_of(qsizetype from, qsizetype to) const {
    const qsizetype last = _text.size();
    from = std::clamp<qsizetype>(from, 0, last);
    to = std::clamp<qsizetype>(to, 0, last);
    if (from >= to) return {};
    const qsizetype start = _starts[from];
    const qsizetype end = _ends[to];
    return end > start ? _source.mid(start, end - start) : QString();
}

}  // namespace vaspen::text
