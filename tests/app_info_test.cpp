// Application information, the reading and display of stored times and the
// backup reminder, on real encrypted stores and an injected clock.
#include "app_info.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QTimeZone>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/unlocked_store.h"
#include "version.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace vaspen {
namespace {

// All twelve labels in their expected order. The tests compare the whole list, so a new, missing
// or moved row fails even in the locked state.
const QStringList LABELS = {"Application version", "Qt version",       "SQLite version",
                            "SQLCipher version",   "Operating system", "Architecture",
                            "Database name",       "Schema version",   "Stored entries",
                            "Encryption",          "Latest Update",    "Last Backup"};

// Keeps the label of every row in order, so comparing with LABELS checks both the names and their
// sequence.
QStringList labels_of(const ApplicationInfo& info) {
    QStringList labels;
    for (const auto& row : info) labels << row.first;
    return labels;
}

// Returns the first row with that label. An absent label records a non-fatal failure and yields an
// empty text, so the case goes on and the comparison that follows fails as well.
QString value_of(const ApplicationInfo& info, const QString& label) {
    for (const auto& row : info)
        if (row.first == label) return row.second;
    ADD_FAILURE() << "no row " << label.toStdString();
    return {};
}

// A fixed wall-clock time for the reminder.
Clock clock_at(const QDateTime& now) {
    // Captures `now` by value, so every call returns the same instant whatever the real clock
    // says.
    return [now] { return now; };
}

// No time zone is given, so the result is a local time. The reminder tests compare it against
// stored times, while parse_database_datetime returns UTC values.
QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Each test gets its own unlocked store. The helpers write through plain SQL and skip the
// service's trimming and validation, so they can store bytes, nulls, blanks and impossible times.
class AppInfoTest : public ::testing::Test {
protected:
    // A keys-and-values row whose update time is stored as `updated` (a text,
    // a byte value or null).
    void add_entry(const Value& updated) {
        // The update time is a bound parameter, so the kind of Value decides whether SQLite stores
        // text, a byte value or NULL, which is what the latest-update survey must cope with.
        store.database.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value, vp_updated) VALUES ('Bank', 'Online', 'user', 'v', ?)"),
            {updated});
    }
    // A row in another table: it counts towards Stored entries but is never a keys-and-values
    // update.
    void add_note() {
        store.database.execute(QStringLiteral(
            "INSERT INTO notes_events (ne_mainCategory, ne_eventNote) VALUES ('Home', 'Call')"));
    }
    // ON CONFLICT overwrites an existing value, so a test may set the last backup more than once.
    void set_last_backup(const QString& value) {
        store.database.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES "
                                              "('last_backup_at', ?) ON CONFLICT(key) DO "
                                              "UPDATE SET value = excluded.value"),
                               {value});
    }
    // Always reads the fixture's store, never the extra database built in the first test.
    ApplicationInfo info() { return get_application_info(store.database, store.security); }

    test::UnlockedStore store;
};

// The same twelve labels must appear with no password, unlocked and locked. Database rows must
// have values only while the store is unlocked.
TEST_F(AppInfoTest, TwelveRowsInEveryStateAndDatabaseRowsOnlyWhileUnlocked) {
    // A separate database in an empty directory with no password set, to get the "not configured"
    // state.
    QTemporaryDir empty_dir;
    Database no_password(std::filesystem::path(empty_dir.path().toStdString()) / "vaspen.db");
    SecurityService no_password_security(no_password);
    // An entry in the fixture store, so the unlocked case has data and the locked case has data to
    // hide.
    add_entry(QStringLiteral("2026-12-13 09:05:07"));

    struct Case {
        const char* name;
        Database& database;
        SecurityService& security;
        bool lock;
        const char* encryption;
    } cases[] = {
        {"no password", no_password, no_password_security, false, "Password not configured"},
        {"unlocked", store.database, store.security, false, "Configured and unlocked"},
        // Locked last: there is no session, so any query would raise.
        {"locked", store.database, store.security, true, "Configured and locked"},
    };
    // The cases run in array order. Once store.lock() runs it is never undone, which is why the
    // locked case comes last.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock) store.lock();
        // Reads through each case's own database and security service, not through the fixture's
        // info().
        const ApplicationInfo rows = get_application_info(c.database, c.security);
        EXPECT_EQ(labels_of(rows), LABELS);
        EXPECT_EQ(value_of(rows, "Encryption"), QString::fromLatin1(c.encryption));
        EXPECT_EQ(value_of(rows, "Application version"), QStringLiteral("v260824.0003"));
        EXPECT_EQ(value_of(rows, "Qt version"), QString::fromLatin1(qVersion()));
        EXPECT_EQ(value_of(rows, "SQLite version"), QString::fromLatin1(sqlite3_libversion()));
        // Only the major version is checked, so any 4.x build of the linked SQLCipher passes.
        EXPECT_TRUE(value_of(rows, "SQLCipher version").startsWith(QStringLiteral("4.")));
#ifndef _WIN32
        // On non-Windows builds the operating system and architecture must match what uname
        // reports, the system name and release joined by one space.
        utsname names{};
        ASSERT_EQ(uname(&names), 0);
        EXPECT_EQ(value_of(rows, "Operating system"),
                  QStringLiteral("%1 %2").arg(names.sysname, names.release));
        EXPECT_EQ(value_of(rows, "Architecture"), QString::fromLatin1(names.machine));
#endif
        // Each field listed in DATABASE_INFORMATION_FIELDS must be empty exactly when the case's
        // security service does not report unlocked.
        const bool unlocked = c.security.is_unlocked();
        for (const QStringView field : DATABASE_INFORMATION_FIELDS)
            EXPECT_EQ(value_of(rows, field.toString()).isEmpty(), !unlocked)
                << field.toString().toStdString();
    }
}

