#pragma once

// The text rules shared by every module: trimming, text that shows nothing,
// lengths in code points, strict UTF-8, full Unicode case folding and
// case-insensitive sorting.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <vector>

namespace vaspen::text {

// True for the 29 white-space code points that trimming removes.
bool is_trim_space(char32_t code_point);

// Removes the trim white space at both ends; inner white space stays.
QString trim(const QString& value);

// True when the text is empty after trimming.
bool is_blank(const QString& value);

// True for a code point that Unicode marks as default-ignorable: shown as
// nothing where a font has no glyph for it (zero-width spaces and joiners,
// the soft hyphen, direction marks, fillers, tags).
bool is_invisible(char32_t code_point);

// True when every code point of the text is trim white space, invisible or
// the braille blank (U+2800), so that the text shows as nothing at all.
bool shows_nothing(QStringView value);

// Number of Unicode code points (not UTF-16 units).
qsizetype code_point_length(const QString& value);

// True when `value` holds a UTF-16 surrogate that is not half of a pair: a
// unit that has no UTF-8 form.
bool has_unpaired_surrogate(QStringView value);

// Decodes UTF-8, raising TextDecodingError on any malformed byte sequence.
// A leading byte-order mark is kept as U+FEFF.
QString decode_utf8_strict(const QByteArray& bytes);

// Full Unicode case folding (common and full mappings, no Turkic ones).
QString fold(const QString& value);

// Appends fold(value) to `out`; plain ASCII without a copy of its own.
void append_folded(QString& out, const QString& value);

// Writes `value` with ASCII capitals lowered to `to` (room for value.size()
// units), which is its folded form when `value` is plain ASCII; false when
// it is not, and what was written is then of no use.
bool fold_ascii_into(char16_t* to, QStringView value);
// The same as bytes: then also the folded form's UTF-8.
bool fold_ascii_into(char* to, QStringView value);

// Compares by code point, not by UTF-16 unit: <0, 0 or >0.
int compare_code_points(const QString& left, const QString& right);

// Orders texts by their folded form, code point by code point.
bool folded_less(const QString& left, const QString& right);

// Stable sort of `items` by the folded form of `key(item)`.
template <typename T, typename Key>
void sort_case_insensitive(std::vector<T>& items, Key key) {
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order.emplace_back(fold(key(items[i])), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return compare_code_points(a.first, b.first) < 0;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : order) sorted.push_back(std::move(items[entry.second]));
    items = std::move(sorted);
}

// Stable case-insensitive sort of plain texts.
QStringList sorted_case_insensitive(QStringList values);

}  // namespace vaspen::text
