#pragma once

// The notes-and-events record and the one class that reads and writes the
// `notes_events` table. A thin SQL layer: it validates nothing, never asks
// whether the store is unlocked and caches nothing; `NotesEventsService`
// does the checks.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "common/import_check.h"
#include "store/connection.h"

namespace vaspen {

class Database;

// One notes-and-events row, fields in the order of the CSV columns. A value:
// a changed record is a new copy.
struct NoteEventRecord {
    std::int64_t record_id;
    QString entry_datetime;
    QString main_category;
    QString subcategory;
    QString event_note;
    QString deadline;
    QString status;

    friend bool operator==(const NoteEventRecord&, const NoteEventRecord&) = default;
};

// The five texts of an entry, always passed by name:
// repository.insert({.main_category = ..., ..., .status = ...}).
struct NoteEventValues {
    QString main_category;
    QString subcategory;
    QString event_note;
    QString deadline;
    QString status;

    friend bool operator==(const NoteEventValues&, const NoteEventValues&) = default;
};

// The five entry texts of a record.
NoteEventValues note_event_values(const NoteEventRecord& record);

// A record of `values` with the given id and entry time.
NoteEventRecord note_event_record(std::int64_t record_id, const QString& entry_datetime,
                                  const NoteEventValues& values);

// The main category, sub category, event text and deadline of one row, as
// stored (NULL as "").
using NoteEventKeyTexts = std::array<QString, 4>;

class NotesEventsRepository {
public:
    explicit NotesEventsRepository(Database& database) : _database(database) {}

    // Every row, newest stored entry-date text first, then the higher id first.
    std::vector<NoteEventRecord> list_records() const;
    // The duplicate-relevant texts of every row, in table order: all that
    // duplicate checks need, without building full records in list order.
    std::vector<NoteEventKeyTexts> list_key_texts() const;
    // Stores a new row whose entry date is the database's current time; its id.
    std::int64_t insert(const NoteEventValues& values);
    // Rewrites the five texts of one row; the entry date stays.
    bool update(std::int64_t record_id, const NoteEventValues& values);
    // `delete` is a C++ keyword, hence the longer name.
    bool delete_record(std::int64_t record_id);
    // Distinct non-blank stored values of "main_category", "subcategory" (under
    // `main_category`) or "status", ordered without regard to ASCII case.
    QStringList category_values(const QString& category, const QString& main_category = {}) const;
    // Stores all `records` in one transaction with their own entry dates; their count.
    std::int64_t import_records(const std::vector<NoteEventRecord>& records,
                                import_check::PreserveIds ids);

    static NoteEventRecord _record_from_row(const Row& row);

private:
    Database& _database;
};

}  // namespace vaspen
