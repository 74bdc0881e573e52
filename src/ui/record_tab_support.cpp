#include "ui/record_tab_support.h"

#include <QHeaderView>
#include <QPalette>
#include <QPushButton>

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
    : QTableWidgetItem(TYPE), load_index_(load_index) {
    const QVariant id = QVariant::fromValue(static_cast<qlonglong>(record_id));
    setData(Qt::DisplayRole, id);
    setData(Qt::UserRole, id);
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

int count_visible_rows(const QTableWidget& table) {
    int shown = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        if (!table.isRowHidden(row)) ++shown;
    return shown;
}

}  // namespace vaspen::ui
