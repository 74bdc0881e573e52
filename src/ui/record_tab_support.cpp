#include "ui/record_tab_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <limits>
#include <unordered_set>

#include "common/csv.h"
#include "common/path_text.h"
#include "platform/platform.h"
#include "ui/theme.h"

namespace vaspen::ui {

QString action_button_style_sheet(const ActionButtonColors& colors) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %1; "
               "border-radius: 5px; font-weight: bold; padding: 7px 14px; }\n"
               "QPushButton:hover { background-color: %3; border-color: %3; }\n"
               "QPushButton:pressed { background-color: %4; border-color: %4; }\n"
               "QPushButton:disabled { background-color: palette(mid); "
               "color: palette(disabled, text); border-color: palette(mid); }")
        .arg(colors.background, colors.foreground, colors.hover, colors.pressed);
}

void style_action_button(QPushButton& button, const ActionButtonColors& colors) {
    button.setMinimumWidth(90);
    // Style sheets take no colour group in palette(): for "palette(disabled,
    // text)" Qt draws the palette's disabled button text instead, so that
    // colour is made the palette's disabled text colour.
    QPalette palette = button.palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     palette.color(QPalette::Disabled, QPalette::Text));
    button.setPalette(palette);
    button.setStyleSheet(action_button_style_sheet(colors));
}

void lay_out_record_tab(QWidget& tab, QWidget* upper, QWidget* lower) {
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({470, 470});
    layout->addWidget(splitter);
}

void set_frame_rule(QFrame& frame, const QString& declarations) {
    frame.setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(frame.objectName(), declarations));
}

void style_entry_panel(QFrame& panel) {
    set_frame_rule(panel, is_light_theme(panel)
                              ? QStringLiteral("border: 1px solid #6F8798; border-radius: 8px; "
                                               "background-color: #D9E6EF;")
                              : QStringLiteral("border: 1px solid palette(mid); border-radius: "
                                               "8px; background-color: palette(base);"));
}

QGridLayout* lay_out_filter_panel(QFrame& panel) {
    set_frame_rule(panel, PANEL_FRAME_DECLARATIONS);
    auto* grid = new QGridLayout(&panel);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int column : {1, 3, 5}) grid->setColumnStretch(column, 1);
    return grid;
}

QLabel* create_section_heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(13);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QString error_text(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) return own->message();
    return QString::fromUtf8(error.what());
}

void show_failed_operation(Prompts& prompts, QWidget* parent, const QString& title,
                           const QString& text) {
    prompts.critical(parent, title, QStringLiteral("The operation failed:\n\n") + text);
}

void run_guarded(Prompts& prompts, QWidget* parent, const QString& title,
                 const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (const std::exception& error) {
        try {
            show_failed_operation(prompts, parent, title, error_text(error));
        } catch (...) {  // nothing more can be shown
        }
    } catch (...) {
        try {
            show_failed_operation(prompts, parent, title, QStringLiteral("Unknown error."));
        } catch (...) {  // nothing more can be shown
        }
    }
}

QString editor_text(const QTextEdit& editor) {
    QString text = editor.document()->toRawText();
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        // A paragraph break, and the marks around a frame (such as a pasted table).
        if (unit == QChar::ParagraphSeparator || unit == 0xFDD0 || unit == 0xFDD1) c = u'\n';
    }
    return text;
}

namespace {

class ParagraphBreaks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            !key->modifiers().testFlag(Qt::ShiftModifier))
            return false;
        QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier,
                        key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

}  // namespace

void hold_whole_texts(QComboBox& combo) {
    combo.lineEdit()->setMaxLength(std::numeric_limits<int>::max());
}

void break_lines_as_paragraphs(QTextEdit& editor) {
    editor.installEventFilter(new ParagraphBreaks(&editor));
}

QString filter_text(const QString& input) { return text::fold(text::trim(input)); }

bool counts_as_filter(const QString& input) { return !text::is_blank(input); }

QString retain_matching_value(const QString& current_text, const QStringList& values) {
    const QString wanted = filter_text(current_text);
    if (wanted.isEmpty()) return {};
    for (const QString& value : values)
        if (text::fold(value) == wanted) return value;
    return {};
}

RecordIdItem::RecordIdItem(std::int64_t record_id, qsizetype load_index)
    : QTableWidgetItem(TYPE), record_id_(record_id), load_index_(load_index) {}

