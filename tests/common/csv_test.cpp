// The CSV files of both record kinds: the writer's exact bytes, the strict
// reader's refusals with each tab's sentences, the limits, round trips of
// awkward values, and a write that fails or is dropped.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>

#include "common/errors.h"
#include "common/record_csv.h"
#include "support/scoped_env.h"
#include "support/temp_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// The UTF-8 byte-order mark that the writer puts before the heading. The reader accepts a file
// with or without it.
const std::string BOM = "\xEF\xBB\xBF";
// The exact heading line of a key-value export: eleven names ending in CRLF. The refusal cases
// splice it by length. For example, substr(2) drops "ID" and substr(9) drops "ID,Entity".
const std::string VASPEN_HEADING =
    "ID,Entity,Main Category,Sub Category,Sub Category "
    "2,Key,Value,Notes,Created,Updated,Status\r\n";
// The seven-column heading of a notes-and-events export. The refusal cases cut it the same way, so
// substr(14) drops "ID,Date / Time".
const std::string NOTES_HEADING =
    "ID,Date / Time,Main Category,Sub Category,Event / Note,Deadline,Status\r\n";

// What a read ended with: the error's kind and text, or "ok".
struct Outcome {
    // A short label for the error class that was caught, or "ok". Tables can then compare plain
    // values instead of catching each type themselves.
    std::string kind;
    QString message;
};

// Runs the read and turns whatever it throws into an Outcome. The first matching catch clause
// gives the label. An error of a kind not listed here leaves this function and fails the test as
// an uncaught exception.
template <typename Read>
Outcome outcome_of(Read&& read) {
    try {
        read();
        return {"ok", {}};
    } catch (const CsvFormatError& error) {
        return {"format", error.message()};
    } catch (const TextDecodingError& error) {
        return {"decoding", error.message()};
    } catch (const FileNotFoundError& error) {
        return {"not found", error.message()};
    } catch (const FileSystemError& error) {
        return {"file system", error.message()};
    } catch (const InvalidValueError& error) {
        // A class derived from InvalidValueError lands here with no message. A table that expects
        // "invalid value" then fails if the reader throws something more specific than the base
        // class.
        if (typeid(error) != typeid(InvalidValueError)) return {"other invalid value", {}};
        return {"invalid value", error.message()};
    }
}

// Decodes bytes held in memory, without touching disk. The sink drops every row, so only the
// refusal, if any, is compared.
Outcome read_outcome(const std::string& bytes, const csv::FileFormat& format) {
    return outcome_of(
        [&] { csv::read_text(QByteArray::fromStdString(bytes), format, [](csv::DataRow&&) {}); });
}

