#pragma once

// The CSV files of the two record kinds: their headings, their readers'
// sentences, and the mapping between file rows and records. Both tabs read
// and write through these and the one dialect of common/csv.h.

#include <QString>
#include <QStringView>
#include <array>
#include <filesystem>
#include <vector>

#include "common/csv.h"
#include "notes_events_repository.h"
#include "vaspen_repository.h"

namespace vaspen {

// The keys-and-values columns: the grid's headings and the file's heading row.
inline constexpr std::array<QStringView, 11> TABLE_HEADERS{
    u"ID",    u"Entity", u"Main Category", u"Sub Category", u"Sub Category 2", u"Key",
    u"Value", u"Notes",  u"Created",       u"Updated",      u"Status"};

// The notes-and-events columns: the list's headings and the file's heading row.
inline constexpr std::array<QStringView, 7> NOTES_EVENTS_HEADERS{
    u"ID",           u"Date / Time", u"Main Category", u"Sub Category",
    u"Event / Note", u"Deadline",    u"Status"};

}  // namespace vaspen

namespace vaspen::csv {

inline constexpr ReaderMessages VASPEN_READER_MESSAGES{
    .missing_file = u"The selected CSV file does not exist: {path}",
    .too_large = u"The CSV file exceeds the 50 MB import limit.",
    .empty = u"The CSV file is empty.",
    .headings = u"The CSV headings do not match a Vaspen data export.\n\nExpected: {headings}",
    .field_count = u"CSV row {row} has {fields} fields; expected {expected}.",
    .too_many_rows = u"The CSV file exceeds the 100,000-row import limit.",
    .bad_id = u"CSV row {row}: ID must be an integer.",
};

inline constexpr ReaderMessages NOTES_EVENTS_READER_MESSAGES{
    .missing_file = u"The CSV file does not exist: {path}",
    .too_large = u"The CSV exceeds the 50 MB import limit.",
    .empty = u"The CSV file is empty.",
    .headings = u"The CSV headings do not match a Notes and Events export.",
    .field_count = u"CSV row {row} has an unexpected field count.",
    .too_many_rows = u"The CSV exceeds the 100,000-row limit.",
    .bad_id = u"CSV row {row}: ID must be an integer.",
};

inline constexpr FileFormat VASPEN_FILE{TABLE_HEADERS, VASPEN_READER_MESSAGES};
inline constexpr FileFormat NOTES_EVENTS_FILE{NOTES_EVENTS_HEADERS, NOTES_EVENTS_READER_MESSAGES};

// The fields of one record in column order, unchanged; the ID in decimal.
std::array<QString, 11> vaspen_row(const VaspenRecord& record);
std::array<QString, 7> note_event_row(const NoteEventRecord& record);

// The record of one accepted data row: the parsed ID and the other fields as
// read, nothing trimmed (the services' previews trim and check them).
VaspenRecord vaspen_record_from_row(DataRow&& row);
NoteEventRecord note_event_record_from_row(DataRow&& row);

// The readers of the two tabs: every accepted row in file order, or the
// reader's first refusal (see read_file).
std::vector<VaspenRecord> read_vaspen_file(const std::filesystem::path& path);
std::vector<NoteEventRecord> read_notes_events_file(const std::filesystem::path& path);

// The writers of the two tabs: the heading row, then one row per record in
// the order given (see FileWriter). Raise FileSystemError.
void write_vaspen_file(const std::filesystem::path& path, const std::vector<VaspenRecord>& records);
void write_notes_events_file(const std::filesystem::path& path,
                             const std::vector<NoteEventRecord>& records);

}  // namespace vaspen::csv
