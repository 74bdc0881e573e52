/*
 * Applies the filter text rules: an input is trimmed and then case-folded, a blank input is no
 * filter, and a folded input is matched back to a listed value.
 */
#include "ui/record_filters.h"

namespace vaspen::ui {

QString filter_text(const QString& input) { return text::fold(text::trim(input)); }

bool counts_as_filter(const QString& input) { return !text::is_blank(input); }

QString retain_matching_value(const QString& current_text, const QStringList& values) {
    const QString wanted = filter_text(current_text);
    if (wanted.isEmpty()) return {};
    for (const QString& value : values)
        if (text::fold(value) == wanted) return value;
    return {};
}

}  // namespace vaspen::ui