// Repeats one row count times, for example 100000 copies for the row-limit case. The reserve keeps
// that large string from being regrown on each append.
std::string data_rows(int count, const std::string& row) {
    std::string out;
    out.reserve(row.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out += row;
    return out;
}

// The fixed fields hold text that a spreadsheet could read as a formula ("@sub", "+key") and a
// status padded with spaces. A round trip therefore checks escaping and trimming as well as the
// id, notes and value that each caller gives.
VaspenRecord vaspen(std::int64_t id, const QString& notes, const QString& value) {
    return {.record_id = id,
            .main_category = QStringLiteral("Entity"),
            .subcategory1 = QStringLiteral("Main"),
            .subcategory2 = {},
            .subcategory3 = QStringLiteral("@sub"),
            .key = QStringLiteral("+key"),
            .value = value,
            .notes = notes,
            .created = QStringLiteral("2026-08-24 14:03:07"),
            .updated = {},
            .status = QStringLiteral(" Open ")};
}

// Gives each test its own temporary directory, which QTemporaryDir removes when the fixture is
// destroyed.
class CsvFileTest : public ::testing::Test {
protected:
    // The name may contain folders that do not exist yet. The golden-bytes case writes to
    // "nested/folders/export.csv" and expects the writer to create the folders.
    fs::path file(const char* name) const { return test::temp_path(dir) / name; }

    QTemporaryDir dir;
};

TEST_F(CsvFileTest, TheWriterWritesTheGoldenBytes) {
    // Records built by position, in field order: id, the four category texts, key, value, notes,
    // created, updated, status. The values cover a comma, quotes, a leading "=", all three kinds
    // of line break, padding, text beyond the Basic Multilingual Plane, and empty fields.
    const std::vector<VaspenRecord> records{
        {1, "Bank", "Online, personal", "", "", "PIN \"code\"", "=1+2",
         "line one\nline two\r\nline three", "2026-08-24 14:03:07", "", "Open"},
        {42, " padded ", QString::fromUtf8("Ünïcödé"), QString::fromUtf8("emoji \U0001F600"),
         "@home", "+key", "-5", "cr\ronly", "", "2026-08-25T09:00:00+02:00", ""},
    };
    const fs::path path = file("nested/folders/export.csv");
    csv::write_vaspen_file(path, records);
    // Compared byte for byte with a checked-in file. Any change to quoting, line ends, the
    // byte-order mark or field order breaks this comparison.
    EXPECT_EQ(read_bytes(path),
              read_bytes(fs::path(VASPEN_SOURCE_DIR) / "tests/common/data/vaspen_export.csv"));

    // Writing again to the same path replaces the earlier content. With no records, only the mark
    // and the heading remain.
    csv::write_notes_events_file(path, {});
    EXPECT_EQ(read_bytes(path), BOM + NOTES_HEADING);
}

// Values a spreadsheet would treat as formulas, quoting and line-break
// characters, text outside the Basic Multilingual Plane and bare spaces all
// come back exactly as stored, for both kinds of file.
TEST_F(CsvFileTest, AwkwardValuesReadBackUnchanged) {
    const QString awkward[] = {
        "=HYPERLINK(\"x\")",
        "+1",
        "-1",
        "@SUM(A1)",
        "a,b",
        "\"quoted\"",
        "\"",
        "cr\ronly",
        "lf\nonly",
        "crlf\r\npair",
        "\r\n",
        QString::fromUtf8("\U0001F512 \U00010348"),
        "  spaced  ",
        "",
        "'=not escaped",
    };
    std::vector<VaspenRecord> records;
    std::vector<NoteEventRecord> notes;
    // Ids start at -3, so negative numbers and zero must survive the round trip as well.
    std::int64_t id = -3;
    for (const QString& text : awkward) {
        records.push_back(vaspen(id, text, text));
        // The same text goes in every notes field but one, which stays empty. Each awkward value
        // is thus checked in several columns at once.
        notes.push_back({id, text, text, "", text, text, text});
        ++id;
    }
    csv::write_vaspen_file(file("kv.csv"), records);
    csv::write_notes_events_file(file("ne.csv"), notes);
    // Comparing whole vectors checks row order as well as every field.
    EXPECT_EQ(csv::read_vaspen_file(file("kv.csv")), records);
    EXPECT_EQ(csv::read_notes_events_file(file("ne.csv")), notes);
}

// The reader's refusals in file order, with each tab's sentences.
TEST(CsvReader, RefusesBadFilesWithEachTabsSentences) {
    const std::string kv = BOM + VASPEN_HEADING;
    const std::string ne = NOTES_HEADING;  // the byte-order mark is optional
    // Eleven fields, which is ten commas. It is reused after the blank rows so that the bad row
    // comes after a good one.
    const std::string kv_row = "1,E,M,,,k,v,,,,\r\n";
    const std::string ne_row = "1,2026-01-01,M,,note,,\r\n";
    const QString expected_headings =
        "The CSV headings do not match a Vaspen data export.\n\nExpected: ID, Entity, Main "
        "Category, Sub Category, Sub Category 2, Key, Value, Notes, Created, Updated, Status";
    const QString notes_headings = "The CSV headings do not match a Notes and Events export.";
    const struct {
        const char* name;
        std::string kv_bytes;
        Outcome kv_outcome;
        std::string ne_bytes;
        Outcome ne_outcome;
    } cases[] = {
        {"no bytes",
         "",
         {"invalid value", "The CSV file is empty."},
         "",
         {"invalid value", "The CSV file is empty."}},
        {"only the byte-order mark",
         BOM,
         {"invalid value", "The CSV file is empty."},
         BOM,
         {"invalid value", "The CSV file is empty."}},
        {"empty first line",
         "\r\n" + VASPEN_HEADING,
         {"invalid value", expected_headings},
         "\n" + ne,
         {"invalid value", notes_headings}},
        {"heading in other case",
         "id" + VASPEN_HEADING.substr(2),
         {"invalid value", expected_headings},
         "id" + ne.substr(2),
         {"invalid value", notes_headings}},
        {"twelfth empty heading",
         VASPEN_HEADING.substr(0, VASPEN_HEADING.size() - 2) + ",\r\n",
         {"invalid value", expected_headings},
         ne.substr(0, ne.size() - 2) + ",\r\n",
         {"invalid value", notes_headings}},
        {"heading with a space",
         "ID ,Entity" + VASPEN_HEADING.substr(9),
         {"invalid value", expected_headings},
         "ID, Date / Time" + ne.substr(14),
         {"invalid value", notes_headings}},
        {"short row after blank rows",
         kv + "\r\n ,\t, \r\n" + kv_row + "1,E,M,,,k,v,,,\r\n",
         {"invalid value", "CSV row 5 has 10 fields; expected 11."},
         ne + "\r\n ,\t, \r\n" + ne_row + "1,d,M,,note,\r\n",
         {"invalid value", "CSV row 5 has an unexpected field count."}},
        {"long row",
         kv + "1,E,M,,,k,v,,,,,\r\n",
         {"invalid value", "CSV row 2 has 12 fields; expected 11."},
         ne + "1,d,M,,note,,,\r\n",
         {"invalid value", "CSV row 2 has an unexpected field count."}},
        {"a quoted line break is one record",
         kv + "1,E,M,,,k,v,\"a\r\nb\",,,\r\nx,E,M,,,k,v,,,,\r\n",
         {"invalid value", "CSV row 3: ID must be an integer."},
         ne + "1,d,M,,\"a\nb\",,\r\nx,d,M,,n,,\r\n",
         {"invalid value", "CSV row 3: ID must be an integer."}},
        {"empty ID",
         kv + ",E,M,,,k,v,,,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."},
         ne + ",d,M,,n,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."}},
        {"decimal ID",
         kv + "7.5,E,M,,,k,v,,,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."},
         ne + "1e3,d,M,,n,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."}},
        {"ID beyond 64 bits",
         kv + "9223372036854775808,E,M,,,k,v,,,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."},
         ne + "-9223372036854775809,d,M,,n,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."}},
        {"digits of another script",
         kv + "\xD9\xA1,E,M,,,k,v,,,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."},
         ne + "--1,d,M,,n,,\r\n",
         {"invalid value", "CSV row 2: ID must be an integer."}},
        {"character after a closing quote",
         kv + "1,\"E\"x,M,,,k,v,,,,\r\n",
         {"format",
          "CSV row 2: A closing quote is followed by a character other than a comma "
          "or a line end."},
         ne + "1,d,\"M\" ,,n,,\r\n",
         {"format",
          "CSV row 2: A closing quote is followed by a character other than a comma "
          "or a line end."}},
        {"ends inside quotes",
         kv + kv_row + "2,E,\"M,,,k,v,,,,\r\n",
         {"format", "CSV row 3: The file ends inside a quoted field."},
         ne + "\"",
         {"format", "CSV row 2: The file ends inside a quoted field."}},
        {"invalid UTF-8 late in the file",
         kv + kv_row + "2,\xC3(,M,,,k,v,,,,\r\n",
         {"decoding", "The CSV file is not valid UTF-8 text."},
         ne + "2,d,\xED\xA0\x80,,n,,\r\n",
         {"decoding", "The CSV file is not valid UTF-8 text."}},
        {"overlong or cut-off UTF-8",
         kv + "2,\xC0\x80,M,,,k,v,,,,\r\n",
         {"decoding", "The CSV file is not valid UTF-8 text."},
         ne + "2,d,M,,n,,\xE2\x82",
         {"decoding", "The CSV file is not valid UTF-8 text."}},
    };
    // Each case is read under both formats. The key-value wording gives the field counts, while
    // the notes wording only says the count is unexpected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome kv_got = read_outcome(c.kv_bytes, csv::VASPEN_FILE);
        EXPECT_EQ(kv_got.kind, c.kv_outcome.kind);
        EXPECT_EQ(kv_got.message, c.kv_outcome.message);
        const Outcome ne_got = read_outcome(c.ne_bytes, csv::NOTES_EVENTS_FILE);
        EXPECT_EQ(ne_got.kind, c.ne_outcome.kind);
        EXPECT_EQ(ne_got.message, c.ne_outcome.message);
    }
}