TEST_F(AppInfoTest, UnlockedValuesOfAnEmptyAndAFilledStore) {
    // A new store has no entries, no backup and the current schema version; each of these shows
    // its own fallback text.
    ApplicationInfo rows = info();
    EXPECT_EQ(value_of(rows, "Database name"), QStringLiteral("Vaspen"));
    EXPECT_EQ(value_of(rows, "Schema version"), QStringLiteral("7"));
    EXPECT_EQ(value_of(rows, "Stored entries"), QStringLiteral("0"));
    EXPECT_EQ(value_of(rows, "Latest Update"), QStringLiteral("No entries yet"));
    EXPECT_EQ(value_of(rows, "Last Backup"), QStringLiteral("No backup recorded"));

    // Two entries, one note and a backup. The count and the latest time below follow from these
    // rows.
    add_entry(QStringLiteral("2026-12-13 09:05:07"));
    add_entry(QStringLiteral("2026-01-02 03:04:05"));
    add_note();
    set_last_backup(QStringLiteral("2026-12-14 10:00:00"));
    // A non-numeric schema version shows that the stored text is displayed verbatim, not parsed.
    store.database.execute(
        QStringLiteral("UPDATE app_metadata SET value = '6b' WHERE key = 'schema_version'"));
    rows = info();
    EXPECT_EQ(value_of(rows, "Schema version"), QStringLiteral("6b"));  // as stored
    // Three is the two keys-and-values rows plus the one note.
    EXPECT_EQ(value_of(rows, "Stored entries"), QStringLiteral("3"));
    // The later of the two update times, in day/month/two-digit-year form with the seconds.
    EXPECT_EQ(value_of(rows, "Latest Update"), QStringLiteral("13/12/26 09:05:07"));
    EXPECT_EQ(value_of(rows, "Last Backup"), QStringLiteral("14/12/26 10:00:00"));

    // With the metadata row gone, the value falls back to "Unknown".
    store.database.execute(QStringLiteral("DELETE FROM app_metadata WHERE key = 'schema_version'"));
    EXPECT_EQ(value_of(info(), "Schema version"), QStringLiteral("Unknown"));
}

// Notes count as stored entries, but with no keys-and-values rows there is no latest update and no
// reminder.
TEST_F(AppInfoTest, NotesAndEventsNeverMakeALatestUpdate) {
    add_note();
    add_note();
    const ApplicationInfo rows = info();
    EXPECT_EQ(value_of(rows, "Stored entries"), QStringLiteral("2"));
    EXPECT_EQ(value_of(rows, "Latest Update"), QStringLiteral("No entries yet"));
    EXPECT_EQ(latest_database_update(store.database), std::nullopt);
    EXPECT_FALSE(backup_reminder_is_due(store.database, clock_at(local(2026, 1, 1, 0, 0, 0))));
}

