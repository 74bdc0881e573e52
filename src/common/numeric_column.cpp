/*
 * Decides how a text bound to a numeric-affinity column is passed so that it reads back unchanged.
 * looks_numeric strips SQLite white space and accepts an optional sign, digits with an optional
 * point, and an optional exponent. numeric_column_value binds the text as text only when it is not
 * numeric, or when it is an integer that prints back identically; in every other case it binds the
 * UTF-8 bytes.
 */
#include "common/numeric_column.h"

namespace vaspen {
namespace {

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// The white space that SQLite skips around a number.
bool is_sql_space(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

qsizetype skip_digits(const QString& text, qsizetype i) {
    while (i < text.size() && is_digit(text[i])) ++i;
    return i;
}

}  // namespace

bool looks_numeric(const QString& text) {
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && is_sql_space(text[i])) ++i;
    while (end > i && is_sql_space(text[end - 1])) --end;
    const QString body = text.mid(i, end - i);
    qsizetype p = 0;
    if (p < body.size() && (body[p] == u'+' || body[p] == u'-')) ++p;
    const qsizetype int_start = p;
    p = skip_digits(body, p);
    bool has_digits = p > int_start;
    if (p < body.size() && body[p] == u'.') {
        const qsizetype frac_start = ++p;
        p = skip_digits(body, p);
        has_digits = has_digits || p > frac_start;
    }
    // Digits must appear before or after the point, so "." and "-" are refused, while "5." and
    // ".5" are accepted.
    if (!has_digits) return false;
    if (p < body.size() && (body[p] == u'e' || body[p] == u'E')) {
        ++p;
        if (p < body.size() && (body[p] == u'+' || body[p] == u'-')) ++p;
        const qsizetype exp_start = p;
        p = skip_digits(body, p);
        // An "e" with no digits after it, as in "1e" or "1e+", makes the whole text non-numeric.
        if (p == exp_start) return false;
    }
    return p == body.size();
}

Value numeric_column_value(const QString& text) {
    if (!looks_numeric(text)) return Value(text);
    // An integer that prints back as the same text is safe as a number.
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    // "42" prints back as "42" and is bound as text. For "007" the number 7 prints as "7", so the
    // bytes are bound instead.
    if (ok && QString::number(number) == text) return Value(text);
    return Value(text.toUtf8());
}

}  // namespace vaspen
