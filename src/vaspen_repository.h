#pragma once

// The keys-and-values record and the one class that reads and writes the
// `vaspen` table. A thin SQL layer: it validates nothing, never asks whether
// the store is unlocked and caches nothing; `VaspenService` does the checks.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/import_check.h"
#include "store/connection.h"

namespace vaspen {

class Database;

// One keys-and-values row. A value: a changed record is a new copy.
struct VaspenRecord {
    std::int64_t record_id;
    QString main_category;
    QString subcategory1;
    QString subcategory2;
    QString subcategory3;
    QString key;
    QString value;
    QString notes;
    QString created;
    QString updated;
    QString status;

    friend bool operator==(const VaspenRecord&, const VaspenRecord&) = default;
};

// The eight texts of an entry, always passed by name:
// repository.insert({.main_category = ..., ..., .status = ...}).
struct EntryFields {
    QString main_category;
    QString subcategory1;
    QString subcategory2;
    QString subcategory3;
    QString key;
    QString value;
    QString notes;
    QString status;

    friend bool operator==(const EntryFields&, const EntryFields&) = default;
};

// The eight entry texts of a record.
EntryFields entry_fields(const VaspenRecord& record);

// A record of `fields` with the given id and timestamps.
VaspenRecord vaspen_record(std::int64_t record_id, const EntryFields& fields,
                           const QString& created, const QString& updated);

// The parent values of a category list, by name; unnamed ones stay empty.
struct CategoryParents {
    QString main_category = {};
    QString subcategory1 = {};
    QString subcategory2 = {};
};

// The two parents of a key list, both required and named.
struct KeyParents {
    QString main_category;
    QString subcategory1;
};

// The four category levels and the key of one row, as stored (NULL as "").
using CategoryKeyTexts = std::array<QString, 5>;

class VaspenRepository {
public:
    // The category fields that lists may be asked for, and their columns.
    static constexpr std::array<std::pair<QStringView, QStringView>, 5> CATEGORY_COLUMNS{{
        {u"main_category", u"vp_mainCategory"},
        {u"subcategory1", u"vp_subCategory1"},
        {u"subcategory2", u"vp_subCategory2"},
        {u"subcategory3", u"vp_subCategory3"},
        {u"status", u"vp_status"},
    }};

    explicit VaspenRepository(Database& database) : _database(database) {}

    // Every row, ordered by the four category levels without regard to ASCII case.
    std::vector<VaspenRecord> list_records() const;
    // Every row in record-id order, read without an ORDER BY collation and
    // without a Row per row: the fast read behind the service's display order.
    std::vector<VaspenRecord> list_records_by_id() const;
    // The category levels and key of every row, in table order: all that
    // duplicate checks need, without building full records in display order.
    std::vector<CategoryKeyTexts> list_category_key_texts() const;
    // Stores a new row with the database's time as created and updated; its id.
    std::int64_t insert(const EntryFields& fields);
    // Rewrites the entry texts and the update time of one row.
    bool update(std::int64_t record_id, const EntryFields& fields);
    // `delete` is a C++ keyword, hence the longer name.
    bool delete_record(std::int64_t record_id);
    // Stores all `records` in one transaction with their own times; their count.
    std::int64_t import_records(const std::vector<VaspenRecord>& records,
                                import_check::PreserveIds ids);
    // Distinct non-blank stored values of one category field under its parents.
    QStringList list_category_values(const QString& category,
                                     const CategoryParents& parents = {}) const;
    // Non-blank stored keys under an Entity and Main Category, once per row, in id order.
    QStringList list_key_values(const KeyParents& parents) const;

    static VaspenRecord _record_from_row(const Row& row);

private:
    Database& _database;
};

}  // namespace vaspen
