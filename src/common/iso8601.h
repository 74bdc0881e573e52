#pragma once

// The accepted ISO 8601 dates and date-times, the one list for the whole
// program. The checks only decide; callers store the text as it was typed.
//
// Callers trim first (text::trim): the checks refuse anything standing
// before or after the form, white space included, and they refuse the
// empty text, so callers that allow an empty value test for it themselves.

#include <QDate>
#include <QStringView>
#include <optional>

namespace vaspen {

// Dates: YYYY-MM-DD, YYYYMMDD, YYYY-Www-D, YYYY-Www, YYYYWwwD, YYYYWww,
// with ASCII digits only and years 0001 to 9999.
bool is_iso_date(QStringView text);

// The calendar date of an accepted date form; a week date gives the day the
// ISO week calendar assigns to it (a week without weekday means its Monday),
// which may lie in the previous or the next calendar year.
std::optional<QDate> parse_iso_date(QStringView text);

// A date alone, or a date, one ASCII separator character of any kind and a
// time (hh, hh:mm, hh:mm:ss or hhmm, hhmmss; a fraction on the last
// component), optionally followed by "Z" or an offset below 24 hours.
bool is_iso_datetime(QStringView text);

}  // namespace vaspen
