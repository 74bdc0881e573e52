// The accepted ISO 8601 dates and date-times, and the calendar dates that
// deadlines in every accepted date form stand for.
#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <vector>

#include "common/iso8601.h"

namespace vaspen {
namespace {

using namespace Qt::StringLiterals;

struct Case {
    QString text;
    bool accepted;
};

TEST(Iso8601, DateForms) {
    const std::vector<Case> cases = {
        // The six forms.
        {u"2024-05-01"_s, true},
        {u"20240501"_s, true},
        {u"2024-W18-3"_s, true},
        {u"2024-W18"_s, true},
        {u"2024W183"_s, true},
        {u"2024W18"_s, true},
        // Years 0001 to 9999, four digits, no sign.
        {u"0001-01-01"_s, true},
        {u"9999-12-31"_s, true},
        {u"0000-01-01"_s, false},
        {u"0000-W01-1"_s, false},
        {u"0000W52"_s, false},
        {u"+2024-01-01"_s, false},
        {u"-2024-01-01"_s, false},
        {u"12024-01-01"_s, false},
        {u"024-01-01"_s, false},
        // Month and day ranges, leap days.
        {u"2024-13-01"_s, false},
        {u"2024-00-10"_s, false},
        {u"2024-04-31"_s, false},
        {u"2024-01-00"_s, false},
        {u"2024-02-30"_s, false},
        {u"2024-02-29"_s, true},
        {u"2023-02-29"_s, false},
        {u"20230229"_s, false},
        {u"1900-02-29"_s, false},
        {u"2000-02-29"_s, true},
        // Week 53 only in long years: 2020 starts on a leap Wednesday, 2015 on a
        // Thursday, 2021 on a Friday.
        {u"2020-W53"_s, true},
        {u"2020W537"_s, true},
        {u"2015-W53-1"_s, true},
        {u"2021-W53"_s, false},
        {u"2021W531"_s, false},
        {u"2024-W00"_s, false},
        {u"2024-W54"_s, false},
        {u"2024-W01-0"_s, false},
        {u"2024-W01-8"_s, false},
        {u"2024-w01"_s, false},
        // Dashes at every place or nowhere.
        {u"2024-0501"_s, false},
        {u"202405-01"_s, false},
        {u"2024W18-3"_s, false},
        {u"2024-W183"_s, false},
        // Forms that are not on the list.
        {u"2024"_s, false},
        {u"2024-05"_s, false},
        {u"202405"_s, false},
        {u"2024-123"_s, false},
        {u"2024123"_s, false},
        {u"01/05/2024"_s, false},
        {u"2024/05/01"_s, false},
        {u"2024-5-1"_s, false},
        {u"2024-05-01T10:00"_s, false},
        {u"2024-05-01T"_s, false},
        {u"2024-05-01Z"_s, false},
        {QString(), false},
        // Only ASCII digits; nothing before or after (callers trim).
        {u"\uFF12\uFF10\uFF12\uFF14-01-01"_s, false},
        {u"2024-01-\u0661\u0662"_s, false},
        {u"2024-W0\u0661"_s, false},
        {u" 2024-05-01"_s, false},
        {u"2024-05-01 "_s, false},
        {u"2024\u201105\u201101"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_iso_date(c.text), c.accepted) << c.text.toStdString();
        EXPECT_EQ(parse_iso_date(c.text).has_value(), c.accepted) << c.text.toStdString();
        // Every date is also a date-time on its own.
        if (c.accepted) {
            EXPECT_TRUE(is_iso_datetime(c.text)) << c.text.toStdString();
        }
    }
}

TEST(Iso8601, DateTimeForms) {
    const std::vector<Case> cases = {
        // A date alone, in each form.
        {u"2024-05-01"_s, true},
        {u"2024W18"_s, true},
        // The database clock, "T", fraction and offset, basic with "Z".
        {u"2024-05-01 13:45:00"_s, true},
        {u"2024-05-01T13:45:00"_s, true},
        {u"2024-05-01T13:45:00.123456+01:00"_s, true},
        {u"20240501T134500Z"_s, true},
        // Any one ASCII separator, after any date form; date and time each
        // keep their own style.
        {u"2024-05-01_13"_s, true},
        {u"2024-05-01\t13:45"_s, true},
        {u"2024-W18-3T13"_s, true},
        {u"2024-W18T1345"_s, true},
        {u"2024W183 134500"_s, true},
        {u"2024W18x13:45"_s, true},
        {u"20240501T13:45"_s, true},
        {u"2024-05-01T1345"_s, true},
        {u"2024-05-01\u00A013:45"_s, false},
        {u"2024-05-01\u3000"_s, false},
        {u"2024-05-01  13:45"_s, false},
        {u"2024-05-0113:45"_s, false},
        {u"2024-05-01T"_s, false},
        {u"2024-05-01T Z"_s, false},
        // The date part follows the date rules.
        {u"2023-02-29T10:00"_s, false},
        {u"2024-02-29T10:00"_s, true},
        {u"2021-W53-1T10:00"_s, false},
        {u"2020-W53-1T10:00"_s, true},
        {u"2024-0501T10:00"_s, false},
        {u"2024-13-01T10:00"_s, false},
        {u"01/05/2024 10:00"_s, false},
        {u"2024-123T10:00"_s, false},
        {u"+2024-05-01T10:00"_s, false},
        {u"12024-05-01T10:00"_s, false},
        // Time components and their ranges.
        {u"2024-05-01T23:59:59"_s, true},
        {u"2024-05-01T00"_s, true},
        {u"2024-05-01T24:00"_s, false},
        {u"2024-05-01T25:00"_s, false},
        {u"2024-05-01T23:60"_s, false},
        {u"2024-05-01T23:59:60"_s, false},
        {u"2024-05-01T1"_s, false},
        {u"2024-05-01T134"_s, false},
        {u"2024-05-01T13:4"_s, false},
        {u"2024-05-01T1345001"_s, false},
        {u"2024-05-01T13:45:00:00"_s, false},
        // Colons at every place or nowhere.
        {u"2024-05-01T13:4500"_s, false},
        {u"2024-05-01T1345:00"_s, false},
        // A fraction only on the last component, with at least one digit.
        {u"2024-05-01T13.5"_s, true},
        {u"2024-05-01T13:45,5"_s, true},
        {u"2024-05-01T134500.1234567"_s, true},
        {u"2024-05-01T13.5:45"_s, false},
        {u"2024-05-01T13:45.5:00"_s, false},
        {u"2024-05-01T1345.5Z"_s, true},
        {u"2024-05-01T13:45."_s, false},
        {u"2024-05-01T13:45.5.5"_s, false},
        // "Z" upper case only, nothing after it.
        {u"2024-05-01T13Z"_s, true},
        {u"2024-05-01T13:45z"_s, false},
        {u"2024-05-01T13:45ZZ"_s, false},
        {u"2024-05-01T13:45Z+01:00"_s, false},
        {u"2024-05-01T13:45\uFF3A"_s, false},
        // Offsets below 24 hours, colons all or none, a fraction only on seconds.
        {u"2024-05-01T13:45+23:59"_s, true},
        {u"2024-05-01T13:45-2359"_s, true},
        {u"2024-05-01T13:45+05"_s, true},
        {u"2024-05-01T13:45-00:00"_s, true},
        {u"2024-05-01T13:45+05:30:15.5"_s, true},
        {u"2024-05-01T13:45+053015,5"_s, true},
        {u"2024-05-01T13:45+24:00"_s, false},
        {u"2024-05-01T13:45+2400"_s, false},
        {u"2024-05-01T13:45+05:60"_s, false},
        {u"2024-05-01T13:45+5"_s, false},
        {u"2024-05-01T13:45+05.5"_s, false},
        {u"2024-05-01T13:45+05:30.5"_s, false},
        {u"2024-05-01T13:45+0530:15"_s, false},
        {u"2024-05-01T13:45+"_s, false},
        {u"2024-05-01T13:45\u221201:00"_s, false},
        // Only ASCII digits; nothing before or after.
        {u"2024-05-01T\uFF11\uFF13:45"_s, false},
        {u"2024-05-01T13:45+0\u0661"_s, false},
        {u" 2024-05-01T13:45"_s, false},
        {u"2024-05-01T13:45 "_s, false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_iso_datetime(c.text), c.accepted) << c.text.toStdString();
    }
}

TEST(Iso8601, ParsesEveryDateFormToItsCalendarDay) {
    struct Parsed {
        QString text;
        QDate date;
    };
    const std::vector<Parsed> cases = {
        {u"2024-02-29"_s, QDate(2024, 2, 29)},
        {u"20240229"_s, QDate(2024, 2, 29)},
        {u"2024-W18-3"_s, QDate(2024, 5, 1)},
        {u"2024W183"_s, QDate(2024, 5, 1)},
        {u"2024-W18"_s, QDate(2024, 4, 29)},
        {u"2024W18"_s, QDate(2024, 4, 29)},
        // Week dates that fall in the neighbouring calendar year.
        {u"2020-W01-1"_s, QDate(2019, 12, 30)},
        {u"2020W537"_s, QDate(2021, 1, 3)},
        {u"2021-W01"_s, QDate(2021, 1, 4)},
        {u"0001-W01-1"_s, QDate(1, 1, 1)},
        {u"9999W527"_s, QDate(10000, 1, 2)},
    };
    for (const Parsed& c : cases) {
        EXPECT_EQ(parse_iso_date(c.text), std::optional<QDate>(c.date)) << c.text.toStdString();
    }
}

// Cross-checks the week rules against Qt's own ISO week numbering.
TEST(Iso8601, WeekDatesAgreeWithQtWeekNumbers) {
    for (int year = 1; year <= 9999; ++year) {
        const bool long_year = QDate(year, 12, 28).weekNumber() == 53;
        const QString week53 = QStringLiteral("%1-W53").arg(year, 4, 10, QLatin1Char('0'));
        ASSERT_EQ(is_iso_date(week53), long_year) << year;
    }
    for (QDate day(1999, 1, 1); day.year() <= 2030; day = day.addDays(1)) {
        int week_year = 0;
        const int week = day.weekNumber(&week_year);
        const QString text = QStringLiteral("%1W%2%3")
                                 .arg(week_year, 4, 10, QLatin1Char('0'))
                                 .arg(week, 2, 10, QLatin1Char('0'))
                                 .arg(day.dayOfWeek());
        ASSERT_EQ(parse_iso_date(text), std::optional<QDate>(day)) << text.toStdString();
    }
}

}  // namespace
}  // namespace vaspen
