#include "ui/record_table.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace vaspen::ui {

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

}  // namespace vaspen::ui