TEST(CsvReader, AcceptsWhatTheDialectAllows) {
    static constexpr std::array<QStringView, 3> headings{u"ID", u"A", u"B"};
    // A three-column format shows that the reader follows the FileFormat's headings, not a fixed
    // column list.
    const csv::FileFormat format{headings, csv::VASPEN_READER_MESSAGES};
    // No byte-order mark, every kind of row end, a last row without one.
    const std::string text =
        "ID,A,B\n"
        " 12 ,x,\"y,\"\"z\"\"\"\r"
        "\r\n"
        "+3, a\"b ,\"\"\r\n"
        " , ,\t\n"
        "-9223372036854775808,\"line\r\nbreak\",\r\n"
        "0,\xEF\xBB\xBFkept,last";
    // " 12 " gives id 12 while its field keeps the spaces, and a lone "\r" ends that row. The
    // "\r\n" and " , ,\t" lines count as blank and give no row. The last row has no line end, and
    // a byte-order mark inside a field stays as U+FEFF.
    std::vector<csv::DataRow> rows;
    csv::read_text(QByteArray::fromStdString(text), format,
                   [&](csv::DataRow&& row) { rows.push_back(std::move(row)); });
    const std::vector<std::pair<std::int64_t, QStringList>> expected{
        {12, {" 12 ", "x", "y,\"z\""}},
        {3, {"+3", " a\"b ", ""}},
        {std::numeric_limits<std::int64_t>::min(), {"-9223372036854775808", "line\r\nbreak", ""}},
        {0, {"0", QChar(0xFEFF) + QStringLiteral("kept"), "last"}},
    };
    // Stops here on a count mismatch so that the indexing below stays in range.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].first);
        EXPECT_EQ(rows[i].fields, expected[i].second);
    }
}

