/*
 * Maps the two record kinds to and from CSV rows through one table per kind. Each table lists
 * member pointers to the record's text fields, in column order after the ID. fields_of builds a
 * row with the ID first, and record_from fills a record from a parsed DataRow. read_records and
 * write_records pass these to read_file and FileWriter with the kind's FileFormat. The public
 * functions only pick the table and format, so reordering a table changes the rows, the writer and
 * the reader together.
 */
#include "common/record_csv.h"

#include <utility>

namespace vaspen::csv {
namespace {

// The text columns of each kind after the ID, in file order: the one list
// that the rows, the written fields and the read records all follow.
template <typename Record, std::size_t N>
using TextColumns = std::array<QString Record::*, N>;

// Ten members plus the ID give the 11-field rows of vaspen_row. A member's position here is its
// column in the file, counting from 1.
constexpr TextColumns<VaspenRecord, 10> VASPEN_TEXTS{
    &VaspenRecord::main_category, &VaspenRecord::subcategory1, &VaspenRecord::subcategory2,
    &VaspenRecord::subcategory3,  &VaspenRecord::key,          &VaspenRecord::value,
    &VaspenRecord::notes,         &VaspenRecord::created,      &VaspenRecord::updated,
    &VaspenRecord::status};

// Six members plus the ID give the 7-field rows of note_event_row.
constexpr TextColumns<NoteEventRecord, 6> NOTE_EVENT_TEXTS{
    &NoteEventRecord::entry_datetime, &NoteEventRecord::main_category,
    &NoteEventRecord::subcategory,    &NoteEventRecord::event_note,
    &NoteEventRecord::deadline,       &NoteEventRecord::status};

// `id`, then the record's texts in column order, as `Text` (QString shares
// them, QStringView points at them).
template <typename Text, typename Record, std::size_t N>
std::array<Text, N + 1> fields_of(const Record& record, const TextColumns<Record, N>& columns,
                                  Text id) {
    // The ID fills element 0 and the loop fills 1 to N, so member i lands in field i + 1.
    std::array<Text, N + 1> fields{std::move(id)};
    for (std::size_t i = 0; i < N; ++i) fields[i + 1] = record.*columns[i];
    return fields;
}

template <typename Record, std::size_t N>
Record record_from(DataRow&& row, const TextColumns<Record, N>& columns) {
    Record record{};
    record.record_id = row.id;
    for (std::size_t i = 0; i < N; ++i)
        record.*columns[i] = std::move(row.fields[static_cast<qsizetype>(i) + 1]);
    return record;
}

template <typename Record, std::size_t N>
std::vector<Record> read_records(const std::filesystem::path& path, const FileFormat& format,
                                 const TextColumns<Record, N>& columns) {
    std::vector<Record> records;
    read_file(path, format,
              [&](DataRow&& row) { records.push_back(record_from(std::move(row), columns)); });
    return records;
}

// The fields are handed over as views of the records' own texts; only the
// ID is formatted, into one reused text.
template <typename Record, std::size_t N>
void write_records(const std::filesystem::path& path, const FileFormat& format,
                   const std::vector<Record>& records, const TextColumns<Record, N>& columns) {
    FileWriter writer(path, format.headings);
    QString id;
    for (const Record& record : records) {
        // One buffer is rewritten per record. The view given to fields_of is valid only until the
        // next setNum, which runs after write_row has returned.
        id.setNum(record.record_id);
        writer.write_row(fields_of(record, columns, QStringView(id)));
    }
    // commit is reached only after every row was written; an exception from a row skips it.
    writer.commit();
}

}  // namespace

std::array<QString, 11> vaspen_row(const VaspenRecord& record) {
    // Here the ID is its own QString rather than a view, since the returned array outlives the
    // call.
    return fields_of(record, VASPEN_TEXTS, QString::number(record.record_id));
}

std::array<QString, 7> note_event_row(const NoteEventRecord& record) {
    return fields_of(record, NOTE_EVENT_TEXTS, QString::number(record.record_id));
}

VaspenRecord vaspen_record_from_row(DataRow&& row) {
    return record_from(std::move(row), VASPEN_TEXTS);
}

NoteEventRecord note_event_record_from_row(DataRow&& row) {
    return record_from(std::move(row), NOTE_EVENT_TEXTS);
}

std::vector<VaspenRecord> read_vaspen_file(const std::filesystem::path& path) {
    return read_records(path, VASPEN_FILE, VASPEN_TEXTS);
}

std::vector<NoteEventRecord> read_notes_events_file(const std::filesystem::path& path) {
    return read_records(path, NOTES_EVENTS_FILE, NOTE_EVENT_TEXTS);
}

void write_vaspen_file(const std::filesystem::path& path,
                       const std::vector<VaspenRecord>& records) {
    write_records(path, VASPEN_FILE, records, VASPEN_TEXTS);
}

void write_notes_events_file(const std::filesystem::path& path,
                             const std::vector<NoteEventRecord>& records) {
    write_records(path, NOTES_EVENTS_FILE, records, NOTE_EVENT_TEXTS);
}

}  // namespace vaspen::csv