QVariant RecordIdItem::data(int role) const {
    QVariant stored = QTableWidgetItem::data(role);
    const bool id_role = role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole;
    if (stored.isValid() || !id_role) return stored;
    return QVariant::fromValue(static_cast<qlonglong>(record_id_));
}

void RecordIdItem::setData(int role, const QVariant& value) {
    if (role == Qt::DisplayRole || role == Qt::EditRole) display_set_ = true;
    if (sizes_item(role)) sized_by_text_ = false;
    QTableWidgetItem::setData(role, value);
}

bool sizes_item(int role) {
    return role == Qt::FontRole || role == Qt::DecorationRole || role == Qt::CheckStateRole ||
           role == Qt::SizeHintRole;
}

bool RecordIdItem::operator<(const QTableWidgetItem& other) const {
    if (other.type() == TYPE) {
        // Two ids that no one replaced compare by value, as their display data would.
        const auto& theirs = static_cast<const RecordIdItem&>(other);
        if (!display_set_ && !theirs.display_set_) return record_id_ < theirs.record_id_;
    }
    return QTableWidgetItem::operator<(other);
}

void TextItem::setData(int role, const QVariant& value) {
    if (sizes_item(role)) sized_by_text_ = false;
    if (role == Qt::DisplayRole || role == Qt::EditRole) shown_data_ = nullptr;
    QTableWidgetItem::setData(role, value);
}

bool TextItem::operator<(const QTableWidgetItem& other) const {
    if (other.type() == TYPE) {
        const int theirs = static_cast<const TextItem&>(other).sort_rank_;
        if (sort_rank_ >= 0 && theirs >= 0) return sort_rank_ < theirs;
    }
    const QVariant mine = data(Qt::DisplayRole);
    const QVariant theirs = other.data(Qt::DisplayRole);
    if (mine.typeId() != QMetaType::QString || theirs.typeId() != QMetaType::QString)
        return QTableWidgetItem::operator<(other);
    const auto& left = *static_cast<const QString*>(mine.constData());
    const auto& right = *static_cast<const QString*>(theirs.constData());
    if (left.constData() == right.constData() && left.size() == right.size()) return false;
    return left.localeAwareCompare(right) < 0;
}

std::optional<std::int64_t> row_record_id(const QTableWidget& table, int row) {
    const QTableWidgetItem* item = table.item(row, 0);
    if (item == nullptr) return std::nullopt;
    QVariant id = item->data(Qt::UserRole);
    if (!id.isValid() || id.isNull()) id = item->data(Qt::DisplayRole);
    bool ok = false;
    const qlonglong value = id.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

int row_of_record(const QTableWidget& table, std::int64_t record_id) {
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* item = table.item(row, 0);
        if (item == nullptr) continue;
        const QVariant id = item->data(Qt::UserRole);
        bool ok = false;
        if (id.toLongLong(&ok) == record_id && ok) return row;
    }
    return -1;
}

std::optional<qsizetype> row_load_index(const QTableWidget& table, int row) {
    const QTableWidgetItem* item = table.item(row, 0);
    if (item == nullptr || item->type() != RecordIdItem::TYPE) return std::nullopt;
    return static_cast<const RecordIdItem*>(item)->load_index();
}

void select_record_row(QTableWidget& table, std::int64_t record_id) {
    const int row = row_of_record(table, record_id);
    if (row < 0) return;
    table.selectRow(row);
    table.scrollToItem(table.item(row, 0));
}

RowVisibilityBatch::RowVisibilityBatch(QTableView& table)
    : table_(table),
      updates_were_enabled_(table.updatesEnabled()),
      header_signals_were_blocked_(table.verticalHeader()->signalsBlocked()) {
    table_.setUpdatesEnabled(false);
    table_.verticalHeader()->blockSignals(true);
}

RowVisibilityBatch::~RowVisibilityBatch() {
    table_.verticalHeader()->blockSignals(header_signals_were_blocked_);
    table_.setUpdatesEnabled(updates_were_enabled_);
    // The view missed the header's resize signals: one layout for all rows.
    table_.doItemsLayout();
}

void fit_content_columns(QTableView& table) {
    const QHeaderView& header = *table.horizontalHeader();
    for (int column = 0; column < header.count(); ++column)
        if (header.sectionResizeMode(column) == QHeaderView::ResizeToContents)
            table.resizeColumnToContents(column);
}

