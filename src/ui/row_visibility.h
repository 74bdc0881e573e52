#pragma once

// Showing and hiding many rows of a grid at once.

#include <QTableView>
#include <QTableWidget>
#include <utility>

namespace vaspen::ui {

// Turns off a view's updates and its vertical header's signals while rows are
// hidden or shown one by one (each call otherwise costs a layout pass), then
// restores both and lays the view out once.
class RowVisibilityBatch {
public:
    explicit RowVisibilityBatch(QTableView& table);
    ~RowVisibilityBatch();
    RowVisibilityBatch(const RowVisibilityBatch&) = delete;
    RowVisibilityBatch& operator=(const RowVisibilityBatch&) = delete;

private:
    QTableView& table_;
    bool updates_were_enabled_;
    bool header_signals_were_blocked_;
};

// Shows exactly the rows 0 to `row_count` - 1 for which `visible(row)` is true,
// inside a batch that the caller holds; returns how many are shown.
template <typename Visible>
int set_rows_shown(QTableView& table, int row_count, Visible&& visible) {
    int shown = 0;
    for (int row = 0; row < row_count; ++row) {
        const bool show = visible(row);
        table.setRowHidden(row, !show);
        shown += show ? 1 : 0;
    }
    return shown;
}

// The same in a batch of its own.
template <typename Visible>
int show_rows_where(QTableView& table, int row_count, Visible&& visible) {
    const RowVisibilityBatch batch(table);
    return set_rows_shown(table, row_count, std::forward<Visible>(visible));
}

// The number of rows of `table` that are not hidden.
int count_visible_rows(const QTableWidget& table);

}  // namespace vaspen::ui