// 100000 data rows pass; the next non-blank row of the right width is
// refused before its ID is read, one of the wrong width for its width.
TEST(CsvReader, AcceptsAtMostTheRowLimit) {
    const struct {
        const csv::FileFormat& format;
        std::string heading, row, bad_id_row, wide_row;
        QString limit, width;
    } kinds[] = {
        {csv::VASPEN_FILE, VASPEN_HEADING, "1,E,M,,,k,v,,,,\r\n", "x,E,M,,,k,v,,,,\r\n",
         "1,E,M,,,k,v,,,,,\r\n", "The CSV file exceeds the 100,000-row import limit.",
         "CSV row 100003 has 12 fields; expected 11."},
        {csv::NOTES_EVENTS_FILE, NOTES_HEADING, "1,d,M,,n,,\r\n", "x,d,M,,n,,\r\n",
         "1,d,M,,n,,,\r\n", "The CSV exceeds the 100,000-row limit.",
         "CSV row 100003 has an unexpected field count."},
    };
    for (const auto& k : kinds) {
        const std::string full = k.heading + data_rows(100000, k.row) + "\r\n";
        std::int64_t count = 0;
        csv::read_text(QByteArray::fromStdString(full), k.format, [&](csv::DataRow&&) { ++count; });
        EXPECT_EQ(count, 100000);
        // The extra row's ID is "x", yet the limit message comes back. The limit is therefore
        // checked before the ID is parsed.
        EXPECT_EQ(read_outcome(full + k.bad_id_row, k.format).message, k.limit);
        // A row of the wrong width gets the width message instead, so width is checked before the
        // limit.
        EXPECT_EQ(read_outcome(full + k.wide_row, k.format).message, k.width);
    }
}