// Accepted forms: a date and a time separated by a space, T, t or any run of white space (a
// no-break space included), with one-digit fields allowed. Any other text around or inside them,
// or an impossible calendar value, gives nullopt. Results are UTC.
TEST(ParseDatabaseDatetime, ReadsOnlyTheTwoWholeForms) {
    const QDateTime t(QDate(2026, 12, 13), QTime(9, 5, 7), Qt::UTC);
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2026-12-13 09:05:07", t},
        {"2026-12-13T09:05:07", t},
        {"2026-12-13t09:05:07", t},
        {"2026-12-13 \t 09:05:07", t},
        {"2026-12-13\xC2\xA0"
         "09:05:07",
         t},  // no-break space is white space
        {"2026-12-13 9:5:7", t},
        {"2026-1-2 03:04:05", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"2024-02-29 23:59:59", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC)},
        {"0001-01-01 00:00:00", QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC)},
        {"", std::nullopt},
        {" 2026-12-13 09:05:07", std::nullopt},  // not trimmed
        {"2026-12-13 09:05:07 ", std::nullopt},
        {"2026-12-1309:05:07", std::nullopt},
        {"2026-12-13TT09:05:07", std::nullopt},
        {"2026-12-13 09:05:07.5", std::nullopt},
        {"2026-12-13 09:05:07Z", std::nullopt},
        {"2026-12-13T09:05:07+02:00", std::nullopt},
        {"2026-12-13", std::nullopt},
        {"2026-12-13 09:05", std::nullopt},
        {"26-12-13 09:05:07", std::nullopt},
        {"02026-12-13 09:05:07", std::nullopt},
        {"2026-012-13 09:05:07", std::nullopt},
        {"2026/12/13 09:05:07", std::nullopt},
        {"2026-02-30 10:00:00", std::nullopt},
        {"2026-02-30T10:00:00", std::nullopt},
        {"2025-02-29 10:00:00", std::nullopt},
        {"2026-13-01 10:00:00", std::nullopt},
        {"2026-00-10 10:00:00", std::nullopt},
        {"2026-12-13 24:00:00", std::nullopt},
        {"2026-12-13 10:60:00", std::nullopt},
        {"2026-12-13 10:00:60", std::nullopt},
        {"0000-01-01 00:00:00", std::nullopt},
        {"20010101.10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_database_datetime(QString::fromUtf8(c.text)), c.expected);
    }
    // A missing value gives no time at all.
    EXPECT_EQ(parse_database_datetime(std::nullopt), std::nullopt);
}

// A null or empty value gives the fallback text. A readable time gives the display form. Anything
// else, blanks included, comes back unchanged.
TEST(FormatDatabaseDatetime, DisplayFormEmptyTextOrTheValueUnchanged) {
    const QString never = QStringLiteral("Never");
    const struct {
        std::optional<QString> value;
        QString expected;
    } cases[] = {
        {std::nullopt, never},
        {QString(), never},
        {QStringLiteral("2026-12-13 09:05:07"), QStringLiteral("13/12/26 09:05:07")},
        {QStringLiteral("2026-12-13T09:05:07"), QStringLiteral("13/12/26 09:05:07")},
        {QStringLiteral("2009-1-2 3:4:5"), QStringLiteral("02/01/09 03:04:05")},
        {QStringLiteral("2026-12-13 09:05:07.250"), QStringLiteral("2026-12-13 09:05:07.250")},
        {QStringLiteral("2026-12-13T09:05:07+01:00"), QStringLiteral("2026-12-13T09:05:07+01:00")},
        {QStringLiteral("   "), QStringLiteral("   ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<nothing>")).toStdString());
        EXPECT_EQ(format_database_datetime(c.value, never), c.expected);
    }
    // The latest-update wrapper supplies its own fallback for no value.
    EXPECT_EQ(_format_latest_update(std::nullopt), QStringLiteral("No entries yet"));
}

// SQL's MAX ranks byte values above texts, and "T" above " ": an odd value
// would otherwise stand as the latest update for good.
TEST_F(AppInfoTest, LatestUpdateIsTheLatestReadableValue) {
    // Seven rows mixing readable times, a byte value, another form, an impossible date, NULL and
    // an empty text. Only the second row is both readable and the latest.
    const QDateTime now = local(2026, 6, 20, 12, 0, 0);
    add_entry(QStringLiteral("2026-06-01 08:00:00"));
    add_entry(QStringLiteral("2026-06-19 10:30:00"));  // recent
    add_entry(QByteArray("20010101.10"));              // a numeric-looking import, kept as bytes
    add_entry(QStringLiteral("2026-01-01T00:00:00+05:00"));  // another form
    add_entry(QStringLiteral("2099-02-30 10:00:00"));        // looks stored, does not exist
    add_entry(Value());
    add_entry(QString());
    // Precondition: SQL's MAX picks the byte value. A result that came from plain MAX would
    // therefore fail the next check.
    ASSERT_TRUE(store.scalar(QStringLiteral("SELECT MAX(vp_updated) FROM vaspen")).is_blob());

    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("2026-06-19 10:30:00"));
    EXPECT_EQ(value_of(info(), "Latest Update"), QStringLiteral("19/06/26 10:30:00"));
    EXPECT_TRUE(backup_reminder_is_due(store.database, clock_at(now)));

    // One-digit fields make text order differ from time order.
    add_entry(QStringLiteral("2026-6-19  10:29:59"));  // 19 characters, above in text order
    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("2026-06-19 10:30:00"));

    // A readable value in another form counts by its time, white space around it too.
    add_entry(QStringLiteral(" 2026-6-19t11:00:00\t"));
    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("2026-6-19t11:00:00"));
    EXPECT_EQ(value_of(info(), "Latest Update"), QStringLiteral("19/06/26 11:00:00"));
}

