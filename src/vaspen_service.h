#pragma once

// The logic between the keys-and-values tab and its repository: the lock
// check, trimming and validation of entries, duplicate detection, the display
// order, the value lists behind the combo boxes, and the CSV import.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "common/import_check.h"
#include "vaspen_repository.h"

namespace vaspen {

class SecurityService;

// The checked rows of a CSV file, ready for `VaspenService::import_entries`.
using ImportPreview = import_check::Preview<VaspenRecord>;

class VaspenService {
public:
    // Five trimmed, case-folded texts: the four category levels and the key.
    using DuplicateKey = std::array<QString, 5>;
    // Six case-folded, untrimmed texts: the four category levels, key and value.
    using SortKey = std::array<QString, 6>;

    VaspenService(VaspenRepository& repository, const SecurityService& security);

    // Every record, stably sorted by `_record_sort_key`.
    std::vector<VaspenRecord> list_entries() const;
    // Validates before it checks the lock, so invalid input is refused even while locked.
    std::int64_t create_entry(const EntryFields& fields);
    bool update_entry(std::int64_t record_id, const EntryFields& fields);
    bool delete_entry(std::int64_t record_id);
    // Whether a stored record has the duplicate key of these five texts.
    bool duplicate_entry_exists(const QString& main_category, const QString& subcategory1,
                                const QString& subcategory2, const QString& subcategory3,
                                const QString& key) const;
    // No lock check of its own: the repository's query fails while locked.
    QStringList category_values(const QString& category, const CategoryParents& parents = {}) const;
    // The stored keys under an Entity and Main Category, trimmed, once per
    // folded form (the first text met), sorted by folded form.
    QStringList key_values(const QString& main_category, const QString& subcategory1) const;

    // Checks `records` (CSV rows: the ID parsed, every other field raw) and
    // marks duplicates; stores nothing.
    ImportPreview preview_import(const std::vector<VaspenRecord>& records) const;
    // Stores the preview's rows, without its duplicates when asked, in one transaction.
    std::int64_t import_entries(const ImportPreview& preview, import_check::SkipDuplicates choice);

    static EntryFields _validate_and_normalize(const EntryFields& fields);
    static DuplicateKey _duplicate_key(const VaspenRecord& record);
    static SortKey _record_sort_key(const VaspenRecord& record);
    // Accepts a blank time; otherwise the trimmed text must be an accepted ISO 8601 date-time.
    static void _validate_import_datetime(const QString& value, const QString& field_name);

private:
    void _require_unlocked() const;
    // The category levels and keys of the stored records, after the lock check.
    std::vector<CategoryKeyTexts> _stored_key_texts() const;
    // The duplicate key of five texts: each trimmed, then case-folded.
    static DuplicateKey _folded_key(const CategoryKeyTexts& texts);
    // One CSV row validated and trimmed, or EntryValidationError.
    static VaspenRecord _normalize_import_row(const VaspenRecord& record);

    VaspenRepository& _repository;
    const SecurityService& _security;
};

}  // namespace vaspen