// Sparse files: one byte over the limit is refused before anything is read;
// a file of exactly the limit is read (and refused for its content).
TEST_F(CsvFileTest, TheSizeLimitCountsBytesOnDisk) {
    const fs::path over = file("over.csv");
    write_bytes(over, VASPEN_HEADING);
    // resize_file extends the file sparsely, so the test is quick. One byte over the limit is
    // refused, with each tab's own wording, before any content is read.
    fs::resize_file(over, csv::MAX_IMPORT_FILE_BYTES + 1);
    EXPECT_EQ(outcome_of([&] { csv::read_vaspen_file(over); }).message,
              "The CSV file exceeds the 50 MB import limit.");
    EXPECT_EQ(outcome_of([&] { csv::read_notes_events_file(over); }).message,
              "The CSV exceeds the 50 MB import limit.");

    const fs::path exact = file("exact.csv");
    write_bytes(exact, VASPEN_HEADING);
    // At exactly the limit the file is read. The zero bytes after the heading form row 2 as a
    // single field, hence "1 fields".
    fs::resize_file(exact, csv::MAX_IMPORT_FILE_BYTES);
    EXPECT_EQ(outcome_of([&] { csv::read_vaspen_file(exact); }).message,
              "CSV row 2 has 1 fields; expected 11.");
}

// A file that grows past the limit after its size was checked is refused
// while it is read.
TEST_F(CsvFileTest, TheSizeLimitHoldsForAFileThatGrowsAfterItsSizeWasRead) {
    const fs::path path = file("growing.csv");
    struct HookReset {
        // Clears the hook however the test leaves its scope, so later tests do not grow their
        // files.
        ~HookReset() { csv::set_size_checked_hook_for_testing({}); }
    } reset;
    // The hook runs after the size check has passed. It grows the file past the limit, so only a
    // check made during the read itself can refuse it.
    csv::set_size_checked_hook_for_testing(
        [&] { fs::resize_file(path, csv::MAX_IMPORT_FILE_BYTES + 1); });  // sparse
    const struct {
        const char* name;
        std::function<void()> read;
        QString message;
    } kinds[] = {
        {"keys and values", [&] { csv::read_vaspen_file(path); },
         "The CSV file exceeds the 50 MB import limit."},
        {"notes and events", [&] { csv::read_notes_events_file(path); },
         "The CSV exceeds the 50 MB import limit."},
    };
    for (const auto& k : kinds) {
        // Restores the small file on every pass, because the hook grew it on the pass before.
        write_bytes(path, VASPEN_HEADING);
        const Outcome outcome = outcome_of(k.read);
        EXPECT_EQ(outcome.kind, "invalid value") << k.name;
        EXPECT_EQ(outcome.message, k.message) << k.name;
    }
}

TEST_F(CsvFileTest, AMissingFileOrAFolderIsNotFound) {
    // Both a missing path and the temporary folder itself are reported as not found.
    for (const fs::path& path : {file("missing.csv"), test::temp_path(dir)}) {
        const QString shown = platform::to_qstring(path);
        EXPECT_EQ(outcome_of([&] { csv::read_vaspen_file(path); }).message,
                  "The selected CSV file does not exist: " + shown);
        const Outcome notes = outcome_of([&] { csv::read_notes_events_file(path); });
        EXPECT_EQ(notes.kind, "not found");
        EXPECT_EQ(notes.message, "The CSV file does not exist: " + shown);
    }
}

