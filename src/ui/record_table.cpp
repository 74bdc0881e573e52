#include "ui/record_table.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <unordered_map>

namespace vaspen::ui {

void fit_content_columns(QTableView& table) {
    const QHeaderView& header = *table.horizontalHeader();
    for (int column = 0; column < header.count(); ++column)
        if (header.sectionResizeMode(column) == QHeaderView::ResizeToContents)
            table.resizeColumnToContents(column);
}

RecordTable::RecordTable(int rows, int columns, QWidget* parent)
    : QTableWidget(rows, columns, parent) {
    // Connected before sorting is switched on, so ahead of the view's own
    // sort, which the same signal starts; the sort ends with the model's
    // layout change.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { _begin_sort(column, order); });
    QAbstractItemModel* items = model();
    connect(items, &QAbstractItemModel::layoutChanged, this, [this] { _end_sort(); });
    // A sort moves texts between rows but changes none.
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                _forget_widths(top_left.column(), bottom_right.column());
            });
    for (const auto changed :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
          &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(items, changed, this, [this] { _forget_widths(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { _forget_widths(); });
}

RecordTable::~RecordTable() = default;

QSize RecordTable::minimumSizeHint() const {
    QSize least = QTableWidget::minimumSizeHint();
    least.setHeight(std::max(least.height(), _height_for_rows(LEAST_ROWS_IN_VIEW)));
    return least;
}

int RecordTable::_height_for_rows(int rows) const {
    // Round the rows as the scroll area lays them out: its frame, the header
    // above them and the scroll bar below them, which shows when the columns
    // are wider than the grid.
    int around = 2 * frameWidth();
    QStyleOption option;
    option.initFrom(this);
    if (frameShape() != QFrame::NoFrame &&
        style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, &option, this))
        around += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, &option, this);
    const QHeaderView& header = *horizontalHeader();
    if (!header.isHidden())
        around += std::min(std::max(header.minimumHeight(), header.sizeHint().height()),
                           header.maximumHeight());
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        around += horizontalScrollBar()->sizeHint().height();
    // Every row has the default height: none is sized to its contents.
    return around + rows * verticalHeader()->defaultSectionSize();
}

void RecordTable::_begin_sort(int column, Qt::SortOrder order) {
    if (!isSortingEnabled() || sort_) return;
    Sort& sort = sort_.emplace(*this);
    _show_hidden_rows(sort, _sort_keys(column, sort), order);
}

std::optional<std::vector<std::int64_t>> RecordTable::_sort_keys(int column, Sort& sort) {
    if (column < 0 || column >= columnCount()) return std::nullopt;
    std::vector<QString> texts;
    std::vector<std::int64_t> ids;
    bool other = false;
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem* cell = item(row, column);
        const int type = cell != nullptr ? cell->type() : 0;
        if (type == TextItem::TYPE) {
            const QVariant display = cell->data(Qt::DisplayRole);
            // Other display data keeps the comparison of its kind.
            if (display.typeId() == QMetaType::QString) {
                sort.ranked.push_back(static_cast<TextItem*>(cell));
                texts.push_back(display.toString());
                continue;
            }
        } else if (type == RecordIdItem::TYPE) {
            if (const auto id = static_cast<const RecordIdItem*>(cell)->sort_id()) {
                ids.push_back(*id);
                continue;
            }
        }
        other = true;
    }
    const std::vector<int> ranks =
        grid_text_ranks(texts.size(), [&](std::size_t i) -> const QString& { return texts[i]; });
    for (std::size_t i = 0; i < ranks.size(); ++i) sort.ranked[i]->set_sort_rank(ranks[i]);
    if (other || (!texts.empty() && !ids.empty())) return std::nullopt;
    if (!ids.empty()) return ids;
    return std::vector<std::int64_t>(ranks.begin(), ranks.end());
}