// A readable value of the stored form's length with a one-digit field sorts
// below an earlier time in text order.
TEST_F(AppInfoTest, ALaterTimeWithAOneDigitHourIsTheLatestUpdate) {
    // As text the second value sorts below the first at the one-digit hour, but its time is later,
    // so it must be chosen.
    add_entry(QStringLiteral("2026-06-19 08:00:00"));
    add_entry(QStringLiteral("2026-06-19  9:30:00"));
    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("2026-06-19  9:30:00"));
    EXPECT_EQ(value_of(info(), "Latest Update"), QStringLiteral("19/06/26 09:30:00"));
    // 9:30 lies inside the fourteen days, 8:00 does not.
    EXPECT_TRUE(backup_reminder_is_due(store.database, clock_at(local(2026, 7, 3, 9, 15, 0))));
}

// Forty impossible dates and thirty-six impossible hours, 76 rows in all, sort above the one real
// time as text. The survey must pass over every one of them.
TEST_F(AppInfoTest, ManyImpossibleStoredTimesAboveTheRealOneArePassedOver) {
    for (int minute = 0; minute < 40; ++minute)
        add_entry(QStringLiteral("2099-02-30 10:%1:00").arg(minute, 2, 10, QLatin1Char('0')));
    for (int hour = 24; hour < 60; ++hour)
        add_entry(QStringLiteral("2098-12-31 %1:00:00").arg(hour));
    add_entry(QStringLiteral("2026-06-19 10:30:00"));
    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("2026-06-19 10:30:00"));
}

// Neither value reads as a time: the trailing Z and the fraction both fail. The plain maximum
// wins, because leading blanks sort below a digit.
TEST_F(AppInfoTest, OnlyUnreadableValuesFallBackToTheMaximumShownUnchanged) {
    add_entry(QStringLiteral("2026-01-01T00:00:00Z"));
    add_entry(QStringLiteral("  2026-05-01 10:00:00.5  "));
    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("2026-01-01T00:00:00Z"));
    EXPECT_EQ(value_of(info(), "Latest Update"), QStringLiteral("2026-01-01T00:00:00Z"));
    // An unreadable latest update does not make the reminder due.
    EXPECT_FALSE(backup_reminder_is_due(store.database, clock_at(local(2026, 1, 2, 0, 0, 0))));

    // A byte value ranks above every text in SQL's MAX, so it becomes the fallback result.
    add_entry(QByteArray("20010101.10"));
    EXPECT_EQ(latest_database_update(store.database), QStringLiteral("20010101.10"));
}

