#pragma once

// What the CSV imports of every record kind share: the per-row ID checks and
// "CSV row N: " messages, duplicate marking through one hash set, the choice
// between the file's IDs and new ones, and the rows an import stores. Each
// kind supplies its own normalisation, duplicate key and repository.

#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vaspen::import_check {

// Named flags: import_records(rows, {.preserve_ids = true}),
// import_entries(preview, {.skip_duplicates = true}).
struct PreserveIds {
    bool preserve_ids;
};
struct SkipDuplicates {
    bool skip_duplicates;
};

// The outcome of a preview: a plain value, tied to no store and no file.
template <typename Record>
struct Preview {
    // The rows that passed, normalised, in file order.
    std::vector<Record> records;
    // 0-based positions in `records` whose duplicate key matches a stored
    // record or an earlier row.
    std::set<std::size_t> duplicate_indexes;
    // Records stored when the preview was made.
    std::int64_t existing_count;
    // Whether the file's IDs become the record IDs (only into an empty table).
    bool preserve_ids;

    friend bool operator==(const Preview&, const Preview&) = default;
};

// "CSV row N: " for the record at `index`: the heading is row 1, so the first
// record is row 2, whatever blank lines the reader skipped.
QString row_prefix(std::size_t index);

// Checks `records` in order and returns `normalise(record)` of each. Per row:
// the ID must be positive, then not used by an earlier row, then `normalise`
// runs; a `Caught` error of it becomes a `Raised` error with the row prefix.
// The first failing row ends the walk.
template <typename Raised, typename Caught, typename Record, typename Normalise>
std::vector<Record> check_rows(const std::vector<Record>& records, Normalise&& normalise) {
    std::vector<Record> checked;
    checked.reserve(records.size());
    std::unordered_set<std::int64_t> ids;
    ids.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int64_t id = records[i].record_id;
        if (id <= 0) throw Raised(row_prefix(i) + QStringLiteral("ID must be a positive integer."));
        if (!ids.insert(id).second)
            throw Raised(row_prefix(i) + QStringLiteral("ID %1 is repeated.").arg(id));
        try {
            checked.push_back(normalise(records[i]));
        } catch (const Caught& error) {
            throw Raised(row_prefix(i) + error.message(), std::current_exception());
        }
    }
    return checked;
}

// The duplicate keys met so far: stored records first, then earlier rows.
// Each key of several texts is held as one text, every part preceded by its
// length so that different keys never pack alike; one allocation per key
// keeps a set of 200 000 keys cheap to fill and to free.
class DuplicateKeySet {
public:
    explicit DuplicateKeySet(std::size_t expected) {
        _keys.reserve(static_cast<qsizetype>(expected));
    }

    // Adds `key`; false when it was already held.
    template <std::size_t N>
    bool insert(const std::array<QString, N>& key) {
        const qsizetype before = _keys.size();
        _keys.insert(pack(key));
        return _keys.size() != before;
    }

private:
    template <std::size_t N>
    static QString pack(const std::array<QString, N>& texts) {
        qsizetype size = 0;
        for (const QString& text : texts) size += text.size() + 2;
        QString packed;
        packed.reserve(size);
        for (const QString& text : texts) {
            const auto length = static_cast<quint32>(text.size());
            packed.append(QChar(static_cast<char16_t>(length >> 16)));
            packed.append(QChar(static_cast<char16_t>(length & 0xFFFF)));
            packed.append(text);
        }
        return packed;
    }

    QSet<QString> _keys;
};

// The preview of checked `rows`, given the keys and the number of the stored
// records: one pass over the rows through the one set, so among equal rows
// that match nothing stored the first stays unmarked and the others are marked.
template <typename Record, typename KeyOf>
Preview<Record> make_preview(std::vector<Record> rows, DuplicateKeySet stored_keys,
                             std::int64_t existing_count, KeyOf&& key_of) {
    std::set<std::size_t> duplicates;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!stored_keys.insert(key_of(rows[i]))) duplicates.insert(duplicates.end(), i);
    return Preview<Record>{std::move(rows), std::move(duplicates), existing_count,
                           existing_count == 0};
}

// The rows an import stores: all of them, or all but the marked duplicates.
template <typename Record>
std::vector<Record> chosen_rows(const Preview<Record>& preview, SkipDuplicates choice) {
    if (!choice.skip_duplicates) return preview.records;
    std::vector<Record> chosen;
    chosen.reserve(preview.records.size());
    for (std::size_t i = 0; i < preview.records.size(); ++i)
        if (!preview.duplicate_indexes.contains(i)) chosen.push_back(preview.records[i]);
    return chosen;
}

}  // namespace vaspen::import_check
