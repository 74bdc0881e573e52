#include "common/record_csv.h"

#include <utility>

namespace vaspen::csv {
namespace {

template <typename Record>
std::vector<Record> read_records(const std::filesystem::path& path, const FileFormat& format,
                                 Record (*from_row)(DataRow&&)) {
    std::vector<Record> records;
    read_file(path, format, [&](DataRow&& row) { records.push_back(from_row(std::move(row))); });
    return records;
}

template <typename Record, typename RowOf>
void write_records(const std::filesystem::path& path, const FileFormat& format,
                   const std::vector<Record>& records, RowOf&& row_of) {
    FileWriter writer(path, format.headings);
    for (const Record& record : records) writer.write_row(row_of(record));
    writer.commit();
}

}  // namespace

std::array<QString, 11> vaspen_row(const VaspenRecord& record) {
    return {QString::number(record.record_id),
            record.main_category,
            record.subcategory1,
            record.subcategory2,
            record.subcategory3,
            record.key,
            record.value,
            record.notes,
            record.created,
            record.updated,
            record.status};
}

std::array<QString, 7> note_event_row(const NoteEventRecord& record) {
    return {QString::number(record.record_id),
            record.entry_datetime,
            record.main_category,
            record.subcategory,
            record.event_note,
            record.deadline,
            record.status};
}

VaspenRecord vaspen_record_from_row(DataRow&& row) {
    QStringList& f = row.fields;
    return {.record_id = row.id,
            .main_category = std::move(f[1]),
            .subcategory1 = std::move(f[2]),
            .subcategory2 = std::move(f[3]),
            .subcategory3 = std::move(f[4]),
            .key = std::move(f[5]),
            .value = std::move(f[6]),
            .notes = std::move(f[7]),
            .created = std::move(f[8]),
            .updated = std::move(f[9]),
            .status = std::move(f[10])};
}

NoteEventRecord note_event_record_from_row(DataRow&& row) {
    QStringList& f = row.fields;
    return {.record_id = row.id,
            .entry_datetime = std::move(f[1]),
            .main_category = std::move(f[2]),
            .subcategory = std::move(f[3]),
            .event_note = std::move(f[4]),
            .deadline = std::move(f[5]),
            .status = std::move(f[6])};
}

std::vector<VaspenRecord> read_vaspen_file(const std::filesystem::path& path) {
    return read_records(path, VASPEN_FILE, &vaspen_record_from_row);
}

std::vector<NoteEventRecord> read_notes_events_file(const std::filesystem::path& path) {
    return read_records(path, NOTES_EVENTS_FILE, &note_event_record_from_row);
}

void write_vaspen_file(const std::filesystem::path& path,
                       const std::vector<VaspenRecord>& records) {
    write_records(path, VASPEN_FILE, records, &vaspen_row);
}

void write_notes_events_file(const std::filesystem::path& path,
                             const std::vector<NoteEventRecord>& records) {
    write_records(path, NOTES_EVENTS_FILE, records, &note_event_row);
}

}  // namespace vaspen::csv
