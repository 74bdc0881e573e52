#include "vaspen_service.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/iso8601.h"
#include "common/text.h"
#include "security_service.h"

namespace vaspen {
namespace {

// Where a text's characters lie and how many there are: two texts with the
// same place are equal.
struct TextPlace {
    const char16_t* data;
    qsizetype size;
    bool operator==(const TextPlace&) const = default;
};

struct TextPlaceHash {
    std::size_t operator()(const TextPlace& place) const {
        return std::hash<const char16_t*>{}(place.data) ^ (std::hash<qsizetype>{}(place.size) << 1);
    }
};

// A rank per record for one text field: records whose folded texts are
// equal share a rank, and ranks follow the code point order of the folded
// texts. Each distinct stored text is folded once.
std::vector<std::uint32_t> folded_ranks(const std::vector<VaspenRecord>& records,
                                        QString VaspenRecord::*field) {
    // Keyed by views into the records, which outlive the maps. Rows mostly
    // share the text of their level (the repository decodes each distinct one
    // once), so a text is first looked up by where it lies and how long it is,
    // and only a new place has its characters hashed.
    std::unordered_map<std::u16string_view, std::uint32_t> distinct_ids;
    distinct_ids.reserve(256);
    std::unordered_map<TextPlace, std::uint32_t, TextPlaceHash> ids_by_place;
    ids_by_place.reserve(256);
    std::vector<QString> folded;
    std::vector<std::uint32_t> ranks(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QString& stored = records[i].*field;
        const TextPlace place{reinterpret_cast<const char16_t*>(stored.utf16()), stored.size()};
        if (const auto cached = ids_by_place.find(place); cached != ids_by_place.end()) {
            ranks[i] = cached->second;
            continue;
        }
        const std::u16string_view view(place.data, static_cast<std::size_t>(place.size));
        const auto [found, inserted] =
            distinct_ids.try_emplace(view, static_cast<std::uint32_t>(folded.size()));
        if (inserted) folded.push_back(text::fold(stored));
        ids_by_place.emplace(place, found->second);
        ranks[i] = found->second;
    }
    std::vector<std::uint32_t> order(folded.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&folded](std::uint32_t a, std::uint32_t b) {
        return text::compare_code_points(folded[a], folded[b]) < 0;
    });
    std::vector<std::uint32_t> rank_of(folded.size());
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && folded[order[k]] != folded[order[k - 1]]) ++rank;
        rank_of[order[k]] = rank;
    }
    for (std::uint32_t& id : ranks) id = rank_of[id];
    return ranks;
}

// ASCII letters in lower case, everything else unchanged.
QString ascii_lower(QString value) {
    for (QChar& c : value)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + 32);
    return value;
}

// SQLite's NOCASE order: ASCII letters compared as lower case, then by code point.
int compare_nocase(const QString& left, const QString& right) {
    return text::compare_code_points(ascii_lower(left), ascii_lower(right));
}

// The repository's order of records whose six folded texts are equal: the
// four category levels without regard to ASCII case.
bool nocase_category_less(const VaspenRecord& left, const VaspenRecord& right) {
    for (QString VaspenRecord::*field :
         {&VaspenRecord::main_category, &VaspenRecord::subcategory1, &VaspenRecord::subcategory2,
          &VaspenRecord::subcategory3}) {
        const int order = compare_nocase(left.*field, right.*field);
        if (order != 0) return order < 0;
    }
    return false;
}

// Stably orders the indexes from `begin` to `end`, records whose category
// levels fold alike, by folded key, folded value and the repository's
// category order.
void sort_run_by_key_and_value(const std::vector<VaspenRecord>& records,
                               std::vector<std::uint32_t>::iterator begin,
                               std::vector<std::uint32_t>::iterator end) {
    struct Folded {
        std::uint32_t index;
        QString key;
        QString value;
    };
    std::vector<Folded> run;
    run.reserve(static_cast<std::size_t>(end - begin));
    for (auto index = begin; index != end; ++index)
        run.push_back({*index, text::fold(records[*index].key), text::fold(records[*index].value)});
    std::stable_sort(run.begin(), run.end(), [&](const Folded& a, const Folded& b) {
        if (const int o = text::compare_code_points(a.key, b.key); o != 0) return o < 0;
        if (const int o = text::compare_code_points(a.value, b.value); o != 0) return o < 0;
        return nocase_category_less(records[a.index], records[b.index]);
    });
    std::transform(run.begin(), run.end(), begin, [](const Folded& f) { return f.index; });
}

// Moves the records so that position k holds what position order[k] held.
void put_in_order(std::vector<VaspenRecord>& records, std::vector<std::uint32_t> order) {
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        VaspenRecord first = std::move(records[start]);
        std::uint32_t at = start;
        while (order[at] != start) {
            const std::uint32_t from = order[at];
            records[at] = std::move(records[from]);
            order[at] = at;
            at = from;
        }
        records[at] = std::move(first);
        order[at] = at;
    }
}

}  // namespace

VaspenService::VaspenService(VaspenRepository& repository, const SecurityService& security)
    : _repository(repository), _security(security) {}

void VaspenService::_require_unlocked() const { _security.require_unlocked(); }

// The order of `_record_sort_key` without building it: the four category
// levels, which repeat a lot, become ranks of their folded texts, and one
// stable sort over records in id order orders by them. Key and value are
// folded only for runs of records whose levels fold alike, which the same
// stable sort then orders by key, value and the repository's category order.
std::vector<VaspenRecord> VaspenService::list_entries() const {
    _require_unlocked();
    std::vector<VaspenRecord> records = _repository.list_records_by_id();
    const std::array<std::vector<std::uint32_t>, 4> category_ranks{
        folded_ranks(records, &VaspenRecord::main_category),
        folded_ranks(records, &VaspenRecord::subcategory1),
        folded_ranks(records, &VaspenRecord::subcategory2),
        folded_ranks(records, &VaspenRecord::subcategory3)};
    const auto categories_less = [&](std::uint32_t a, std::uint32_t b) {
        for (const auto& ranks : category_ranks)
            if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
        return false;
    };
    std::vector<std::uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), categories_less);
    for (auto run = order.begin(); run != order.end();) {
        const auto run_end = std::find_if(run + 1, order.end(), [&](std::uint32_t other) {
            return categories_less(*run, other);
        });
        if (run_end - run > 1) sort_run_by_key_and_value(records, run, run_end);
        run = run_end;
    }
    put_in_order(records, std::move(order));
    return records;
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