// Values that differ from a readable time by a blank at an end or by a
// calendar check: Latest Update and the reminder both follow the latest one
// that reads as a time once trimmed.
TEST_F(AppInfoTest, TheSurveyTakesTrimmedReadableTimesAndPassesOverImpossibleOnes) {
    // In each case, the fallback-free answer is the latest value that reads as a time once
    // trimmed. The reminder uses that same time: due only when it falls on or after the cutoff
    // fourteen days before `now`.
    const QDateTime now = local(2026, 12, 5, 12, 0, 0);  // the period began 21 November
    const struct {
        const char* name;
        std::vector<const char*> updated;
        const char* latest;
        const char* shown;
        bool due;
    } cases[] = {
        {"a trailing blank",
         {"2026-12-01 10:00:00 ", "2026-11-01 10:00:00"},
         "2026-12-01 10:00:00",
         "01/12/26 10:00:00",
         true},
        {"a leading blank",
         {" 2026-12-01 10:00:00", "2026-11-01 10:00:00"},
         "2026-12-01 10:00:00",
         "01/12/26 10:00:00",
         true},
        {"an impossible date in the T form",
         {"2026-11-31T10:00:00", "2026-11-01 10:00:00"},
         "2026-11-01 10:00:00",
         "01/11/26 10:00:00",
         false},
        {"the T form beside an impossible stored date",
         {"2026-11-31 10:00:00", "2026-12-01T10:00:00", "2026-11-01 10:00:00"},
         "2026-12-01T10:00:00",
         "01/12/26 10:00:00",
         true},
        {"19 characters ending in a blank",
         {"2026-12-01 10:00:0 ", "2026-11-01 10:00:00"},
         "2026-12-01 10:00:0",
         "01/12/26 10:00:00",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty keys-and-values table. The last backup is never set here,
        // so only the update time matters.
        store.database.execute(QStringLiteral("DELETE FROM vaspen"));
        for (const char* updated : c.updated) add_entry(QString::fromLatin1(updated));
        EXPECT_EQ(latest_database_update(store.database), QString::fromLatin1(c.latest));
        EXPECT_EQ(value_of(info(), "Latest Update"), QString::fromLatin1(c.shown));
        EXPECT_EQ(backup_reminder_is_due(store.database, clock_at(now)), c.due);
    }
}

// Due when the latest update is at or after the cutoff and no backup is at or after it. Both
// comparisons include the cutoff itself, and an unreadable backup counts as none.
TEST_F(AppInfoTest, ReminderBoundariesAreInclusive) {
    const QDateTime now = local(2026, 6, 20, 12, 0, 0);
    const struct {
        const char* name;
        const char* latest_update;
        std::optional<QString> last_backup;
        bool due;
    } cases[] = {
        {"update exactly 14 days ago, no backup", "2026-06-06 12:00:00", std::nullopt, true},
        {"update one second earlier", "2026-06-06 11:59:59", std::nullopt, false},
        {"backup exactly 14 days ago", "2026-06-19 09:00:00", "2026-06-06 12:00:00", false},
        {"backup one second earlier", "2026-06-19 09:00:00", "2026-06-06 11:59:59", true},
        {"recent backup", "2026-06-19 09:00:00", "2026-06-20 11:00:00", false},
        {"unreadable backup", "2026-06-19 09:00:00", "yesterday", true},
        {"update ahead of the clock", "2026-06-21 01:00:00", std::nullopt, true},
        {"update ahead, backup too", "2026-06-21 01:00:00", "2026-06-20 11:59:59", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.database.execute(QStringLiteral("DELETE FROM vaspen"));
        store.database.execute(
            QStringLiteral("DELETE FROM app_metadata WHERE key = 'last_backup_at'"));
        add_entry(QString::fromLatin1(c.latest_update));
        if (c.last_backup) set_last_backup(*c.last_backup);
        EXPECT_EQ(backup_reminder_is_due(store.database, clock_at(now)), c.due);
    }
}

// Fourteen calendar days back from the wall time, across a change to summer
// time: one hour of the local clock's jump must not move the cutoff.
TEST_F(AppInfoTest, DaylightSavingDoesNotShiftTheReminderPeriod) {
    // Needs the time-zone database; the test stops if the zone is unknown.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now(QDate(2026, 4, 5), QTime(12, 0, 0), berlin);  // summer time since 29 March
    ASSERT_TRUE(berlin.isDaylightTime(now));

    // The cutoff is the same wall time fourteen calendar days back, not fourteen times 24 hours,
    // which would land one hour off across the clock change.
    add_entry(QStringLiteral("2026-03-22 12:00:00"));
    EXPECT_TRUE(backup_reminder_is_due(store.database, clock_at(now)));
    store.database.execute(QStringLiteral("DELETE FROM vaspen"));
    add_entry(QStringLiteral("2026-03-22 11:59:59"));
    EXPECT_FALSE(backup_reminder_is_due(store.database, clock_at(now)));

    // A recent update makes the reminder depend on the backup, which is then checked against the
    // same wall-time cutoff.
    add_entry(QStringLiteral("2026-04-05 08:00:00"));
    set_last_backup(QStringLiteral("2026-03-22 12:00:00"));
    EXPECT_FALSE(backup_reminder_is_due(store.database, clock_at(now)));
    set_last_backup(QStringLiteral("2026-03-22 11:59:59"));
    EXPECT_TRUE(backup_reminder_is_due(store.database, clock_at(now)));
}

// Called without a clock argument. While locked it must throw rather than report false.
TEST_F(AppInfoTest, ReminderNeedsTheUnlockedStore) {
    store.lock();
    EXPECT_THROW(backup_reminder_is_due(store.database), DatabaseLockedError);
}

}  // namespace
}  // namespace vaspen
