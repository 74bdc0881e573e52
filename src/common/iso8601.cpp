#include "common/iso8601.h"

#include <array>
#include <string_view>

namespace vaspen {
namespace {

// Pattern letters take one ASCII digit each: Y year, M month, D day, w week,
// d weekday. "W" and "-" stand for themselves.
constexpr std::array<std::string_view, 6> DATE_FORMS = {
    "YYYY-MM-DD", "YYYYMMDD", "YYYY-Www-d", "YYYY-Www", "YYYYWwwd", "YYYYWww",
};

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int week = 0;
    int weekday = 0;
};

// QChar::isDigit would also take digits of other scripts.
bool is_ascii_digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

int* field_for(DateFields& fields, char letter) {
    switch (letter) {
        case 'Y':
            return &fields.year;
        case 'M':
            return &fields.month;
        case 'D':
            return &fields.day;
        case 'w':
            return &fields.week;
        case 'd':
            return &fields.weekday;
        default:
            return nullptr;
    }
}

// Reads `form` from the start of `text`; what follows it is left to the caller.
std::optional<DateFields> match_form(QStringView text, std::string_view form) {
    if (text.size() < static_cast<qsizetype>(form.size())) return std::nullopt;
    DateFields fields;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const QChar c = text[static_cast<qsizetype>(i)];
        int* field = field_for(fields, form[i]);
        if (field == nullptr) {
            if (c != QLatin1Char(form[i])) return std::nullopt;
        } else {
            if (!is_ascii_digit(c)) return std::nullopt;
            *field = *field * 10 + (c.unicode() - u'0');
        }
    }
    return fields;
}

// Long ISO years start on a Thursday, or on a Wednesday when they are leap years.
int weeks_in_iso_year(int year) {
    const int jan1 = QDate(year, 1, 1).dayOfWeek();
    const bool long_year =
        jan1 == Qt::Thursday || (jan1 == Qt::Wednesday && QDate::isLeapYear(year));
    return long_year ? 53 : 52;
}

// Week 1 is the week that holds 4 January.
QDate monday_of_week_one(int year) {
    const QDate jan4(year, 1, 4);
    return jan4.addDays(1 - jan4.dayOfWeek());
}

std::optional<QDate> week_date(const DateFields& fields, bool has_weekday) {
    const int weekday = has_weekday ? fields.weekday : Qt::Monday;
    if (fields.week < 1 || fields.week > weeks_in_iso_year(fields.year)) return std::nullopt;
    if (weekday < Qt::Monday || weekday > Qt::Sunday) return std::nullopt;
    return monday_of_week_one(fields.year).addDays((fields.week - 1) * 7 + weekday - 1);
}

std::optional<QDate> to_date(const DateFields& fields, std::string_view form) {
    if (fields.year < 1) return std::nullopt;  // four digits keep it below 10000
    if (form.find('W') != std::string_view::npos) {
        return week_date(fields, form.find('d') != std::string_view::npos);
    }
    if (!QDate::isValid(fields.year, fields.month, fields.day)) return std::nullopt;
    return QDate(fields.year, fields.month, fields.day);
}

std::optional<QDate> date_at_start(QStringView text, std::string_view form) {
    const auto fields = match_form(text, form);
    return fields ? to_date(*fields, form) : std::nullopt;
}

// A read position in the time part of a date-time.
class Cursor {
public:
    explicit Cursor(QStringView text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    bool next_is(char16_t c) const { return !at_end() && text_[pos_] == c; }
    bool next_is_digit() const { return !at_end() && is_ascii_digit(text_[pos_]); }

    bool accept(char16_t c) {
        if (!next_is(c)) return false;
        ++pos_;
        return true;
    }

    // Two digits whose value is at most `max`.
    bool accept_number(int max) {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            if (!next_is_digit()) return false;
            value = value * 10 + (text_[pos_++].unicode() - u'0');
        }
        return value <= max;
    }

    // "." or "," and one or more digits; true also when there is none.
    bool skip_fraction() {
        if (!accept(u'.') && !accept(u',')) return true;
        if (!next_is_digit()) return false;
        while (next_is_digit()) ++pos_;
        return true;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// hh, hh:mm, hh:mm:ss, hhmm or hhmmss: colons at every place or nowhere.
// Returns the number of components read, 0 when malformed.
int read_clock(Cursor& cursor) {
    if (!cursor.accept_number(23)) return 0;
    const bool extended = cursor.next_is(u':');
    int components = 1;
    while (components < 3) {
        if (extended ? !cursor.accept(u':') : !cursor.next_is_digit()) break;
        if (!cursor.accept_number(59)) return 0;
        ++components;
    }
    return components;
}

// Components below 24:00 keep the offset under 24 hours; only seconds take a fraction.
bool read_offset(Cursor& cursor) {
    const int components = read_clock(cursor);
    if (components == 0) return false;
    return components < 3 || cursor.skip_fraction();
}

bool is_time_with_zone(QStringView text) {
    Cursor cursor(text);
    if (read_clock(cursor) == 0 || !cursor.skip_fraction()) return false;
    if (cursor.accept(u'Z')) return cursor.at_end();
    if (cursor.accept(u'+') || cursor.accept(u'-')) return read_offset(cursor) && cursor.at_end();
    return cursor.at_end();
}

}  // namespace

std::optional<QDate> parse_iso_date(QStringView text) {
    for (const std::string_view form : DATE_FORMS) {
        if (text.size() != static_cast<qsizetype>(form.size())) continue;
        if (const auto date = date_at_start(text, form)) return date;
    }
    return std::nullopt;
}

bool is_iso_date(QStringView text) { return parse_iso_date(text).has_value(); }

// The date forms differ in length, so each one is tried as the start; the
// separator after the date is not examined beyond being one ASCII character.
bool is_iso_datetime(QStringView text) {
    for (const std::string_view form : DATE_FORMS) {
        if (!date_at_start(text, form)) continue;
        const QStringView rest = text.sliced(static_cast<qsizetype>(form.size()));
        if (rest.isEmpty()) return true;
        if (rest.front().unicode() < 0x80 && is_time_with_zone(rest.sliced(1))) return true;
    }
    return false;
}

}  // namespace vaspen
