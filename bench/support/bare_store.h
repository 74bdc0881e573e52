#pragma once

// The bare SQLite work that floors are made of, with none of the program's
// code in between: a connection keyed with the fixture password, stepping a
// statement, both record tables read into records in the order the program
// lists them (each text that repeats by its nature decoded once), and the
// two integrity pragmas of a validation.

#include <sqlite3.h>

#include <QString>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_harness.h"
#include "notes_events_repository.h"
#include "vaspen_repository.h"

namespace vaspen::bench {

inline const char* const SELECT_KEYS_AND_VALUES =
    "SELECT vp_ID, vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, vp_key, "
    "vp_value, vp_notes, vp_created, vp_updated, vp_status FROM vaspen ORDER BY vp_ID";
inline const char* const SELECT_NOTES_IN_ORDER =
    "SELECT ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline, "
    "ne_status FROM notes_events ORDER BY CAST(ne_entryDate AS TEXT) DESC, ne_ID DESC";

// Steps every row of `sql` on `handle`; `on_row` sees each row.
template <typename OnRow>
void step_all(sqlite3* handle, const char* sql, OnRow&& on_row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) on_row(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) std::abort();
}

inline QString column_text(sqlite3_stmt* statement, int index) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
                             sqlite3_column_bytes(statement, index));
}

// A connection to `path` keyed with the fixture password and its first read
// made, which derives the key; closed at its end.
class KeyedConnection {
public:
    explicit KeyedConnection(const fs::path& path) {
        sqlite3_open_v2(path.string().c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr);
        const std::string key = "PRAGMA key = '" + test::FIXTURE_PASSWORD.toStdString() + "'";
        sqlite3_exec(handle_, key.c_str(), nullptr, nullptr, nullptr);
        if (sqlite3_exec(handle_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            std::abort();
    }
    ~KeyedConnection() { sqlite3_close_v2(handle_); }
    KeyedConnection(const KeyedConnection&) = delete;
    KeyedConnection& operator=(const KeyedConnection&) = delete;
    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ = nullptr;
};

// The two integrity pragmas of a validation: the cipher check finds nothing
// and the SQLite check answers "ok".
inline void run_integrity_pragmas(sqlite3* handle) {
    int problems = 0;
    step_all(handle, "PRAGMA cipher_integrity_check", [&](sqlite3_stmt*) { ++problems; });
    bool ok = false;
    step_all(handle, "PRAGMA integrity_check",
             [&](sqlite3_stmt* statement) { ok = column_text(statement, 0) == u"ok"; });
    if (problems != 0 || !ok) std::abort();
}

// The texts of a column whose texts repeat from row to row by their nature
// (a category, a status): each one is decoded once and shared by the rows
// that hold it, as a read need not decode the same text again.
class RepeatedTexts {
public:
    QString text(sqlite3_stmt* statement, int index) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        const std::string_view utf8(
            bytes != nullptr ? bytes : "",
            static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        const auto found = texts_.find(utf8);
        if (found != texts_.end()) return found->second;
        return texts_.emplace(std::string(utf8), column_text(statement, index)).first->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view utf8) const {
            return std::hash<std::string_view>{}(utf8);
        }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> texts_;
};

// The number of rows of `table`, for room for every record at once rather
// than growing and moving them again and again.
inline std::size_t row_count(sqlite3* handle, const std::string& table) {
    std::size_t count = 0;
    step_all(handle, ("SELECT count(*) FROM " + table).c_str(), [&](sqlite3_stmt* statement) {
        count = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
    });
    return count;
}

// Every keys-and-values record in id order, each text decoded and kept.
inline std::vector<VaspenRecord> read_keys_and_values(sqlite3* handle) {
    std::vector<VaspenRecord> records;
    records.reserve(row_count(handle, "vaspen"));
    RepeatedTexts main_categories, subcategories1, subcategories2, subcategories3, statuses;
    step_all(handle, SELECT_KEYS_AND_VALUES, [&](sqlite3_stmt* statement) {
        records.push_back({.record_id = sqlite3_column_int64(statement, 0),
                           .main_category = main_categories.text(statement, 1),
                           .subcategory1 = subcategories1.text(statement, 2),
                           .subcategory2 = subcategories2.text(statement, 3),
                           .subcategory3 = subcategories3.text(statement, 4),
                           .key = column_text(statement, 5),
                           .value = column_text(statement, 6),
                           .notes = column_text(statement, 7),
                           .created = column_text(statement, 8),
                           .updated = column_text(statement, 9),
                           .status = statuses.text(statement, 10)});
    });
    return records;
}

// Every note in the list's order, each text decoded and kept.
inline std::vector<NoteEventRecord> read_notes(sqlite3* handle) {
    std::vector<NoteEventRecord> records;
    records.reserve(row_count(handle, "notes_events"));
    RepeatedTexts main_categories, subcategories, statuses;
    step_all(handle, SELECT_NOTES_IN_ORDER, [&](sqlite3_stmt* statement) {
        records.push_back({.record_id = sqlite3_column_int64(statement, 0),
                           .entry_datetime = column_text(statement, 1),
                           .main_category = main_categories.text(statement, 2),
                           .subcategory = subcategories.text(statement, 3),
                           .event_note = column_text(statement, 4),
                           .deadline = column_text(statement, 5),
                           .status = statuses.text(statement, 6)});
    });
    return records;
}

}  // namespace vaspen::bench