#ifndef _WIN32
TEST_F(CsvFileTest, TheWrittenFileIsReadableByItsOwnerOnly) {
    const fs::path path = file("export.csv");
    csv::write_vaspen_file(path, {vaspen(1, "n", "secret")});
    // The new file gets owner read and write only, rw-------.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // An earlier file open to everyone does not lend the new one its mode.
    fs::permissions(path, fs::perms::all);
    // Rewriting a file whose mode was opened to everyone still gives owner-only access, so the old
    // mode is not carried over.
    csv::write_notes_events_file(path, {});
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A file-size limit makes the write itself fail on a real file, also as root.
TEST_F(CsvFileTest, AFailedWriteKeepsTheEarlierFileAndLeavesNoOther) {
    const fs::path path = file("export.csv");
    const std::vector<VaspenRecord> earlier{vaspen(1, "earlier", "v")};
    csv::write_vaspen_file(path, earlier);
    const std::string earlier_bytes = read_bytes(path);

    std::vector<VaspenRecord> big;
    // About 2000 rows of over 200 characters each, well past the 64 KiB limit set below.
    for (int i = 0; i < 2000; ++i) big.push_back(vaspen(i, QString(200, u'x'), "secret"));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default, exceeding RLIMIT_FSIZE sends SIGXFSZ, which ends the process. Ignoring the
    // signal makes the write fail with EFBIG instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised back to the old value afterwards.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const Outcome failed = outcome_of([&] { csv::write_vaspen_file(path, big); });
    // Restored right after the write, before any other file work in this test.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(failed.kind, "file system");
    // The system's own reason, not Qt's "Unknown error".
    EXPECT_EQ(failed.message, QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(": '") +
                                  platform::to_qstring(path) + QStringLiteral("'"));
    // The earlier content is untouched, and the folder holds one entry, so no partial or temporary
    // file is left.
    EXPECT_EQ(read_bytes(path), earlier_bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(test::temp_path(dir)), {}), 1);

    // A writer dropped before it commits changes nothing either.
    {
        // Rows are written but never committed. Destroying the writer at the closing brace must
        // discard them.
        csv::FileWriter writer(path, TABLE_HEADERS);
        writer.write_row(csv::vaspen_row(vaspen(2, "dropped", "v")));
    }
    EXPECT_EQ(read_bytes(path), earlier_bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(test::temp_path(dir)), {}), 1);
}
#endif

TEST_F(CsvFileTest, AParentThatIsAFileIsAFileSystemError) {
    // A regular file named "plain" makes "plain/export.csv" impossible to create.
    write_bytes(file("plain"), "x");
    const Outcome outcome =
        outcome_of([&] { csv::write_vaspen_file(file("plain/export.csv"), {}); });
    EXPECT_EQ(outcome.kind, "file system");
}

TEST_F(CsvFileTest, ExportNamesFollowTheSuffixRules) {
    test::ScopedEnv env;
    // HOME points at the temporary folder, so both the proposed path and "~" land there.
    env.set("HOME", dir.path().toUtf8());
    const QDateTime now(QDate(2026, 8, 4), QTime(9, 5, 7));
    // The time 09:05:07 becomes "090507" after the date and an underscore.
    EXPECT_EQ(csv::proposed_export_path("vaspen_full_export", now),
              file("vaspen_full_export_2026-08-04_090507.csv"));

    const struct {
        QString chosen;
        fs::path path;
        bool changed;
    } cases[] = {
        {"/d/a.csv", "/d/a.csv", false},
        {"/d/a.CsV", "/d/a.CsV", false},
        {"/d/a.txt", "/d/a.csv", true},
        {"/d/a", "/d/a.csv", true},
        {"/d.x/archive.tar.gz", "/d.x/archive.tar.csv", true},
        {"/d/.csv", "/d/.csv.csv", true},
        {"~/b.txt", file("b.csv"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        const csv::ExportTarget target = csv::export_target(c.chosen);
        EXPECT_EQ(target.path, c.path);
        EXPECT_EQ(target.suffix_changed, c.changed);
    }
}

}  // namespace
}  // namespace vaspen
