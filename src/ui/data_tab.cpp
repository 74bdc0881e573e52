#include "ui/data_tab.h"

#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "ui/prompts.h"
#include "ui/theme.h"
#include "vaspen_service.h"

namespace vaspen::ui {
namespace {

const QString LOAD_ERROR_TITLE = QStringLiteral("Data Load Error");

// `numerator` / `denominator` rounded to the nearest integer, a half to the
// even neighbour; both are non-negative.
int round_half_even(long long numerator, long long denominator) {
    const long long quotient = numerator / denominator;
    const long long twice_remainder = 2 * (numerator % denominator);
    if (twice_remainder > denominator || (twice_remainder == denominator && quotient % 2 != 0))
        return static_cast<int>(quotient + 1);
    return static_cast<int>(quotient);
}

const ActionButtonColors CLEAR_FILTERS_COLORS{.background = QStringLiteral("#6C757D"),
                                              .hover = QStringLiteral("#5C636A"),
                                              .pressed = QStringLiteral("#565E64"),
                                              .foreground = QStringLiteral("#FFFFFF")};

// One rule whose selector is the frame's own name, so that its border and
// background do not spread to the widgets inside.
void style_entry_frame(QFrame& frame, const QString& light, const QString& other) {
    const QString declarations = is_light_theme(frame) ? light : other;
    frame.setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(frame.objectName(), declarations));
}

}  // namespace

int table_column(const QString& heading) {
    return static_cast<int>(TABLE_HEADERS.indexOf(heading));
}

// ---- DataTableWidget ---------------------------------------------------------------------

void DataTableWidget::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    resize_flexible_columns();
}

void DataTableWidget::resize_flexible_columns() {
    QHeaderView* header = horizontalHeader();
    std::vector<std::pair<int, int>> flexible;  // column, weight
    int total_weight = 0;
    for (const auto& [heading, weight] : FLEXIBLE_COLUMN_WEIGHTS) {
        flexible.emplace_back(table_column(heading), weight);
        total_weight += weight;
    }
    int fixed_width = 0;
    for (int column = 0; column < columnCount(); ++column) {
        const bool is_flexible = std::any_of(flexible.begin(), flexible.end(),
                                             [column](const auto& f) { return f.first == column; });
        if (!is_flexible) fixed_width += header->sectionSize(column);
    }
    const int available =
        std::max(viewport()->width() - fixed_width, header->minimumSectionSize() * total_weight);
    int used = 0;
    const int final_column = flexible.back().first;
    for (const auto& [column, weight] : flexible) {
        int width = 0;
        if (column == final_column) {
            width = available - used;
        } else {
            width = round_half_even(static_cast<long long>(available) * weight, total_weight);
            used += width;
        }
        header->resizeSection(column, width);
    }
}

// ---- Construction ---------------------------------------------------------------------------

DataTab::DataTab(VaspenService& service, Prompts& prompts, QWidget* parent)
    : QWidget(parent), service(service), _prompts(prompts) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    data_table = _create_data_table();
    data_grid_section = _create_data_grid_section();
    entry_panel = _create_entry_panel();
    splitter->addWidget(data_grid_section);
    splitter->addWidget(entry_panel);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({470, 470});
    layout->addWidget(splitter);
    _connect_signals();
}

template <typename Sender, typename Signal, typename Action>
void DataTab::_connect_guarded(Sender* sender, Signal signal, const QString& title, Action action) {
    connect(sender, signal, this,
            [this, title, action] { run_guarded(_prompts, this, title, [&] { action(); }); });
}

void DataTab::_connect_signals() {
    _connect_guarded(data_table, &QTableWidget::itemSelectionChanged, QStringLiteral("Load Entry"),
                     [this] { _load_selected_record(); });
    _connect_guarded(insert_button, &QPushButton::clicked, QStringLiteral("Create Entry"),
                     [this] { _create_entry(); });
    _connect_guarded(copy_button, &QPushButton::clicked, QStringLiteral("Copy Entry"),
                     [this] { _copy_entry(); });
    _connect_guarded(update_button, &QPushButton::clicked, QStringLiteral("Update Entry"),
                     [this] { _update_entry(); });
    _connect_guarded(delete_button, &QPushButton::clicked, QStringLiteral("Delete Entry"),
                     [this] { _delete_entry(); });
    const QString cascade = QStringLiteral("Categorise Entry");
    _connect_guarded(main_category_combo, &QComboBox::currentTextChanged, cascade,
                     [this] { _main_category_changed({}); });
    _connect_guarded(subcategory1_combo, &QComboBox::currentTextChanged, cascade,
                     [this] { _subcategory1_changed({}); });
    _connect_guarded(subcategory2_combo, &QComboBox::currentTextChanged, cascade,
                     [this] { _subcategory2_changed({}); });
}