namespace {

// Whether, in `font`, a text keeps its width when one of its ASCII digits is
// replaced by another: the ten digits advance alike, and each shapes beside
// every printable ASCII character as "0" does. Widths of shaped text are sums
// of advances and of adjustments between neighbours, so two texts of
// printable ASCII that differ only in which digits stand where digits stand
// then have one width.
bool digits_interchange(const QFont& font) {
    const QFontMetricsF metrics(font);
    const auto width = [&](char16_t a, char16_t b) {
        const QChar pair[2]{QChar(a), QChar(b)};
        return metrics.horizontalAdvance(QString(pair, 2));
    };
    const qreal zero = metrics.horizontalAdvance(QStringLiteral("0"));
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QString(QChar(digit))) != zero) return false;
    for (char16_t other = 0x20; other <= 0x7E; ++other) {
        const qreal before_zero = width(other, u'0');
        const qreal after_zero = width(u'0', other);
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            if (width(other, digit) != before_zero || width(digit, other) != after_zero)
                return false;
    }
    return true;
}

bool is_printable_ascii(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

bool is_ascii_digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The cells of one column that the item delegate gives one width: the same
// shown text in the same font (texts whose digits interchange, see
// digits_interchange, compare with every digit read as "0"), no decoration,
// check box or size of their own. A cell with any of these is a class alone.
class WidthClasses {
public:
    WidthClasses(const QStyledItemDelegate& delegate, const QStyleOptionViewItem& option,
                 std::function<bool(const QFont&)> interchange)
        : delegate_(delegate), option_(option), interchange_(std::move(interchange)) {}

    // Notes the cell of `row`, whose item is `item` (nullptr: an empty cell).
    void add(int row, const QTableWidgetItem* item) {
        if (item != nullptr && item->type() == TextItem::TYPE &&
            add_text_item(row, static_cast<const TextItem&>(*item)))
            return;
        if (item != nullptr && item->type() == RecordIdItem::TYPE &&
            add_id_item(row, static_cast<const RecordIdItem&>(*item)))
            return;
        Key key;
        if (item != nullptr) {
            const QVariant display = item->data(Qt::DisplayRole);
            key.displayed = display.isValid();
            if (key.displayed) key.text = delegate_.displayText(display, option_.locale);
            key.font = font_index(item->data(Qt::FontRole));
            if (item->data(Qt::DecorationRole).isValid() ||
                item->data(Qt::CheckStateRole).isValid() || item->data(Qt::SizeHintRole).isValid())
                key.alone = row;
            key.zero_digits = reads_digits_as_zero(key);
        }
        rows_.try_emplace(std::move(key), row);
    }

    // One row of each class.
    template <typename Each>
    void for_each_row(Each&& each) const {
        for (const auto& entry : rows_) each(entry.second);
    }

private:
    struct Key {
        QString text;
        bool displayed = false;
        bool zero_digits = false;
        int font = -1;   // index in fonts_; -1 for an empty cell
        int alone = -1;  // the row of a cell that is a class alone
    };
    struct Hash {
        std::size_t operator()(const Key& key) const {
            std::size_t hash = qHash(key.font) ^ (qHash(key.alone) << 1) ^ (key.displayed << 2);
            for (const QChar c : key.text) {
                const char16_t unit = key.zero_digits && is_ascii_digit(c) ? u'0' : c.unicode();
                hash = hash * 31 + unit;
            }
            return hash;
        }
    };
    struct Equal {
        bool operator()(const Key& a, const Key& b) const {
            if (a.displayed != b.displayed || a.zero_digits != b.zero_digits || a.font != b.font ||
                a.alone != b.alone || a.text.size() != b.text.size())
                return false;
            if (!a.zero_digits) return a.text == b.text;
            return std::equal(a.text.begin(), a.text.end(), b.text.begin(), [](QChar x, QChar y) {
                return x == y || (is_ascii_digit(x) && is_ascii_digit(y));
            });
        }
    };

    // A cell of a text item that only its text sizes (see TextItem::sized_by_text):
    // read by its display data alone, and not at all when a cell met before
    // shares that text's data (copied items share theirs), as it then shares
    // that cell's class. False when its display data is no text.
    bool add_text_item(int row, const TextItem& item) {
        if (!item.sized_by_text()) return false;
        const auto shown = item.shown_data();
        if (shown && met_texts_.count(*shown) > 0) return true;
        const QVariant display = item.data(Qt::DisplayRole);
        if (display.typeId() != QMetaType::QString) return false;
        const QString& text = *static_cast<const QString*>(display.constData());
        const std::pair<const QChar*, qsizetype> data{text.constData(), text.size()};
        if (met_texts_.count(data) > 0) return true;
        if (met_texts_.size() < MAX_MET_TEXTS) met_texts_.insert(data);
        add_shown(row, display);
        return true;
    }

    // A cell of a record id that only its id sizes (see RecordIdItem::shown_id).
    // Ids of one length and sign show one text but for their digits, so with
    // the first of them in the class of texts read with every digit as "0"
    // (see digits_interchange), all are; they are then not read again.
    bool add_id_item(int row, const RecordIdItem& item) {
        const std::optional<std::int64_t> id = item.shown_id();
        if (!id) return false;
        const auto bits = static_cast<std::uint64_t>(*id);
        int length = 1;
        for (std::uint64_t rest = *id < 0 ? 0 - bits : bits; rest >= 10; rest /= 10) ++length;
        const auto [alike, first] = id_lengths_alike_.try_emplace(*id < 0 ? -length : length);
        if (!first && alike->second) return true;
        alike->second = add_shown(row, QVariant::fromValue(static_cast<qlonglong>(*id)));
        return true;
    }

    // Notes a cell of `row` that shows `display` in the view's font and has
    // no other data that sizes it; whether its text is read with every digit
    // as "0".
    bool add_shown(int row, const QVariant& display) {
        Key key;
        key.displayed = true;
        key.text = delegate_.displayText(display, option_.locale);
        key.font = font_index(QVariant());
        key.zero_digits = reads_digits_as_zero(key);
        const bool zero = key.zero_digits;
        rows_.try_emplace(std::move(key), row);
        return zero;
    }

    bool reads_digits_as_zero(const Key& key) const {
        return fonts_[static_cast<std::size_t>(key.font)].second && is_printable_ascii(key.text);
    }

    // The index of the font a cell is shown in, given its FontRole data.
    int font_index(const QVariant& data) {
        if (!data.isValid() || data.isNull()) {
            // The view's own, which nearly every cell shows.
            if (view_font_ < 0) view_font_ = add_font(option_.font);
            return view_font_;
        }
        const QFont font = qvariant_cast<QFont>(data).resolve(option_.font);
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].first == font) return static_cast<int>(i);
        return add_font(font);
    }
    int add_font(const QFont& font) {
        fonts_.emplace_back(font, interchange_(font));
        return static_cast<int>(fonts_.size() - 1);
    }

    const QStyledItemDelegate& delegate_;
    const QStyleOptionViewItem& option_;
    std::function<bool(const QFont&)> interchange_;
    // Each font once, with whether its digits interchange.
    std::vector<std::pair<QFont, bool>> fonts_;
    int view_font_ = -1;
    std::unordered_map<Key, int, Hash, Equal> rows_;
    // The texts met in cells of text items, by where their data lies; beyond
    // this many, texts hardly repeat and each is read.
    static constexpr std::size_t MAX_MET_TEXTS = 4096;
    struct TextDataHash {
        std::size_t operator()(const std::pair<const QChar*, qsizetype>& data) const {
            return std::hash<const QChar*>{}(data.first) ^ static_cast<std::size_t>(data.second);
        }
    };
    std::unordered_set<std::pair<const QChar*, qsizetype>, TextDataHash> met_texts_;
    // By the length of an id (negative for a negative id): whether its first
    // id's text was read with every digit as "0".
    std::unordered_map<int, bool> id_lengths_alike_;
};

}  // namespace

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

