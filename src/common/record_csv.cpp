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

// The fields are handed over as views of the records' own texts; only the
// ID is formatted, into one reused text.
template <typename Record, typename ViewsOf>
void write_records(const std::filesystem::path& path, const FileFormat& format,
                   const std::vector<Record>& records, ViewsOf&& views_of) {
    FileWriter writer(path, format.headings);
    QString id;
    for (const Record& record : records) {
        id.setNum(record.record_id);
        writer.write_row(views_of(record, id));
    }
    writer.commit();
}

std::array<QStringView, 11> vaspen_views(const VaspenRecord& r, const QString& id) {
    return {id,      r.main_category, r.subcategory1, r.subcategory2, r.subcategory3, r.key,
            r.value, r.notes,         r.created,      r.updated,      r.status};
}

std::array<QStringView, 7> note_event_views(const NoteEventRecord& r, const QString& id) {
    return {id,           r.entry_datetime, r.main_category, r.subcategory,
            r.event_note, r.deadline,       r.status};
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
    write_records(path, VASPEN_FILE, records, &vaspen_views);
}

void write_notes_events_file(const std::filesystem::path& path,
                             const std::vector<NoteEventRecord>& records) {
    write_records(path, NOTES_EVENTS_FILE, records, &note_event_views);
}

}  // namespace vaspen::csv