DataTableWidget* DataTab::_create_data_table() {
    auto* table = new DataTableWidget(0, static_cast<int>(TABLE_HEADERS.size()));
    table->setHorizontalHeaderLabels(TABLE_HEADERS);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(false);
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setMinimumSectionSize(30);
    for (const auto& entry : FLEXIBLE_COLUMN_WEIGHTS)
        header->setSectionResizeMode(table_column(entry.first), QHeaderView::Fixed);
    header->setStretchLastSection(false);
    table->verticalHeader()->hide();
    return table;
}

QComboBox* DataTab::_create_filter_combo(const QString& placeholder) {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setPlaceholderText(placeholder);
    combo->lineEdit()->setClearButtonEnabled(true);
    return combo;
}

QWidget* DataTab::_create_data_grid_section() {
    auto* section = new QWidget;
    auto* section_layout = new QVBoxLayout(section);
    section_layout->setContentsMargins(0, 0, 0, 0);
    section_layout->setSpacing(8);

    auto* search_panel = new QFrame;
    search_panel->setObjectName(QStringLiteral("gridSearchPanel"));
    search_panel->setStyleSheet(
        QStringLiteral("QFrame#gridSearchPanel { background-color: palette(button); "
                       "border: 1px solid palette(mid); border-radius: 6px; }"));
    auto* grid = new QGridLayout(search_panel);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);

    main_category_search = _create_filter_combo(QStringLiteral("Filter by entity"));
    subcategory1_search = _create_filter_combo(QStringLiteral("Filter by main category"));
    status_search = _create_filter_combo(QStringLiteral("Filter by status"));
    for (int column : {1, 3, 5}) grid->setColumnStretch(column, 1);
    grid->addWidget(new QLabel(QStringLiteral("Entity :")), 0, 0);
    grid->addWidget(main_category_search, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Main Category :")), 0, 2);
    grid->addWidget(subcategory1_search, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Status :")), 0, 4);
    grid->addWidget(status_search, 0, 5);

    auto* search_label = new QLabel(QStringLiteral("Text Search :"));
    text_search = new QLineEdit;
    text_search->setPlaceholderText(
        QStringLiteral("Search Main Category, Sub Category, Sub Category 2, Key, Value and Notes"));
    text_search->setClearButtonEnabled(true);
    text_search->setToolTip(
        QStringLiteral("Searches Main Category, Sub Category, Sub Category 2, Key, Value and "
                       "Notes. Entity, dates and Status are excluded."));
    clear_filters_button = new QPushButton(QStringLiteral("CLEAR FILTERS"));
    clear_filters_button->setToolTip(QStringLiteral("Clear all grid filters"));
    style_action_button(*clear_filters_button, CLEAR_FILTERS_COLORS);
    // The button and the search field line up. The field's own height leaves
    // no room for the button's padding and clips its label, so both take the
    // taller of the two.
    const int row_height =
        std::max(text_search->sizeHint().height(), clear_filters_button->sizeHint().height());
    clear_filters_button->setFixedHeight(row_height);
    text_search->setFixedHeight(row_height);
    grid->addWidget(search_label, 1, 0);
    grid->addWidget(text_search, 1, 1, 1, 4);
    grid->addWidget(clear_filters_button, 1, 5, Qt::AlignVCenter);

    section_layout->addWidget(search_panel);
    section_layout->addWidget(data_table);
    section_layout->addWidget(_create_grid_status_bar());

    const QString filters = QStringLiteral("Filter Data");
    _connect_guarded(main_category_search, &QComboBox::currentTextChanged, filters,
                     [this] { _main_filter_changed({}); });
    _connect_guarded(subcategory1_search, &QComboBox::currentTextChanged, filters,
                     [this] { _subcategory1_filter_changed({}); });
    _connect_guarded(status_search, &QComboBox::currentTextChanged, filters,
                     [this] { _status_filter_changed({}); });
    _connect_guarded(text_search, &QLineEdit::textChanged, filters,
                     [this] { _apply_grid_filters(); });
    // The press's boolean must not reach `clear_options`.
    _connect_guarded(clear_filters_button, &QPushButton::clicked, QStringLiteral("Clear Filters"),
                     [this] { _clear_filters(); });
    return section;
}

QFrame* DataTab::_create_grid_status_bar() {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("gridStatusBar"));
    bar->setStyleSheet(
        QStringLiteral("QFrame#gridStatusBar { background-color: palette(alternate-base); "
                       "border: 1px solid palette(dark); border-radius: 4px; }"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Rows in view :")));
    visible_row_count_edit = new QLineEdit(QStringLiteral("0"));
    visible_row_count_edit->setReadOnly(true);
    visible_row_count_edit->setAlignment(Qt::AlignCenter);
    visible_row_count_edit->setFixedWidth(70);
    visible_row_count_edit->setToolTip(
        QStringLiteral("Number of rows currently visible in the data grid"));
    layout->addWidget(visible_row_count_edit);
    layout->addStretch();

    import_data_button = new QPushButton(QStringLiteral("IMPORT DATA"));
    import_data_button->setToolTip(
        QStringLiteral("Import records from an unencrypted Vaspen CSV export"));
    export_visible_button = new QPushButton(QStringLiteral("EXPORT VISIBLE"));
    export_visible_button->setToolTip(
        QStringLiteral("Export all currently visible grid rows to an unencrypted CSV file"));
    export_all_button = new QPushButton(QStringLiteral("EXPORT ALL DATA"));
    export_all_button->setToolTip(
        QStringLiteral("Export every database record to an unencrypted CSV file"));
    for (QPushButton* button : {import_data_button, export_visible_button, export_all_button})
        layout->addWidget(button);

    _connect_guarded(import_data_button, &QPushButton::clicked, QStringLiteral("Import Data"),
                     [this] { _import_data(); });
    _connect_guarded(export_visible_button, &QPushButton::clicked, QStringLiteral("Export Data"),
                     [this] { _export_visible_data(); });
    _connect_guarded(export_all_button, &QPushButton::clicked, QStringLiteral("Export Data"),
                     [this] { _export_all_data(); });
    return bar;
}

QLabel* DataTab::_create_entry_section_heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(13);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QComboBox* DataTab::_create_category_combo() {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(280);
    combo->setMaximumWidth(280);
    return combo;
}

QFrame* DataTab::_create_entry_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("dataEntryPanel"));
    panel->setMinimumHeight(220);
    style_entry_frame(*panel,
                      QStringLiteral("border: 1px solid #6F8798; border-radius: 8px; "
                                     "background-color: #D9E6EF;"),
                      QStringLiteral("border: 1px solid palette(mid); border-radius: 8px; "
                                     "background-color: palette(base);"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(24);
    fields->setVerticalSpacing(8);
    fields->setColumnStretch(0, 1);
    fields->setColumnStretch(1, 2);
    category_entry_panel = _create_category_box();
    details_entry_panel = _create_details_box();
    fields->addWidget(category_entry_panel, 0, 0, Qt::AlignTop);
    fields->addWidget(details_entry_panel, 0, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    insert_button = new QPushButton(QStringLiteral("NEW"));
    copy_button = new QPushButton(QStringLiteral("COPY"));
    update_button = new QPushButton(QStringLiteral("UPDATE"));
    delete_button = new QPushButton(QStringLiteral("DELETE"));
    style_action_button(*insert_button, {.background = QStringLiteral("#198754"),
                                         .hover = QStringLiteral("#157347"),
                                         .pressed = QStringLiteral("#146C43"),
                                         .foreground = QStringLiteral("#FFFFFF")});
    style_action_button(*copy_button, {.background = QStringLiteral("#6F42C1"),
                                       .hover = QStringLiteral("#59359A"),
                                       .pressed = QStringLiteral("#432874"),
                                       .foreground = QStringLiteral("#FFFFFF")});
    style_action_button(*update_button, {.background = QStringLiteral("#FFC107"),
                                         .hover = QStringLiteral("#FFCA2C"),
                                         .pressed = QStringLiteral("#FFCD39"),
                                         .foreground = QStringLiteral("#212529")});
    style_action_button(*delete_button, {.background = QStringLiteral("#DC3545"),
                                         .hover = QStringLiteral("#BB2D3B"),
                                         .pressed = QStringLiteral("#B02A37"),
                                         .foreground = QStringLiteral("#FFFFFF")});
    for (QPushButton* button : {insert_button, copy_button, update_button, delete_button})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    return panel;
}

QFrame* DataTab::_create_category_box() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("categoryEntryPanel"));
    style_entry_frame(*box,
                      QStringLiteral("border: 1px solid #607D91; border-radius: 6px; "
                                     "background-color: #C5DAE8;"),
                      QStringLiteral("border: 1px solid palette(mid); border-radius: 6px; "
                                     "background-color: palette(alternate-base);"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 6, 8, 20);
    layout->setSpacing(8);
    layout->addWidget(_create_entry_section_heading(QStringLiteral("- Categorise Entry -")));
    layout->addSpacing(12);

    auto* container = new QWidget;
    auto* form = new QFormLayout(container);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(18);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    main_category_combo = _create_category_combo();
    subcategory1_combo = _create_category_combo();
    subcategory2_combo = _create_category_combo();
    subcategory3_combo = _create_category_combo();
    main_category_label = new QLabel(QStringLiteral("Entity :"));
    subcategory1_label = new QLabel(QStringLiteral("Main Category :"));
    subcategory2_label = new QLabel(QStringLiteral("Sub Category :"));
    subcategory3_label = new QLabel(QStringLiteral("Sub Category 2 :"));
    QFont bold = main_category_label->font();
    bold.setBold(true);
    main_category_label->setFont(bold);
    for (QLabel* label : {subcategory2_label, subcategory3_label}) {
        QFont italic = label->font();
        italic.setItalic(true);
        label->setFont(italic);
    }
    form->addRow(main_category_label, main_category_combo);
    form->addRow(subcategory1_label, subcategory1_combo);
    form->addRow(subcategory2_label, subcategory2_combo);
    form->addRow(subcategory3_label, subcategory3_combo);
    layout->addWidget(container, 0, Qt::AlignHCenter);
    box->setMaximumHeight(box->sizeHint().height());
    return box;
}

QFrame* DataTab::_create_details_box() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("detailsEntryPanel"));
    style_entry_frame(*box,
                      QStringLiteral("border: 1px solid #526F83; border-radius: 6px; "
                                     "background-color: #B6CDDD;"),
                      QStringLiteral("border: 1px solid palette(dark); border-radius: 6px; "
                                     "background-color: palette(button);"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 6, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(_create_entry_section_heading(QStringLiteral("- Key Entry -")));
    layout->addSpacing(12);

    auto* container = new QWidget;
    auto* form = new QFormLayout(container);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(16);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    key_combo = new QComboBox;
    key_combo->setEditable(true);
    key_combo->setInsertPolicy(QComboBox::NoInsert);
    key_combo->lineEdit()->setPlaceholderText(
        QStringLiteral("Select an existing key or enter a new one"));
    key_combo->setToolTip(QStringLiteral(
        "Existing keys for the selected Entity and Main Category, or enter a new key"));
    auto* key_field = new QWidget;
    key_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* key_layout = new QHBoxLayout(key_field);
    key_layout->setContentsMargins(0, 0, 0, 0);
    key_layout->setSpacing(0);
    key_layout->addWidget(key_combo, 1);
    key_layout->addStretch(1);

    value_edit = new QTextEdit;
    value_edit->setAcceptRichText(false);
    value_edit->setPlaceholderText(QStringLiteral("Value"));
    value_edit->setMinimumHeight(70);
    value_edit->setMaximumHeight(90);

    status_combo = new QComboBox;
    status_combo->setEditable(true);
    status_combo->lineEdit()->setReadOnly(true);
    status_combo->lineEdit()->setAlignment(Qt::AlignCenter);
    status_combo->setInsertPolicy(QComboBox::NoInsert);
    status_combo->addItems(STATUS_OPTIONS);
    status_combo->setMinimumWidth(180);
    status_combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* status_field = new QWidget;
    auto* status_layout = new QHBoxLayout(status_field);
    status_layout->setContentsMargins(0, 0, 0, 0);
    status_layout->setSpacing(8);
    status_layout->addStretch();
    status_layout->addWidget(new QLabel(QStringLiteral("Status :")));
    status_layout->addWidget(status_combo);

    notes_edit = new QTextEdit;
    notes_edit->setPlaceholderText(QStringLiteral("Notes"));
    notes_edit->setMaximumHeight(70);

    form->addRow(QStringLiteral("Key :"), key_field);
    form->addRow(QStringLiteral("Value :"), value_edit);
    form->addRow(QStringLiteral("Notes :"), notes_edit);
    form->addRow(status_field);
    layout->addWidget(container);
    layout->addStretch();
    return box;
}

// ---- View state ------------------------------------------------------------------------------

void DataTab::refresh_data(std::optional<std::int64_t> selected_record_id_to_select,
                           bool require_filter) {
    run_guarded(_prompts, this, LOAD_ERROR_TITLE, [&] {
        std::vector<VaspenRecord> loaded;
        QStringList entities;
        try {
            loaded = service.list_entries();
            entities = service.category_values(QStringLiteral("main_category"));
        } catch (const SecurityError&) {
            reset_view();
            return;
        } catch (const std::exception& error) {
            _prompts.critical(this, LOAD_ERROR_TITLE,
                              QStringLiteral("Unable to load data:\n\n") + error_text(error));
            return;
        }
        try {
            records = LoadedRecords<VaspenRecord>(std::move(loaded));
            _hide_grid_until_filter = require_filter && !selected_record_id_to_select;
            _populate_table(records.in_load_order());
            _refill_lists_and_filters(entities, selected_record_id_to_select);
        } catch (const std::exception& error) {
            // The records are in place; a list behind them could not be refilled.
            _prompts.critical(this, LOAD_ERROR_TITLE,
                              QStringLiteral("Unable to load data:\n\n") + error_text(error));
        }
    });
}

void DataTab::_refill_lists_and_filters(const QStringList& entities,
                                        std::optional<std::int64_t> selected_record_id_to_select) {
    _set_combo_items(*main_category_combo, entities, main_category_combo->currentText());
    _refresh_category_hierarchy();
    _set_filter_combo_items(*main_category_search, entities, main_category_search->currentText());
    _refresh_subcategory1_filter();
    _refresh_status_filter();
    _apply_grid_filters();
    if (selected_record_id_to_select) _select_record(*selected_record_id_to_select);
}

void DataTab::reset_view() {
    records = {};
    selected_record_id.reset();
    _clear_filters(true);
    data_table->setSortingEnabled(false);
    data_table->clearContents();
    data_table->setRowCount(0);
    data_table->setSortingEnabled(true);
    _folded_cells.clear();
    _update_visible_row_count();
    // No guard: the handlers refill the lower lists, empty for empty parents.
    for (QComboBox* combo :
         {main_category_combo, subcategory1_combo, subcategory2_combo, subcategory3_combo}) {
        combo->clear();
        combo->setEditText(QString());
    }
    _clear_form();
}

void DataTab::_clear_form() {
    selected_record_id.reset();
    data_table->clearSelection();
    _set_category_path({}, {}, {}, {});
    key_combo->clear();
    key_combo->setEditText(QString());
    value_edit->clear();
    status_combo->setCurrentIndex(0);
    notes_edit->clear();
}

void DataTab::_prepare_next_entry() {
    selected_record_id.reset();
    data_table->clearSelection();
    key_combo->setEditText(QString());
    value_edit->clear();
    notes_edit->clear();
    key_combo->setFocus();
}

// ---- Population ------------------------------------------------------------------------------

bool DataTab::_key_should_hide_value(const QString& key) {
    return SENSITIVE_KEY_PATTERN.match(key).hasMatch();
}

QString DataTab::_masked_value_for_grid(const VaspenRecord& record) {
    return _key_should_hide_value(record.key) ? MASKED_VALUE_DISPLAY : record.value;
}

QColor DataTab::_contrast_text_color(const QColor& background) {
    const auto linear_channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear_channel(background.red()) +
                             0.7152 * linear_channel(background.green()) +
                             0.0722 * linear_channel(background.blue());
    const double with_white = 1.05 / (luminance + 0.05);
    const double with_black = (luminance + 0.05) / 0.05;
    return QColor(with_white > with_black ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000"));
}

void DataTab::_apply_status_colors(QTableWidgetItem& item, const QString& status) {
    const auto found = STATUS_BACKGROUND_COLORS.constFind(text::fold(text::trim(status)));
    if (found == STATUS_BACKGROUND_COLORS.constEnd()) return;
    const QColor background(*found);
    item.setBackground(background);
    item.setForeground(_contrast_text_color(background));
    item.setTextAlignment(Qt::AlignCenter);
    QFont font = item.font();
    font.setBold(true);
    item.setFont(font);
}

void DataTab::_populate_table(const std::vector<VaspenRecord>& list) {
    DataTableWidget& table = *data_table;
    QAbstractItemModel& model = *table.model();
    const int value_column = table_column(QStringLiteral("Value"));
    const int status_column = table_column(QStringLiteral("Status"));
    const QBrush masked_foreground{QColor(MASKED_VALUE_FOREGROUND)};
    const int row_count = static_cast<int>(list.size());
    const bool updates_were_enabled = table.updatesEnabled();
    table.setUpdatesEnabled(false);
    table.setSortingEnabled(false);
    table.clearContents();
    table.setRowCount(0);
    _folded_cells.clear();
    // Switched on while the grid is empty: switching it on over filled rows
    // costs Qt a pass over every row even when no column is marked. With no
    // column marked, no placed item moves a row.
    table.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table.setSortingEnabled(true);
    table.setRowCount(row_count);
    {
        // One notice for the whole fill instead of one per placed item.
        const QSignalBlocker quiet_model(model);
        for (int row = 0; row < row_count; ++row) {
            const VaspenRecord& record = list[static_cast<std::size_t>(row)];
            const bool masked = _key_should_hide_value(record.key);
            table.setItem(row, 0, new RecordIdItem(record.record_id, row));
            const std::array<const QString*, 10> texts{
                &record.main_category, &record.subcategory1,
                &record.subcategory2,  &record.subcategory3,
                &record.key,           masked ? &MASKED_VALUE_DISPLAY : &record.value,
                &record.notes,         &record.created,
                &record.updated,       &record.status};
            for (int column = 1; column <= 10; ++column) {
                auto* item = new QTableWidgetItem(*texts[static_cast<std::size_t>(column - 1)]);
                if (column == value_column && masked) {
                    item->setForeground(masked_foreground);
                    item->setTextAlignment(Qt::AlignCenter);
                }
                if (column == status_column) _apply_status_colors(*item, record.status);
                table.setItem(row, column, item);
            }
        }
    }
    if (row_count > 0)
        emit model.dataChanged(model.index(0, 0),
                               model.index(row_count - 1, model.columnCount() - 1));
    table.setUpdatesEnabled(updates_were_enabled);
    table.resize_flexible_columns();
    // Emptying the grid drops its selection without a signal; the selected
    // record goes with it, so the highlighted row and the record that UPDATE
    // and DELETE act on always agree.
    selected_record_id.reset();
}

// ---- Filters ----------------------------------------------------------------------------------

void DataTab::_apply_grid_filters() {
    const bool any_filter = counts_as_filter(main_category_search->currentText()) ||
                            counts_as_filter(subcategory1_search->currentText()) ||
                            counts_as_filter(status_search->currentText()) ||
                            counts_as_filter(text_search->text());
    const bool hide_all = _hide_grid_until_filter && !any_filter;
    if (any_filter) _hide_grid_until_filter = false;
    show_rows_where(*data_table, data_table->rowCount(), [hide_all](int) { return !hide_all; });
    _update_visible_row_count();
}

void DataTab::_update_visible_row_count() {
    const int shown = count_visible_rows(*data_table);
    visible_row_count_edit->setText(QString::number(shown));
    export_visible_button->setEnabled(shown > 0);
    export_all_button->setEnabled(!records.empty());
}

void DataTab::_main_filter_changed(const QString&) {
    if (_updating_filter_combos) return;
    _refresh_subcategory1_filter();
    _refresh_status_filter();
    _apply_grid_filters();
}

void DataTab::_subcategory1_filter_changed(const QString&) {
    if (_updating_filter_combos) return;
    _refresh_status_filter();
    _apply_grid_filters();
}

void DataTab::_status_filter_changed(const QString&) {
    if (_updating_filter_combos) return;
    _apply_grid_filters();
}

void DataTab::_clear_filters(bool clear_options) {
    {
        const ScopedFlag updating(_updating_filter_combos, false);
        main_category_search->setEditText(QString());
        for (QComboBox* combo : {subcategory1_search, status_search}) {
            combo->clear();
            combo->setEditText(QString());
        }
        if (clear_options) {
            main_category_search->clear();
            main_category_search->setEditText(QString());
        }
    }
    {
        const QSignalBlocker blocker(text_search);
        text_search->clear();
    }
    if (!clear_options) {
        _refresh_subcategory1_filter();
        _refresh_status_filter();
    }
    _apply_grid_filters();
}

void DataTab::_refresh_subcategory1_filter() {}

void DataTab::_refresh_status_filter() {}

void DataTab::_set_filter_combo_items(QComboBox& combo, const QStringList& values,
                                      const QString& current_text) {
    const ScopedFlag updating(_updating_filter_combos);
    combo.clear();
    combo.addItems(values);
    combo.setEditText(current_text);
}

// ---- Entry form -----------------------------------------------------------------------------

QString DataTab::_retain_matching_value(const QString& current_text, const QStringList& values) {
    return retain_matching_value(current_text, values);
}

void DataTab::_main_category_changed(const QString&) {
    if (_updating_category_combos) return;
    _refresh_category_hierarchy();
}

void DataTab::_subcategory1_changed(const QString&) {
    if (_updating_category_combos) return;
    _refresh_subcategory2_and_3();
    _refresh_key_values();
}

void DataTab::_subcategory2_changed(const QString&) {
    if (_updating_category_combos) return;
    _refresh_subcategory3();
}

void DataTab::_refresh_category_hierarchy() {}

void DataTab::_refresh_subcategory2_and_3() {}

void DataTab::_refresh_subcategory3() {}

void DataTab::_refresh_key_values() {}

void DataTab::_set_combo_items(QComboBox& combo, const QStringList& values,
                               const QString& current_text) {
    const ScopedFlag updating(_updating_category_combos);
    combo.clear();
    combo.addItems(values);
    combo.setEditText(current_text);
}

void DataTab::_set_category_path(const QString& main_category, const QString& subcategory1,
                                 const QString& subcategory2, const QString& subcategory3) {
    const ScopedFlag updating(_updating_category_combos, false);
    main_category_combo->setEditText(main_category);
    _set_combo_items(
        *subcategory1_combo,
        service.category_values(QStringLiteral("subcategory1"), {.main_category = main_category}),
        subcategory1);
    _set_combo_items(
        *subcategory2_combo,
        service.category_values(QStringLiteral("subcategory2"),
                                {.main_category = main_category, .subcategory1 = subcategory1}),
        subcategory2);
    _set_combo_items(
        *subcategory3_combo,
        service.category_values(QStringLiteral("subcategory3"), {.main_category = main_category,
                                                                 .subcategory1 = subcategory1,
                                                                 .subcategory2 = subcategory2}),
        subcategory3);
    _set_combo_items(*key_combo, service.key_values(main_category, subcategory1),
                     key_combo->currentText());
}

void DataTab::_load_selected_record() {
    const QModelIndexList rows = data_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        selected_record_id.reset();
        return;
    }
    const std::optional<std::int64_t> id = row_record_id(*data_table, rows.first().row());
    if (!id || records.find(*id) == nullptr) return;
    selected_record_id = id;
}

void DataTab::_select_record(std::int64_t record_id) {
    const int row = row_of_record(*data_table, record_id);
    if (row < 0) return;
    data_table->selectRow(row);
    data_table->scrollToItem(data_table->item(row, 0));
}

EntryFields DataTab::_form_values() const {
    return {.main_category = main_category_combo->currentText(),
            .subcategory1 = subcategory1_combo->currentText(),
            .subcategory2 = subcategory2_combo->currentText(),
            .subcategory3 = subcategory3_combo->currentText(),
            .key = key_combo->currentText(),
            .value = value_edit->toPlainText(),
            .notes = notes_edit->toPlainText(),
            .status = status_combo->currentText()};
}

// ---- Operations ------------------------------------------------------------------------------

void DataTab::_create_entry() {}

void DataTab::_copy_entry() {}

bool DataTab::_confirm_duplicate_entry(const EntryFields&) { return false; }

void DataTab::_update_entry() {}

void DataTab::_delete_entry() {}

void DataTab::_show_operation_error(const QString& operation, const std::exception& error) {
    show_operation_error<EntryValidationError>(_prompts, this, operation, error);
}

// ---- CSV --------------------------------------------------------------------------------------

// Their flows come with the CSV export and import; until then a press does nothing.
void DataTab::_export_visible_data() {}

void DataTab::_export_all_data() {}

void DataTab::_import_data() {}

}  // namespace vaspen::ui
