#pragma once

// The items of a record grid (the id cell that links a row to its record,
// the text cells, the items shared by cells of one text) and finding rows
// by record.

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vaspen::ui {

// The item of column 0: the record id as display data (a number, so the
// column sorts numerically) and as UserRole data. It also carries the row's
// position in its load, which survives the user's re-sorting of the grid.
class RecordIdItem : public QTableWidgetItem {
public:
    static constexpr int TYPE = QTableWidgetItem::UserType + 1;

    RecordIdItem(std::int64_t record_id, qsizetype load_index);
    qsizetype load_index() const { return load_index_; }
    // The id it orders by, while no one replaced its display data.
    std::optional<std::int64_t> sort_id() const {
        return display_set_ ? std::nullopt : std::optional<std::int64_t>(record_id_);
    }
    // The id it shows, while that alone sets its width (see
    // TextItem::sized_by_text) and no one replaced its display data.
    std::optional<std::int64_t> shown_id() const {
        return sized_by_text_ ? sort_id() : std::nullopt;
    }

    // The id answers the display, edit and user roles until one of them is
    // set otherwise: a grid of many rows builds its items faster so.
    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;
    // Orders as the display data would: two ids by value.
    bool operator<(const QTableWidgetItem& other) const override;
    QTableWidgetItem* clone() const override { return new RecordIdItem(*this); }

private:
    std::int64_t record_id_;
    qsizetype load_index_;
    bool display_set_ = false;
    bool sized_by_text_ = true;
};

// The item of a cell that shows a text. It orders as QTableWidgetItem orders
// display texts (locale-aware) but without copying them per comparison, and
// items that share one text (see SharedCellItems) compare equal at once.
class TextItem : public QTableWidgetItem {
public:
    static constexpr int TYPE = QTableWidgetItem::UserType + 2;

    // The item keeps `text` itself, not a copy of its characters.
    explicit TextItem(const QString& text)
        : QTableWidgetItem(text, TYPE), shown_data_(text.constData()), shown_size_(text.size()) {}
    // Shares the data of `other` and keeps this type, which Qt's own copy of
    // an item drops.
    TextItem(const TextItem& other)
        : QTableWidgetItem(TYPE),
          sized_by_text_(other.sized_by_text_),
          shown_data_(other.shown_data_),
          shown_size_(other.shown_size_) {
        QTableWidgetItem::operator=(other);
    }
    TextItem& operator=(const TextItem&) = delete;
    bool operator<(const QTableWidgetItem& other) const override;
    QTableWidgetItem* clone() const override { return new TextItem(*this); }
    void setData(int role, const QVariant& value) override;

    // Whether its width follows from its text alone: no one gave it a font,
    // a decoration, a check state or a size hint of its own.
    bool sized_by_text() const { return sized_by_text_; }
    // Where the characters of the text it was built with lie, and how many
    // there are, while it shows that text: items that share one text's data
    // tell so without reading their data. Nothing once its display data was set.
    std::optional<std::pair<const QChar*, qsizetype>> shown_data() const {
        if (shown_data_ == nullptr) return std::nullopt;
        return std::pair{shown_data_, shown_size_};
    }

    // While a sort of its column runs, the rank of its text among the
    // column's (see grid_text_ranks), which orders two ranked items without
    // comparing their texts again; -1 (no rank) at any other time.
    void set_sort_rank(int rank) { sort_rank_ = rank; }

private:
    int sort_rank_ = -1;
    bool sized_by_text_ = true;
    const QChar* shown_data_ = nullptr;
    qsizetype shown_size_ = 0;
};

// Whether setting `role` can give an item a width other than its text's.
bool sizes_item(int role);

// The record id of `row`: the UserRole data of its column-0 item, else its
// display data; nothing when the row has no such item or no integer there.
std::optional<std::int64_t> row_record_id(const QTableWidget& table, int row);

// The row whose column-0 item holds `record_id` as UserRole data, in display
// order and hidden rows included; -1 when none does.
int row_of_record(const QTableWidget& table, std::int64_t record_id);

// The load position of `row`, when its column-0 item is a RecordIdItem.
std::optional<qsizetype> row_load_index(const QTableWidget& table, int row);

// Selects the row that shows `record_id` and scrolls it into view; nothing
// when no row does.
void select_record_row(QTableWidget& table, std::int64_t record_id);

// Builds the items of cells that show texts shared by many rows (categories,
// statuses, a mask): the first item for a text in its place is built, every
// further one is a copy of it, which shares its data rather than building it
// again. A place is a column, or any number that stands for cells whose items
// are alike for alike texts.
class SharedCellItems {
public:
    // A new item for `text` in `place`, as `build()` gives it.
    template <typename Build>
    QTableWidgetItem* item(int place, const QString& text, Build&& build) {
        Texts& texts = places_[place];
        auto found = texts.find(text);
        if (found == texts.end()) {
            if (count_ >= MAX_TEXTS) return build();
            found = texts.emplace(text, std::unique_ptr<QTableWidgetItem>(build())).first;
            ++count_;
        }
        return found->second->clone();
    }

private:
    // Beyond this, texts hardly repeat and each item is built.
    static constexpr std::size_t MAX_TEXTS = 4096;
    using Texts = std::unordered_map<QString, std::unique_ptr<QTableWidgetItem>>;
    std::unordered_map<int, Texts> places_;
    std::size_t count_ = 0;
};

}  // namespace vaspen::ui
