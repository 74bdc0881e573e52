#pragma once

// How the record tabs filter their grids: the filter rules, the folded cell
// texts of a load, the text filters of one filter pass, and a refill that
// always ends in a filter pass.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/text.h"

namespace vaspen::ui {

// A filter input as it is tested: trimmed, then fully case-folded.
QString filter_text(const QString& input);

// White space alone is no filter.
bool counts_as_filter(const QString& input);

// Substring containment of a folded filter in a folded cell text; an empty
// filter matches every cell.
inline bool folded_contains(QStringView folded_cell, QStringView folded_filter) {
    return folded_cell.contains(folded_filter);
}

// The entry of `values` that `current_text`, trimmed, equals after case
// folding of both, in the list's own form; the empty text when the trimmed
// text is empty or no entry equals it.
QString retain_matching_value(const QString& current_text, const QStringList& values);

// Texts by load position as UTF-8, one after another in one buffer: a whole
// load's texts cost one allocation rather than one each, and half the
// memory of UTF-16 for the plain ASCII of most stored texts.
class PackedTexts {
public:
    // The text of `position`; the empty text for a position it does not hold.
    std::string_view at(std::optional<qsizetype> position) const {
        if (!position || *position < 0 || static_cast<std::size_t>(*position) >= ends_.size())
            return {};
        const auto index = static_cast<std::size_t>(*position);
        const qsizetype start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(buffer_.constData() + start,
                                static_cast<std::size_t>(ends_[index] - start));
    }
    std::size_t size() const { return ends_.size(); }

    void reserve(std::size_t count, qsizetype bytes) {
        ends_.reserve(count);
        buffer_.reserve(bytes);
    }
    // The buffer, to append the next position's text to; end it with end_text.
    QByteArray& buffer() { return buffer_; }
    void end_text() { ends_.push_back(buffer_.size()); }

private:
    QByteArray buffer_;
    std::vector<qsizetype> ends_;
};

// The case-folded display texts of a table's columns, by load position, as
// UTF-8. A column is folded on its first use after a fill, so that each text
// is folded once per load and never per keystroke. The texts come from the
// loaded records rather than from the items, which are slow to read back.
class FoldedCells {
public:
    // Forgets every folded text; called whenever the table is refilled.
    void clear() {
        columns_.clear();
        joined_.clear();
    }
    // The folded texts of `column` for load positions 0 to `count` - 1;
    // `text_of(position)` gives the text that the cell shows.
    template <typename TextOf>
    const PackedTexts& column(int column, std::size_t count, TextOf&& text_of) {
        const auto found = columns_.find(column);
        if (found != columns_.end()) return found->second;
        const auto size_of = [&](std::size_t i) { return text_of(i).size(); };
        const auto fold = [&](std::size_t i, QByteArray& out) { append_folded(out, text_of(i)); };
        return columns_.emplace(column, packed(count, size_of, fold)).first->second;
    }

    // Between the columns of a joined text. A filter text without it occurs
    // in a joined text exactly when it occurs in one of the joined columns.
    static constexpr char SEPARATOR = '\0';

    // For load positions 0 to `count` - 1, the folded texts of `columns`,
    // each followed by SEPARATOR; `text_of(position, column)` gives the text
    // that the cell shows. One text per row makes a search over several
    // columns one test per row.
    template <typename TextOf>
    const PackedTexts& joined(const std::vector<int>& columns, std::size_t count,
                              TextOf&& text_of) {
        const auto found = joined_.find(columns);
        if (found != joined_.end()) return found->second;
        const auto size_of = [&](std::size_t i) {
            qsizetype size = 0;
            for (const int column : columns) size += text_of(i, column).size() + 1;
            return size;
        };
        const auto fold = [&](std::size_t i, QByteArray& out) {
            for (const int column : columns) {
                append_folded(out, text_of(i, column));
                out += SEPARATOR;
            }
        };
        return joined_.emplace(columns, packed(count, size_of, fold)).first->second;
    }

private:
    // Appends the folded form of `text` as UTF-8; plain ASCII, nearly every
    // stored text, is written in place.
    static void append_folded(QByteArray& out, const QString& text) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        if (text::fold_ascii_into(out.data() + start, text)) return;
        out.truncate(start);
        out += text::fold(text).toUtf8();
    }

    // The texts that `fold(position, buffer)` appends for positions 0 to
    // `count` - 1, with room for `size_of(position)` bytes each (texts beyond
    // ASCII may need more; the buffer then grows).
    template <typename SizeOf, typename Fold>
    static PackedTexts packed(std::size_t count, SizeOf&& size_of, Fold&& fold) {
        PackedTexts texts;
        qsizetype bytes = 0;
        for (std::size_t i = 0; i < count; ++i) bytes += size_of(i);
        texts.reserve(count, bytes);
        for (std::size_t i = 0; i < count; ++i) {
            fold(i, texts.buffer());
            texts.end_text();
        }
        return texts;
    }

