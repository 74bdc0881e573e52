#pragma once

// The CSV files of both record tabs: one dialect, one writer and one strict
// reader, told apart only by a FileFormat (the heading row and the reader's
// messages). Nothing here is shared between calls.
//
// Dialect: UTF-8 with a byte-order mark when written (optional when read),
// comma-separated, double quotes only around fields that hold a comma, a
// double quote, CR or LF (inner quotes doubled), CRLF after every row,
// headings first. Values are written exactly as given: no trimming and no
// spreadsheet escaping, so a value starting with "=" reads back unchanged.

#include <QByteArray>
#include <QDateTime>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace vaspen::csv {

// Largest file accepted, in bytes on disk with the byte-order mark ("50 MB").
inline constexpr std::int64_t MAX_IMPORT_FILE_BYTES = 52428800;
// Most data rows accepted.
inline constexpr std::int64_t MAX_IMPORT_ROWS = 100000;

// The sentences of one tab's reader. Placeholders, filled by the reader:
// {path} the file's path; {row} the CSV row number (the heading is row 1,
// every later record counts, blank ones included); {fields} the row's field
// count; {expected} the heading count; {headings} the headings joined by ", ".
struct ReaderMessages {
    QStringView missing_file;   // file-system error (not-found kind)
    QStringView too_large;      // invalid-value error
    QStringView empty;          // invalid-value error: no record at all
    QStringView headings;       // invalid-value error: first record is not the heading row
    QStringView field_count;    // invalid-value error
    QStringView too_many_rows;  // invalid-value error
    QStringView bad_id;         // invalid-value error: ID not a 64-bit base-10 integer
};

// One kind of file: its heading row and its reader's messages.
struct FileFormat {
    std::span<const QStringView> headings;
    ReaderMessages messages;
};

// One accepted data row: its ID and every field exactly as read (the first
// field is the ID's own text).
struct DataRow {
    std::int64_t id;
    QStringList fields;
};

// Called once per accepted data row, in file order.
using RowSink = std::function<void(DataRow&& row)>;

// Reads the file at `path` strictly, in this order, stopping at the first
// failure: not an existing regular file (FileNotFoundError); larger than
// MAX_IMPORT_FILE_BYTES before or while reading (InvalidValueError); not
// readable (FileSystemError); then as read_text.
void read_file(const std::filesystem::path& path, const FileFormat& format, const RowSink& sink);

// Test seam: `hook` runs in read_file after the size check, before the file
// is opened, so that a test can make the file grow there. Empty: none.
void set_size_checked_hook_for_testing(std::function<void()> hook);

// The reading of a file's bytes: bytes that are not UTF-8 anywhere
// (TextDecodingError); no record (InvalidValueError); then record by record
// in file order: malformed quoting where the parser meets it
// (CsvFormatError), the heading row first, and per later record: blank ones
// skipped, the field count, the row limit and the ID, each an
// InvalidValueError.
void read_text(const QByteArray& bytes, const FileFormat& format, const RowSink& sink);

// Appends one row in the dialect, CRLF included, as UTF-8.
void append_row(QByteArray& out, std::span<const QString> fields);
void append_row(QByteArray& out, std::span<const QStringView> fields);

// Writes one file: the byte-order mark and the heading row when made, then
// rows one at a time. The file is built aside and readable by its owner only
// (mode 0600 where the platform has modes); it replaces an earlier file only
// at `commit`, so a failure or a writer dropped before `commit` leaves no
// partial file and keeps an earlier one whole. Failures raise FileSystemError.
class FileWriter {
public:
    // Creates the missing folders above `path`, then opens the file aside.
    FileWriter(const std::filesystem::path& path, std::span<const QStringView> headings);
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write_row(std::span<const QString> fields);
    void write_row(std::span<const QStringView> fields);
    // Puts the file in place.
    void commit();

private:
    void _flush();
    [[noreturn]] void _fail() const;

    std::filesystem::path _path;
    QSaveFile _file;
    QByteArray _buffer;
};

// The export's proposed file: `prefix`, "_", `now` as "%Y-%m-%d_%H%M%S" and
// ".csv", in the user's home folder (the bare name when there is none).
std::filesystem::path proposed_export_path(const QString& prefix, const QDateTime& now);

// The file an export writes for the name chosen in the save dialog.
struct ExportTarget {
    std::filesystem::path path;
    // True when the chosen name's suffix was replaced or ".csv" was added, so
    // the dialog never asked about replacing a file of this name.
    bool suffix_changed;
};

// A leading "~" expanded (InvalidValueError when it cannot be); a suffix
// other than ".csv" in any letter case replaced by ".csv", ".csv" added to a
// name without one; a ".csv" suffix in other letter case kept as typed.
ExportTarget export_target(const QString& chosen_name);

}  // namespace vaspen::csv
