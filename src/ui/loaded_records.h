#pragma once

// The records of a tab's last successful load, and those of the rows in view.

#include <QTableWidget>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/record_items.h"

namespace vaspen::ui {

// The records of a tab's last successful load: in the service's order, and
// found by id.
template <typename Record>
class LoadedRecords {
public:
    LoadedRecords() = default;
    explicit LoadedRecords(std::vector<Record> records) : records_(std::move(records)) {
        by_id_.reserve(records_.size());
        for (std::size_t i = 0; i < records_.size(); ++i)
            by_id_.emplace_back(records_[i].record_id, i);
        // Stable: of two records with one id, the first loaded is found, as
        // a map that keeps the first entry of a key finds it.
        std::stable_sort(by_id_.begin(), by_id_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    const std::vector<Record>& in_load_order() const { return records_; }
    // The record with `record_id`, or nullptr.
    const Record* find(std::int64_t record_id) const {
        const auto found =
            std::lower_bound(by_id_.begin(), by_id_.end(), record_id,
                             [](const auto& entry, std::int64_t id) { return entry.first < id; });
        return found == by_id_.end() || found->first != record_id ? nullptr
                                                                  : &records_[found->second];
    }

private:
    std::vector<Record> records_;
    // Record ids and their positions in `records_`, in the order of the ids:
    // one block for a whole load rather than an allocation per record.
    std::vector<std::pair<std::int64_t, std::size_t>> by_id_;
};

// The loaded records of the rows of `table` that are not hidden, in the
// grid's order.
template <typename Record>
std::vector<Record> visible_records(const QTableWidget& table,
                                    const LoadedRecords<Record>& records) {
    std::vector<Record> visible;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.isRowHidden(row)) continue;
        const std::optional<std::int64_t> id = row_record_id(table, row);
        if (!id) continue;
        if (const Record* record = records.find(*id)) visible.push_back(*record);
    }
    return visible;
}

}  // namespace vaspen::ui