int RecordTable::sizeHintForColumn(int column) const {
    if (column < 0 || column >= columnCount() ||
        horizontalHeader()->sectionResizeMode(column) != QHeaderView::ResizeToContents)
        return QTableWidget::sizeHintForColumn(column);
    if (content_widths_.size() < static_cast<std::size_t>(columnCount()))
        content_widths_.resize(static_cast<std::size_t>(columnCount()));
    std::optional<int>& width = content_widths_[static_cast<std::size_t>(column)];
    if (!width) _measure_content_widths();
    return *width;
}

void RecordTable::_measure_content_widths() const {
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(itemDelegate());
    std::vector<int> columns;
    for (int column = 0; column < columnCount(); ++column) {
        std::optional<int>& width = content_widths_[static_cast<std::size_t>(column)];
        if (width || horizontalHeader()->sectionResizeMode(column) != QHeaderView::ResizeToContents)
            continue;
        // Another delegate may measure by more than the shown text and the font.
        if (delegate == nullptr || itemDelegateForColumn(column) != nullptr)
            width = QTableWidget::sizeHintForColumn(column);
        else
            columns.push_back(column);
    }
    if (columns.empty()) return;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const auto interchange = [this](const QFont& font) {
        const QString key = font.key();
        const auto found = digits_interchange_.find(key);
        if (found != digits_interchange_.end()) return found->second;
        return digits_interchange_.emplace(key, digits_interchange(font)).first->second;
    };
    std::vector<WidthClasses> classes;
    classes.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        classes.emplace_back(*delegate, option, interchange);
    // Row by row: the items of a row lie together in memory.
    for (int row = 0; row < rowCount(); ++row)
        for (std::size_t i = 0; i < columns.size(); ++i) classes[i].add(row, item(row, columns[i]));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        int width = 0;
        classes[i].for_each_row([&](int row) {
            const QModelIndex index = model()->index(row, columns[i]);
            width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
        });
        // The line between two columns, as Qt counts it.
        content_widths_[static_cast<std::size_t>(columns[i])] = showGrid() ? width + 1 : width;
    }
}

