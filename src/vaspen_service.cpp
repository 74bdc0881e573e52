#include "vaspen_service.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "common/iso8601.h"
#include "common/text.h"
#include "security_service.h"

namespace vaspen {
namespace {

// Lexicographic by code point, element by element.
template <std::size_t N>
bool code_point_less(const std::array<QString, N>& left, const std::array<QString, N>& right) {
    for (std::size_t i = 0; i < N; ++i) {
        const int order = text::compare_code_points(left[i], right[i]);
        if (order != 0) return order < 0;
    }
    return false;
}

}  // namespace

VaspenService::VaspenService(VaspenRepository& repository, const SecurityService& security)
    : _repository(repository), _security(security) {}

void VaspenService::_require_unlocked() const { _security.require_unlocked(); }

std::vector<VaspenRecord> VaspenService::list_entries() const {
    _require_unlocked();
    std::vector<VaspenRecord> records = _repository.list_records();
    // Each record's key is folded once, then an index order is sorted.
    std::vector<SortKey> keys;
    keys.reserve(records.size());
    for (const VaspenRecord& record : records) keys.push_back(_record_sort_key(record));
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        return code_point_less(keys[a], keys[b]);
    });
    std::vector<VaspenRecord> sorted;
    sorted.reserve(records.size());
    for (const std::size_t index : order) sorted.push_back(std::move(records[index]));
    return sorted;
}

std::int64_t VaspenService::create_entry(const EntryFields& fields) {
    const EntryFields normalized = _validate_and_normalize(fields);
    _require_unlocked();
    return _repository.insert(normalized);
}

bool VaspenService::update_entry(std::int64_t record_id, const EntryFields& fields) {
    const EntryFields normalized = _validate_and_normalize(fields);
    _require_unlocked();
    return _repository.update(record_id, normalized);
}

bool VaspenService::delete_entry(std::int64_t record_id) {
    _require_unlocked();
    return _repository.delete_record(record_id);
}

// Duplicate tests need only the keys of the stored records, in any order:
// the answer is the same as over the sorted full list, at a fraction of the cost.
std::vector<CategoryKeyTexts> VaspenService::_stored_key_texts() const {
    _require_unlocked();
    return _repository.list_category_key_texts();
}

bool VaspenService::duplicate_entry_exists(const QString& main_category,
                                           const QString& subcategory1, const QString& subcategory2,
                                           const QString& subcategory3, const QString& key) const {
    const DuplicateKey candidate =
        _folded_key({main_category, subcategory1, subcategory2, subcategory3, key});
    const std::vector<CategoryKeyTexts> stored = _stored_key_texts();
    return std::any_of(stored.begin(), stored.end(), [&](const CategoryKeyTexts& texts) {
        return _folded_key(texts) == candidate;
    });
}

QStringList VaspenService::category_values(const QString& category,
                                           const CategoryParents& parents) const {
    return _repository.list_category_values(category, parents);
}

QStringList VaspenService::key_values(const QString& main_category,
                                      const QString& subcategory1) const {
    if (text::is_blank(main_category) || text::is_blank(subcategory1)) return {};
    _require_unlocked();
    const QStringList stored =
        _repository.list_key_values({.main_category = main_category, .subcategory1 = subcategory1});
    std::unordered_set<QString> seen;
    std::vector<std::pair<QString, QString>> kept;  // folded, first text met
    for (const QString& key : stored) {
        QString trimmed = text::trim(key);
        if (trimmed.isEmpty()) continue;
        QString folded = text::fold(trimmed);
        if (seen.insert(folded).second) kept.emplace_back(std::move(folded), std::move(trimmed));
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return text::compare_code_points(a.first, b.first) < 0;
    });
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(kept.size()));
    for (auto& entry : kept) keys.push_back(std::move(entry.second));
    return keys;
}

EntryFields VaspenService::_validate_and_normalize(const EntryFields& fields) {
    EntryFields trimmed{.main_category = text::trim(fields.main_category),
                        .subcategory1 = text::trim(fields.subcategory1),
                        .subcategory2 = text::trim(fields.subcategory2),
                        .subcategory3 = text::trim(fields.subcategory3),
                        .key = text::trim(fields.key),
                        .value = text::trim(fields.value),
                        .notes = text::trim(fields.notes),
                        .status = text::trim(fields.status)};
    const std::array<std::pair<const QString*, QString>, 4> required{{
        {&trimmed.main_category, QStringLiteral("Entity")},
        {&trimmed.subcategory1, QStringLiteral("Main Category")},
        {&trimmed.key, QStringLiteral("Key")},
        {&trimmed.value, QStringLiteral("Value")},
    }};
    QStringList missing;
    for (const auto& [value, label] : required)
        if (value->isEmpty()) missing << label;
    if (!missing.isEmpty())
        throw EntryValidationError(QStringLiteral("Enter a value for: ") +
                                   missing.join(QStringLiteral(", ")) + u'.');
    return trimmed;
}

VaspenService::DuplicateKey VaspenService::_folded_key(const CategoryKeyTexts& texts) {
    DuplicateKey key;
    for (std::size_t i = 0; i < texts.size(); ++i) key[i] = text::fold(text::trim(texts[i]));
    return key;
}

VaspenService::DuplicateKey VaspenService::_duplicate_key(const VaspenRecord& record) {
    return _folded_key({record.main_category, record.subcategory1, record.subcategory2,
                        record.subcategory3, record.key});
}

VaspenService::SortKey VaspenService::_record_sort_key(const VaspenRecord& record) {
    return {text::fold(record.main_category), text::fold(record.subcategory1),
            text::fold(record.subcategory2),  text::fold(record.subcategory3),
            text::fold(record.key),           text::fold(record.value)};
}

void VaspenService::_validate_import_datetime(const QString& value, const QString& field_name) {
    const QString trimmed = text::trim(value);
    if (trimmed.isEmpty()) return;
    if (!is_iso_datetime(trimmed))
        throw EntryValidationError(field_name +
                                   QStringLiteral(" must contain a valid date and time."));
}

VaspenRecord VaspenService::_normalize_import_row(const VaspenRecord& record) {
    const EntryFields fields = _validate_and_normalize(entry_fields(record));
    _validate_import_datetime(record.created, QStringLiteral("Created"));
    _validate_import_datetime(record.updated, QStringLiteral("Updated"));
    return vaspen_record(record.record_id, fields, text::trim(record.created),
                         text::trim(record.updated));
}

ImportPreview VaspenService::preview_import(const std::vector<VaspenRecord>& records) const {
    _require_unlocked();
    std::vector<VaspenRecord> checked =
        import_check::check_rows<EntryValidationError, EntryValidationError>(
            records, &VaspenService::_normalize_import_row);
    const std::vector<CategoryKeyTexts> stored = _stored_key_texts();
    import_check::DuplicateKeySet keys(stored.size() + checked.size());
    for (const CategoryKeyTexts& texts : stored) keys.insert(_folded_key(texts));
    return import_check::make_preview(std::move(checked), std::move(keys),
                                      static_cast<std::int64_t>(stored.size()),
                                      &VaspenService::_duplicate_key);
}

std::int64_t VaspenService::import_entries(const ImportPreview& preview,
                                           import_check::SkipDuplicates choice) {
    _require_unlocked();
    return _repository.import_records(import_check::chosen_rows(preview, choice),
                                      {.preserve_ids = preview.preserve_ids});
}

}  // namespace vaspen
