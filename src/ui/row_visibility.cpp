/*
 * Suspends a table view's updates and vertical-header signals for a batch of row changes, restores
 * the saved states afterwards and lays out all rows once; also counts the rows not hidden.
 */
#include "ui/row_visibility.h"

#include <QHeaderView>

namespace vaspen::ui {

RowVisibilityBatch::RowVisibilityBatch(QTableView& table)
    : table_(table),
      updates_were_enabled_(table.updatesEnabled()),
      header_signals_were_blocked_(table.verticalHeader()->signalsBlocked()) {
    table_.setUpdatesEnabled(false);
    table_.verticalHeader()->blockSignals(true);
}

RowVisibilityBatch::~RowVisibilityBatch() {
    // The saved values are restored rather than fixed ones, so an inner batch leaves an outer
    // batch's suspension in force.
    table_.verticalHeader()->blockSignals(header_signals_were_blocked_);
    table_.setUpdatesEnabled(updates_were_enabled_);
    // The view missed the header's resize signals: one layout for all rows.
    table_.doItemsLayout();
}

int count_visible_rows(const QTableWidget& table) {
    int shown = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        if (!table.isRowHidden(row)) ++shown;
    return shown;
}

}  // namespace vaspen::ui
