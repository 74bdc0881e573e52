#pragma once

// The texts of a column that repeats from row to row (categories, statuses),
// for long reads: each distinct text is decoded once and the rows that hold
// it share it, which saves most of the decoding, allocating and later
// freeing of a read of every record.

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/connection.h"

namespace vaspen {

class SharedTexts {
public:
    // The value at `index` of `row` as RowCursor::text gives it.
    QString text(const RowCursor& row, int index) {
        const std::optional<std::string_view> bytes = row.utf8(index);
        if (!bytes) return row.text(index);
        const auto found = texts_.find(*bytes);
        if (found != texts_.end()) return found->second;
        QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
        // A column that hardly repeats is not worth remembering.
        if (texts_.size() < MAX_TEXTS) texts_.emplace(std::string(*bytes), text);
        return text;
    }

private:
    static constexpr std::size_t MAX_TEXTS = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const {
            return std::hash<std::string_view>{}(bytes);
        }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> texts_;
};

}  // namespace vaspen