void RecordTable::_show_hidden_rows(Sort& sort,
                                    const std::optional<std::vector<std::int64_t>>& keys,
                                    Qt::SortOrder order) {
    std::vector<int> hidden_rows;
    for (int row = 0; row < rowCount(); ++row)
        if (isRowHidden(row)) hidden_rows.push_back(row);
    if (hidden_rows.empty()) return;
    sort.any_hidden = true;
    sort.hidden.assign(static_cast<std::size_t>(rowCount()), false);
    // With the keys, the sort's own stable order tells where each row goes,
    // and no item need be read again after it.
    if (keys) sort.order = grid_sort_order(*keys, order);
    for (const int row : hidden_rows) {
        std::optional<std::size_t> mark = static_cast<std::size_t>(row);
        // A row without a load position is left to Qt, hidden.
        if (!keys) mark = _position(row);
        if (!mark) continue;
        sort.hidden[*mark] = true;
        setRowHidden(row, false);
    }
}

void RecordTable::_end_sort() {
    if (!sort_) return;
    for (TextItem* ranked : sort_->ranked) ranked->set_sort_rank(-1);
    const std::vector<std::size_t>& order = sort_->order;
    if (sort_->any_hidden)
        set_rows_shown(*this, rowCount(), [&](int row) {
            const auto at = static_cast<std::size_t>(row);
            if (!order.empty()) return at < order.size() ? !sort_->hidden[order[at]] : true;
            const std::optional<std::size_t> position = _position(row);
            return position ? !sort_->hidden[*position] : !isRowHidden(row);
        });
    sort_.reset();
}

std::optional<std::size_t> RecordTable::_position(int row) const {
    const std::optional<qsizetype> position = row_load_index(*this, row);
    if (!position || *position < 0 || *position >= rowCount()) return std::nullopt;
    return static_cast<std::size_t>(*position);
}

PresortedFill::PresortedFill(QTableWidget& table, int row_count)
    : table_(table),
      sorting_(table.isSortingEnabled()),
      section_(table.horizontalHeader()->sortIndicatorSection()),
      order_(table.horizontalHeader()->sortIndicatorOrder()) {
    table_.clearContents();
    table_.setRowCount(0);
    // With no section marked the grid moves no placed item; the sort that
    // unmarking starts finds an empty grid.
    table_.horizontalHeader()->setSortIndicator(-1, order_);
    table_.setRowCount(row_count);
}

PresortedFill::~PresortedFill() {
    QHeaderView& header = *table_.horizontalHeader();
    {
        // The rows already stand in the order of the indicator: the grid's
        // own sort, which marking it starts, would only compare them again.
        const QSignalBlocker quiet(header);
        header.setSortIndicator(section_, order_);
    }
    // The view missed the header's notices of the columns it measured meanwhile.
    table_.doItemsLayout();
}

std::vector<int> grid_text_ranks(std::size_t count,
                                 const std::function<const QString&(std::size_t)>& text_of) {
    // Each distinct text is compared with the others once, not once per row:
    // locale-aware comparison is slow.
    std::unordered_map<QString, int> index_of;
    std::vector<QString> distinct;
    std::vector<int> ranks(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QString& text = text_of(i);
        const auto [found, added] = index_of.try_emplace(text, static_cast<int>(distinct.size()));
        if (added) distinct.push_back(text);
        ranks[i] = found->second;
    }
    std::vector<int> by_text(distinct.size());
    for (std::size_t i = 0; i < by_text.size(); ++i) by_text[i] = static_cast<int>(i);
    const auto less = [&](int a, int b) {
        return distinct[static_cast<std::size_t>(a)].localeAwareCompare(
                   distinct[static_cast<std::size_t>(b)]) < 0;
    };
    std::stable_sort(by_text.begin(), by_text.end(), less);
    std::vector<int> rank_of_distinct(distinct.size());
    int rank = 0;
    for (std::size_t k = 0; k < by_text.size(); ++k) {
        if (k > 0 && less(by_text[k - 1], by_text[k])) ++rank;
        rank_of_distinct[static_cast<std::size_t>(by_text[k])] = rank;
    }
    for (int& text_rank : ranks) text_rank = rank_of_distinct[static_cast<std::size_t>(text_rank)];
    return ranks;
}

}  // namespace vaspen::ui