void RecordTable::changeEvent(QEvent* event) {
    QTableWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::LocaleChange) {
        digits_interchange_.clear();
        _forget_widths();
    }
}

void RecordTable::_forget_widths(int first, int last) {
    for (int column = std::max(first, 0);
         column <= last && static_cast<std::size_t>(column) < content_widths_.size(); ++column)
        content_widths_[static_cast<std::size_t>(column)].reset();
}

void RecordTable::_forget_widths() { content_widths_.clear(); }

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

int count_visible_rows(const QTableWidget& table) {
    int shown = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        if (!table.isRowHidden(row)) ++shown;
    return shown;
}

std::optional<std::filesystem::path> choose_export_file(Prompts& prompts, QWidget* parent,
                                                        const QString& caption,
                                                        const QString& filename_prefix,
                                                        const QDateTime& now) {
    const QString chosen = prompts.get_save_file_name(
        parent, caption, path_text(csv::proposed_export_path(filename_prefix, now)),
        CSV_FILE_FILTER);
    if (chosen.isEmpty()) return std::nullopt;
    csv::ExportTarget target = csv::export_target(chosen);
    std::error_code error;
    if (target.suffix_changed && std::filesystem::exists(target.path, error)) {
        const QString name = path_text(target.path.filename());
        const auto answer =
            prompts.question(parent, QStringLiteral("Replace Export File"),
                             QStringLiteral("%1 already exists. Replace it?").arg(name),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return std::nullopt;
    }
    return std::move(target.path);
}

QString exported_message(std::size_t count, const std::filesystem::path& path) {
    return QStringLiteral("Exported %1 rows to %2.")
        .arg(QString::number(count), QDir::toNativeSeparators(path_text(path)));
}

QString ask_import_file(Prompts& prompts, QWidget* parent, const QString& caption) {
    const std::optional<std::filesystem::path> home = platform::home_folder();
    return prompts.get_open_file_name(parent, caption, home ? path_text(*home) : QString(),
                                      CSV_FILE_FILTER);
}

std::optional<bool> confirm_import(Prompts& prompts, QWidget* parent,
                                   const ImportQuestion& question) {
    const bool duplicates = question.duplicate_count > 0;
    CustomBox box{.icon = QMessageBox::Warning,
                  .title = question.title,
                  .text = question.text,
                  .informative_text = question.informative_text,
                  .buttons = {BoxButton::standard_button(QMessageBox::Cancel)},
                  .default_button = 1,
                  .escape_button = 0};
    if (duplicates) {
        box.buttons.push_back(BoxButton::custom(QStringLiteral("Import and Skip Duplicates"),
                                                QMessageBox::AcceptRole));
        box.buttons.push_back(
            BoxButton::custom(QStringLiteral("Import All Rows"), QMessageBox::ActionRole));
    } else {
        box.buttons.push_back(
            BoxButton::custom(QStringLiteral("Import Data"), QMessageBox::AcceptRole));
    }
    switch (prompts.custom(parent, box)) {
        case 1:
            return duplicates;
        case 2:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace vaspen::ui