    std::unordered_map<int, PackedTexts> columns_;
    std::map<std::vector<int>, PackedTexts> joined_;
};

// The text filters of one filter pass, by load position: each column filter's
// folded text must occur in the folded text of its column, and a search's
// folded text in that of one of its columns. `text_of(position, column)` gives
// the text that the cell of the record at load `position` shows.
template <typename TextOf>
class TextFilters {
public:
    TextFilters(FoldedCells& cells, std::size_t count, TextOf text_of)
        : cells_(cells), count_(count), text_of_(std::move(text_of)) {}

    // Adds a filter of `column`; an empty filter text filters nothing.
    void add_column_filter(int column, const QString& folded_filter) {
        if (folded_filter.isEmpty()) return;
        column_filters_.push_back({column, folded_filter, folded_filter.toUtf8(), nullptr});
        // A text with a lone surrogate has no UTF-8 form to look for.
        if (folded_filter.isValidUtf16())
            column_filters_.back().cells = &folded(column);
        else
            unpacked_ = true;
    }
    // Sets the search over `columns`; an empty search text filters nothing.
    void set_search(const std::vector<int>& columns, const QString& folded_search) {
        search_ = folded_search;
        search_utf8_ = folded_search.toUtf8();
        search_columns_ = columns;
        searched_.clear();
        if (search_.isEmpty()) return;
        if (!search_.isValidUtf16()) {
            unpacked_ = true;
            return;
        }
        // One joined text per row makes the search one test per row, unless
        // the search holds the joining character itself.
        if (!search_utf8_.contains(FoldedCells::SEPARATOR)) {
            searched_.push_back(&cells_.joined(columns, count_, text_of_));
            return;
        }
        for (const int column : columns) searched_.push_back(&folded(column));
    }

    // Whether the record at `position` passes; an unknown position counts as
    // a record whose cells are all empty.
    bool passes(std::optional<qsizetype> position) const {
        if (unpacked_) return passes_unpacked(position);
        for (const ColumnFilter& filter : column_filters_)
            if (!contains(filter.cells->at(position), filter.utf8)) return false;
        if (search_.isEmpty()) return true;
        return std::any_of(searched_.begin(), searched_.end(), [&](const PackedTexts* texts) {
            return contains(texts->at(position), search_utf8_);
        });
    }

private:
    struct ColumnFilter {
        int column;
        QString text;
        QByteArray utf8;
        const PackedTexts* cells;
    };

    static bool contains(std::string_view folded_cell, const QByteArray& folded_filter) {
        return folded_cell.find(std::string_view(folded_filter.constData(),
                                                 static_cast<std::size_t>(folded_filter.size()))) !=
               std::string_view::npos;
    }

    const PackedTexts& folded(int column) {
        return cells_.column(column, count_,
                             [&](std::size_t i) -> const QString& { return text_of_(i, column); });
    }

    // Folds the record's cells afresh, for filter texts that have no UTF-8 form.
    bool passes_unpacked(std::optional<qsizetype> position) const {
        const bool known =
            position && *position >= 0 && static_cast<std::size_t>(*position) < count_;
        const auto cell = [&](int column) {
            return known ? text::fold(text_of_(static_cast<std::size_t>(*position), column))
                         : QString();
        };
        for (const ColumnFilter& filter : column_filters_)
            if (!folded_contains(cell(filter.column), filter.text)) return false;
        if (search_.isEmpty()) return true;
        return std::any_of(search_columns_.begin(), search_columns_.end(),
                           [&](int column) { return folded_contains(cell(column), search_); });
    }

    FoldedCells& cells_;
    std::size_t count_;
    TextOf text_of_;
    std::vector<ColumnFilter> column_filters_;
    QString search_;
    QByteArray search_utf8_;
    std::vector<int> search_columns_;
    std::vector<const PackedTexts*> searched_;
    bool unpacked_ = false;
};

// Runs `refill`, then `filter`, also when `refill` fails (the failure then
// goes on): rows just filled are all shown, and only the filter pass hides
// those that the filters or the hide-until-filter rule keep out of view.
template <typename Refill, typename Filter>
void refill_then_filter(Refill&& refill, Filter&& filter) {
    try {
        refill();
    } catch (...) {
        filter();
        throw;
    }
    filter();
}

}  // namespace vaspen::ui
