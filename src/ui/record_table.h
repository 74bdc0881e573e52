#pragma once

// The grid of a record tab (its content widths and its sorts), the fill of a
// sorting grid in its own order, and the order of such a sort.

#include <QString>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/record_items.h"
#include "ui/row_visibility.h"

namespace vaspen::ui {

// Fits every column whose resize mode is ResizeToContents to its contents
// now, rather than at the header's next delayed pass, so that widths derived
// from theirs can be set at once.
void fit_content_columns(QTableView& table);

// A QTableWidget that differs from Qt's own in three ways a grid of many rows
// needs.
// - It is never shorter than LEAST_ROWS_IN_VIEW whole rows below its header,
//   with room for its horizontal scroll bar, measured anew in its current
//   font and style: on a small screen the page round it scrolls further
//   rather than the grid showing a row or two.
// - A column whose resize mode is ResizeToContents is as wide as the widest
//   text it holds, hidden rows included, where Qt measures only the rows near
//   the view. The width is measured once after every change of the items (or
//   of the font, the style or the locale), by the item delegate on one cell of
//   each set of cells that it gives one width, and each later layout pass
//   reads it back. Every such column not measured is measured with it.
// - A sort finds no row hidden: the rows hidden before it are shown for it
//   and hidden again after it, all in one batch (see RowVisibilityBatch).
//   Where they went follows from the sort's own stable order when the keys
//   it compares are known (no item is read again), else from each row's
//   load position. Qt carries hidden rows through a sort and hides
//   them again one by one, each with a layout pass of its own, which made a
//   sort of a mostly hidden grid take seconds. The texts of the sort column
//   are ranked once before it (see TextItem), so that the sort compares ranks
//   rather than texts.
class RecordTable : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int LEAST_ROWS_IN_VIEW = 5;

    RecordTable(int rows, int columns, QWidget* parent = nullptr);
    ~RecordTable() override;

    QSize minimumSizeHint() const override;

protected:
    int sizeHintForColumn(int column) const override;
    void changeEvent(QEvent* event) override;

private:
    // A sort under way, from the header's new sort indicator to the end of
    // the model's layout change: its batch and the rows it found hidden.
    struct Sort {
        explicit Sort(QTableView& table) : batch(table) {}
        RowVisibilityBatch batch;
        // The rows hidden before the sort: by the row they stood in, when
        // `order` is known; else by load position.
        std::vector<bool> hidden;
        // Where the rows stand after the sort, when the keys it compares are
        // known: row i then holds what row order[i] held. Empty otherwise.
        std::vector<std::size_t> order;
        bool any_hidden = false;
        // The items of the sort column given a rank for it.
        std::vector<TextItem*> ranked;
    };

    // The height that shows `rows` whole rows of the default height.
    int _height_for_rows(int rows) const;
    void _begin_sort(int column, Qt::SortOrder order);
    void _end_sort();
    // The keys that the sort of `column` compares, row by row, when every
    // row's item there compares by one (a text item's rank or a record id);
    // nothing otherwise. Ranks the text items of `column` for the sort.
    std::optional<std::vector<std::int64_t>> _sort_keys(int column, Sort& sort);
    // Shows the hidden rows for the sort and notes them in `sort`.
    void _show_hidden_rows(Sort& sort, const std::optional<std::vector<std::int64_t>>& keys,
                           Qt::SortOrder order);
    // The load position of `row`, when it has one below the row count (a
    // fill gives each row its own).
    std::optional<std::size_t> _position(int row) const;
    // Measures every column sized to its contents whose width is not known,
    // in one pass over the rows.
    void _measure_content_widths() const;
    // Forgets the widths of the columns `first` to `last`, or of all.
    void _forget_widths(int first, int last);
    void _forget_widths();

    // By column; nothing while a column's items changed since it was measured.
    mutable std::vector<std::optional<int>> content_widths_;
    // Per font (its key): whether its digits interchange.
    mutable std::unordered_map<QString, bool> digits_interchange_;
    std::optional<Sort> sort_;
};

// Fills `table` with rows that the caller places already in the order that
// its header's sort indicator gives (see grid_sort_order), so that a grid
// that sorts does not sort them again. It empties the grid and gives it
// `row_count` rows; while it lives no placed item moves; at its end the
// header shows its indicator as before. Sorting stays as it was.
class PresortedFill {
public:
    PresortedFill(QTableWidget& table, int row_count);
    ~PresortedFill();
    PresortedFill(const PresortedFill&) = delete;
    PresortedFill& operator=(const PresortedFill&) = delete;

    // The column that the rows are to be ordered by (-1: none, they keep
    // their load order) and the direction.
    int sort_column() const { return sorting_ ? section_ : -1; }
    Qt::SortOrder sort_order() const { return order_; }

private:
    QTableWidget& table_;
    bool sorting_;
    int section_;
    Qt::SortOrder order_;
};

// Ranks of the texts at positions 0 to `count` - 1, `text_of(position)`:
// one text ranks below another exactly when a grid's own sort puts it first
// (QTableWidgetItem compares texts locale-aware); texts that compare equal
// share a rank.
std::vector<int> grid_text_ranks(std::size_t count,
                                 const std::function<const QString&(std::size_t)>& text_of);

// The positions 0 to `keys.size()` - 1 in the order in which a grid's own
// stable sort in `order` puts rows placed in position order, each row's item
// comparing as its key.
template <typename Key>
std::vector<std::size_t> grid_sort_order(const std::vector<Key>& keys, Qt::SortOrder order) {
    std::vector<std::size_t> positions(keys.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    if (order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    return positions;
}

}  // namespace vaspen::ui
