/*
 * Implements the grid's id and text items and the lookups of rows by record. RecordIdItem answers
 * the display, edit and user roles from its stored id until a role is set, and orders unreplaced
 * ids by value. TextItem orders by sort rank while both sides have one, else by a locale-aware
 * comparison of display strings read in place. Both items drop their text-only sizing through
 * sizes_item. The free functions read column 0 for a row's id, a record's row or a row's load
 * index.
 */
#include "ui/record_items.h"

namespace vaspen::ui {

RecordIdItem::RecordIdItem(std::int64_t record_id, qsizetype load_index)
    : QTableWidgetItem(TYPE), record_id_(record_id), load_index_(load_index) {}

QVariant RecordIdItem::data(int role) const {
    // Stored data always wins: the id fills in only for a role that holds nothing. With id 42 and
    // nothing set, data(Qt::DisplayRole) gives 42 as a qlonglong.
    QVariant stored = QTableWidgetItem::data(role);
    const bool id_role = role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole;
    if (stored.isValid() || !id_role) return stored;
    return QVariant::fromValue(static_cast<qlonglong>(record_id_));
}

void RecordIdItem::setData(int role, const QVariant& value) {
    // From here on sort_id and shown_id give nothing, and ordering falls back to the base
    // comparison.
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
        // If either id was replaced, the base comparison of display data decides.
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
        // Ranks are set only while a sort runs; with either side at -1 the texts are compared.
        if (sort_rank_ >= 0 && theirs >= 0) return sort_rank_ < theirs;
    }
    const QVariant mine = data(Qt::DisplayRole);
    const QVariant theirs = other.data(Qt::DisplayRole);
    // Display data that is not a string, such as a number, keeps the base comparison of its kind.
    if (mine.typeId() != QMetaType::QString || theirs.typeId() != QMetaType::QString)
        return QTableWidgetItem::operator<(other);
    const auto& left = *static_cast<const QString*>(mine.constData());
    const auto& right = *static_cast<const QString*>(theirs.constData());
    // One character buffer of one length is one text, so neither item is less and no locale
    // comparison is needed.
    if (left.constData() == right.constData() && left.size() == right.size()) return false;
    return left.localeAwareCompare(right) < 0;
}

std::optional<std::int64_t> row_record_id(const QTableWidget& table, int row) {
    const QTableWidgetItem* item = table.item(row, 0);
    if (item == nullptr) return std::nullopt;
    QVariant id = item->data(Qt::UserRole);
    // Falls back to display data when UserRole holds no valid, non-null value.
    if (!id.isValid() || id.isNull()) id = item->data(Qt::DisplayRole);
    bool ok = false;
    const qlonglong value = id.toLongLong(&ok);
    // Display text that is no integer gives no id.
    if (!ok) return std::nullopt;
    return value;
}

int row_of_record(const QTableWidget& table, std::int64_t record_id) {
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* item = table.item(row, 0);
        if (item == nullptr) continue;
        const QVariant id = item->data(Qt::UserRole);
        bool ok = false;
        // Only UserRole data counts here, unlike row_record_id; the first row from the top that
        // matches wins.
        if (id.toLongLong(&ok) == record_id && ok) return row;
    }
    return -1;
}

std::optional<qsizetype> row_load_index(const QTableWidget& table, int row) {
    const QTableWidgetItem* item = table.item(row, 0);
    // The type check guards the static_cast below; other items carry no load position.
    if (item == nullptr || item->type() != RecordIdItem::TYPE) return std::nullopt;
    return static_cast<const RecordIdItem*>(item)->load_index();
}

void select_record_row(QTableWidget& table, std::int64_t record_id) {
    const int row = row_of_record(table, record_id);
    if (row < 0) return;
    table.selectRow(row);
    table.scrollToItem(table.item(row, 0));
}

}  // namespace vaspen::ui
