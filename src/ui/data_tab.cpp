/*
 * Builds and runs the Data tab: a filter panel, the record grid with a status bar holding the
 * import and export buttons, and an entry form of cascading category combos, key, value, notes and
 * status with NEW, COPY, UPDATE and DELETE. refresh_data loads the records and entity values,
 * fills the grid in load order, then refills the combos and reapplies the filters. Column 0 of
 * each row holds its record id and load index, through which selection, filtering and export reach
 * `records`. Every signal runs through _connect_guarded, and two updating flags mute the change
 * handlers while code refills the combos.
 */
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
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/text.h"
#include "platform/platform.h"
#include "ui/csv_dialogs.h"
#include "ui/least_size.h"
#include "ui/operation_errors.h"
#include "ui/prompts.h"
#include "ui/record_items.h"
#include "ui/record_tab_look.h"
#include "ui/row_visibility.h"
#include "ui/scoped_flag.h"
#include "ui/theme.h"
#include "vaspen_service.h"

namespace vaspen::ui {
namespace {

const QString LOAD_ERROR_TITLE = QStringLiteral("Data Load Error");
const QString NO_EXPORT_TITLE = QStringLiteral("No Data to Export");

// `numerator` / `denominator` rounded to the nearest integer, a half to the
// even neighbour; both are non-negative.
int round_half_even(long long numerator, long long denominator) {
    // Example: 7/2 gives quotient 3, and twice the remainder equals 2, the denominator; 3 is odd,
    // so the result is 4. 5/2 stays 2, the even neighbour. 8/3 has twice the remainder 4 > 3, so
    // it gives 3.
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

// A box of the entry panel and its vertical layout, which starts with the
// box's heading and the space below it.
struct EntryBox {
    QFrame* frame;
    QVBoxLayout* layout;
};

// The box named `name` takes its own rule: `light` under a light theme, else `other`.
EntryBox create_entry_box(const QString& name, const QString& light, const QString& other,
                          const QMargins& margins, const QString& heading) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    // The theme is read once, when the box is built.
    set_frame_rule(*frame, is_light_theme(*frame) ? light : other);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(margins);
    layout->setSpacing(8);
    layout->addWidget(create_section_heading(heading));
    layout->addSpacing(12);
    return {frame, layout};
}

// The form of an entry box's fields, on a plain container widget of its own.
QFormLayout* create_entry_form(int vertical_spacing) {
    // The form's container widget is its parent; callers reach it through parentWidget() to place
    // it in a box.
    auto* form = new QFormLayout(new QWidget);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(vertical_spacing);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// The record field that each column from "Entity" to "Status" shows, in
// the order of TABLE_HEADERS.
constexpr std::array<QString VaspenRecord::*, 10> CELL_FIELDS{
    &VaspenRecord::main_category, &VaspenRecord::subcategory1, &VaspenRecord::subcategory2,
    &VaspenRecord::subcategory3,  &VaspenRecord::key,          &VaspenRecord::value,
    &VaspenRecord::notes,         &VaspenRecord::created,      &VaspenRecord::updated,
    &VaspenRecord::status};

// The columns of the text search: "Main Category" to "Notes".
const std::vector<int>& searched_columns() {
    // The column numbers are looked up by heading once, on the first call, and stay fixed
    // afterwards.
    static const std::vector<int> columns = [] {
        std::vector<int> found;
        for (const char* heading :
             {"Main Category", "Sub Category", "Sub Category 2", "Key", "Value", "Notes"})
            found.push_back(table_column(QString::fromLatin1(heading)));
        return found;
    }();
    return columns;
}

}  // namespace

// A linear search of TABLE_HEADERS; -1 when the heading is not among them.
int table_column(const QString& heading) {
    const auto found = std::find(TABLE_HEADERS.begin(), TABLE_HEADERS.end(), heading);
    return found == TABLE_HEADERS.end() ? -1 : static_cast<int>(found - TABLE_HEADERS.begin());
}

// ---- DataTableWidget ---------------------------------------------------------------------

void DataTableWidget::resizeEvent(QResizeEvent* event) {
    // The base handler runs first; the flexible columns are then shared out again on every resize.
    QTableWidget::resizeEvent(event);
    resize_flexible_columns();
}

namespace {

// `width` shared by `weights`, each share rounded half to even, the last one
// taking what the others leave.
std::vector<int> share_by_weight(int width, const std::vector<int>& weights) {
    // Example: width 100 and weights 2,1,1 give total 4, shares 50 and 25, and the last share
    // 100-75=25. Width 10 and weights 1,1,1 give 3 and 3, and the last share takes 4, so the
    // shares always sum to the width.
    int total = 0;
    for (const int weight : weights) total += weight;
    std::vector<int> shares;
    int used = 0;
    for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
        shares.push_back(round_half_even(static_cast<long long>(width) * weights[i], total));
        used += shares.back();
    }
    // With one weight the loop does nothing and that single share is the whole width.
    shares.push_back(width - used);
    return shares;
}

}  // namespace

// Columns sized to their content keep their widths; the flexible columns share what the viewport
// leaves after them.
void DataTableWidget::resize_flexible_columns() {
    QHeaderView* header = horizontalHeader();
    std::vector<int> columns;
    std::vector<int> weights;
    for (const auto& [heading, weight] : FLEXIBLE_COLUMN_WEIGHTS) {
        columns.push_back(table_column(heading));
        weights.push_back(weight);
    }
    int fixed_width = 0;
    for (int column = 0; column < columnCount(); ++column)
        if (std::find(columns.begin(), columns.end(), column) == columns.end())
            fixed_width += header->sectionSize(column);
    int total_weight = 0;
    for (const int weight : weights) total_weight += weight;
    // Example: a viewport of 1000 and fixed columns of 600 leave 400. With total weight 5 and a
    // minimum section of 30 the floor is 150, so a narrow viewport scrolls rather than squeezing a
    // flexible column below 30 per unit of weight.
    const int available =
        std::max(viewport()->width() - fixed_width, header->minimumSectionSize() * total_weight);
    std::vector<int> widths = share_by_weight(available, weights);
    // The last column, Status, is never too narrow for a status: the others
    // then share the rest by their weights.
    const int floor = _status_floor();
    if (widths.back() < floor) {
        // Status then takes exactly its floor and the other weights share the rest: 400 available
        // and a floor of 90 leave 310 for the others.
        widths = share_by_weight(available - floor, {weights.begin(), weights.end() - 1});
        widths.push_back(floor);
    }
    for (std::size_t i = 0; i < columns.size(); ++i) header->resizeSection(columns[i], widths[i]);
}

int DataTableWidget::_status_floor() const {
    // What the item delegate asks for each status in its coloured cell's bold.
    QStyleOptionViewItem option;
    // This starts from the table's own view options, so the font and style match the cells as they
    // are drawn.
    initViewItemOption(&option);
    option.font.setBold(true);
    option.fontMetrics = QFontMetrics(option.font);
    option.features |= QStyleOptionViewItem::HasDisplay;
    int widest = 0;
    // The floor is the widest STATUS_OPTIONS text, measured as the style sizes an item that holds
    // it.
    for (const QString& status : STATUS_OPTIONS) {
        option.text = status;
        widest = std::max(
            widest,
            style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
    }
    // The line between two columns, as Qt counts it.
    return showGrid() ? widest + 1 : widest;
}

// ---- Construction ---------------------------------------------------------------------------

DataTab::DataTab(VaspenService& service, Prompts& prompts, Clock clock, QWidget* parent)
    : QWidget(parent), service(service), _prompts(prompts), _clock(std::move(clock)) {
    // The grid section places data_table, so the table is made first; signals connect last, once
    // every widget they name exists.
    data_table = _create_data_table();
    data_grid_section = _create_data_grid_section();
    entry_panel = _create_entry_panel();
    lay_out_record_tab(*this, data_grid_section, entry_panel);
    _connect_signals();
}

// Each handler runs inside run_guarded under `title`, so an exception it lets through becomes a
// box with that title; the signal's arguments are dropped, because the lambda takes none.
template <typename Sender, typename Signal, typename Action>
void DataTab::_connect_guarded(Sender* sender, Signal signal, const QString& title, Action action) {
    connect(sender, signal, this,
            [this, title, action] { run_guarded(_prompts, this, title, [&] { action(); }); });
}

void DataTab::_connect_signals() {
    // Selecting a row loads its record into the form; an emptied selection only forgets the
    // selected id.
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
    // The three upper category combos cascade: a change in one refills the levels below it.
    const QString cascade = QStringLiteral("Categorise Entry");
    _connect_guarded(main_category_combo, &QComboBox::currentTextChanged, cascade,
                     [this] { _main_category_changed({}); });
    _connect_guarded(subcategory1_combo, &QComboBox::currentTextChanged, cascade,
                     [this] { _subcategory1_changed({}); });
    _connect_guarded(subcategory2_combo, &QComboBox::currentTextChanged, cascade,
                     [this] { _subcategory2_changed({}); });
}

DataTableWidget* DataTab::_create_data_table() {
    // Columns 1 to 10 show the fields of CELL_FIELDS; column 0 holds each row's RecordIdItem.
    auto* table = new DataTableWidget(0, static_cast<int>(TABLE_HEADERS.size()));
    QStringList headings;
    for (const QStringView heading : TABLE_HEADERS) headings << heading.toString();
    table->setHorizontalHeaderLabels(headings);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting stays off until a fill; _populate_table and reset_view switch it on over the emptied
    // grid.
    table->setSortingEnabled(false);
    QHeaderView* header = table->horizontalHeader();
    // A clearable indicator set to -1 starts the grid unsorted, in load order.
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Every column fits its content except the flexible ones, which are Fixed because
    // resize_flexible_columns sets their widths.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setMinimumSectionSize(30);
    for (const auto& entry : FLEXIBLE_COLUMN_WEIGHTS)
        header->setSectionResizeMode(table_column(entry.first), QHeaderView::Fixed);
    // No stretch, because resize_flexible_columns decides how wide the last column, Status, is.
    header->setStretchLastSection(false);
    table->verticalHeader()->hide();
    return table;
}

QComboBox* DataTab::_create_filter_combo(const QString& placeholder) {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    // NoInsert: Enter does not add the typed text as an item, so the list holds only the values
    // set by code.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setPlaceholderText(placeholder);
    combo->lineEdit()->setClearButtonEnabled(true);
    // No inline completion: the filter is the typed text, tested as a
    // substring, and a completed "ban" would read "Bank" and miss "URBAN".
    combo->setCompleter(nullptr);
    return combo;
}

QWidget* DataTab::_create_data_grid_section() {
    auto* section = new QWidget;
    auto* section_layout = new QVBoxLayout(section);
    section_layout->setContentsMargins(0, 0, 0, 0);
    section_layout->setSpacing(8);

    auto* search_panel = new QFrame;
    search_panel->setObjectName(QStringLiteral("gridSearchPanel"));
    QGridLayout* grid = lay_out_filter_panel(*search_panel);

    main_category_search = _create_filter_combo(QStringLiteral("Filter by entity"));
    subcategory1_search = _create_filter_combo(QStringLiteral("Filter by main category"));
    status_search = _create_filter_combo(QStringLiteral("Filter by status"));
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
    // The search field spans columns 1 to 4 of the second row, under the filters, and the button
    // sits in column 5, under the status filter.
    grid->addWidget(text_search, 1, 1, 1, 4);
    grid->addWidget(clear_filters_button, 1, 5, Qt::AlignVCenter);

    section_layout->addWidget(search_panel);
    section_layout->addWidget(data_table);
    section_layout->addWidget(_create_grid_status_bar());

    const QString filters = QStringLiteral("Filter Data");
    // Each filter combo's handler narrows the filters below it before applying; the text field
    // applies the filters at once.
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
    // Starts at 0; _update_visible_row_count keeps it and the two export buttons in step with the
    // grid.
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
    _connect_guarded(export_visible_button, &QPushButton::clicked,
                     QStringLiteral("Export Visible Data"), [this] { _export_visible_data(); });
    _connect_guarded(export_all_button, &QPushButton::clicked, QStringLiteral("Export All Data"),
                     [this] { _export_all_data(); });
    return bar;
}

QComboBox* DataTab::_create_category_combo() {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The width is fixed at 280 both ways, so the four category combos line up whatever their
    // texts.
    combo->setMinimumWidth(280);
    combo->setMaximumWidth(280);
    hold_whole_texts(*combo);
    return combo;
}

QFrame* DataTab::_create_entry_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("dataEntryPanel"));
    style_entry_panel(*panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(24);
    fields->setVerticalSpacing(8);
    // With column stretches of 1 and 2, the details box gets two thirds of any spare width.
    fields->setColumnStretch(0, 1);
    fields->setColumnStretch(1, 2);
    category_entry_panel = _create_category_box();
    details_entry_panel = _create_details_box();
    // Aligned to the top, so the category box, capped at its hinted height, does not stretch with
    // the taller details box.
    fields->addWidget(category_entry_panel, 0, 0, Qt::AlignTop);
    fields->addWidget(details_entry_panel, 0, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    insert_button = new QPushButton(QStringLiteral("NEW"));
    copy_button = new QPushButton(QStringLiteral("COPY"));
    update_button = new QPushButton(QStringLiteral("UPDATE"));
    delete_button = new QPushButton(QStringLiteral("DELETE"));
    style_action_button(*insert_button, NEW_BUTTON_COLORS);
    style_action_button(*copy_button, COPY_BUTTON_COLORS);
    style_action_button(*update_button, UPDATE_BUTTON_COLORS);
    style_action_button(*delete_button, DELETE_BUTTON_COLORS);
    for (QPushButton* button : {insert_button, copy_button, update_button, delete_button})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    keep_least_height(*panel, 220);
    return panel;
}

QFrame* DataTab::_create_category_box() {
    const auto [box, layout] =
        create_entry_box(QStringLiteral("categoryEntryPanel"),
                         QStringLiteral("border: 1px solid #607D91; border-radius: 6px; "
                                        "background-color: #C5DAE8;"),
                         QStringLiteral("border: 1px solid palette(mid); border-radius: 6px; "
                                        "background-color: palette(alternate-base);"),
                         QMargins(8, 6, 8, 20), QStringLiteral("- Categorise Entry -"));
    QFormLayout* form = create_entry_form(18);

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
    // Entity is bold, the two lowest levels are italic, and Main Category keeps the plain font.
    for (QLabel* label : {subcategory2_label, subcategory3_label}) {
        QFont italic = label->font();
        italic.setItalic(true);
        label->setFont(italic);
    }
    form->addRow(main_category_label, main_category_combo);
    form->addRow(subcategory1_label, subcategory1_combo);
    form->addRow(subcategory2_label, subcategory2_combo);
    form->addRow(subcategory3_label, subcategory3_combo);
    // Centred, because the combos have fixed widths and the form does not fill the box.
    layout->addWidget(form->parentWidget(), 0, Qt::AlignHCenter);
    // Capped at the height it asks for once filled, so the grid layout cannot stretch it.
    box->setMaximumHeight(box->sizeHint().height());
    return box;
}

QFrame* DataTab::_create_details_box() {
    const auto [box, layout] =
        create_entry_box(QStringLiteral("detailsEntryPanel"),
                         QStringLiteral("border: 1px solid #526F83; border-radius: 6px; "
                                        "background-color: #B6CDDD;"),
                         QStringLiteral("border: 1px solid palette(dark); border-radius: 6px; "
                                        "background-color: palette(button);"),
                         QMargins(16, 6, 16, 14), QStringLiteral("- Key Entry -"));
    QFormLayout* form = create_entry_form(16);

    key_combo = new QComboBox;
    key_combo->setEditable(true);
    key_combo->setInsertPolicy(QComboBox::NoInsert);
    hold_whole_texts(*key_combo);
    key_combo->lineEdit()->setPlaceholderText(
        QStringLiteral("Select an existing key or enter a new one"));
    key_combo->setToolTip(QStringLiteral(
        "Existing keys for the selected Entity and Main Category, or enter a new key"));
    // The combo and a stretch both have factor 1, so the combo takes about half of the field's
    // width.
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
    break_lines_as_paragraphs(*value_edit);

    status_combo = new QComboBox;
    status_combo->setEditable(true);
    // An editable combo with a read-only line edit: the text can be centred but not typed over, so
    // the status comes from the list.
    status_combo->lineEdit()->setReadOnly(true);
    status_combo->lineEdit()->setAlignment(Qt::AlignCenter);
    status_combo->setInsertPolicy(QComboBox::NoInsert);
    // The first item is the default status that _clear_form returns to through index 0.
    status_combo->addItems(STATUS_OPTIONS);
    status_combo->setMinimumWidth(180);
    status_combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* status_field = new QWidget;
    auto* status_layout = new QHBoxLayout(status_field);
    status_layout->setContentsMargins(0, 0, 0, 0);
    status_layout->setSpacing(8);
    // A leading stretch pushes the label and the combo to the right end of the row.
    status_layout->addStretch();
    status_layout->addWidget(new QLabel(QStringLiteral("Status :")));
    status_layout->addWidget(status_combo);

    notes_edit = new QTextEdit;
    notes_edit->setPlaceholderText(QStringLiteral("Notes"));
    notes_edit->setMaximumHeight(70);
    break_lines_as_paragraphs(*notes_edit);

    form->addRow(QStringLiteral("Key :"), key_field);
    form->addRow(QStringLiteral("Value :"), value_edit);
    form->addRow(QStringLiteral("Notes :"), notes_edit);
    // A row without a label, so the status field spans the form's full width.
    form->addRow(status_field);
    layout->addWidget(form->parentWidget());
    layout->addStretch();
    return box;
}

// ---- View state ------------------------------------------------------------------------------

void DataTab::refresh_data(std::optional<std::int64_t> selected_record_id_to_select,
                           bool require_filter) {
    // Loading comes before any change to the view, so a failed load leaves the old rows in place.
    // A SecurityError empties the view without a box; any other failure shows the load error box.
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
            // A record to select overrides require_filter, so after a copy or an update the grid
            // shows at once.
            _hide_grid_until_filter = require_filter && !selected_record_id_to_select;
            // The grid is filled before the combos, so the filter pass at the end of the refill
            // sees the new rows.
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
    // Each refill here runs under its combo's updating flag, so no handler filters midway; the
    // grid is filtered once after all of them.
    refill_then_filter(
        [&] {
            // Each combo keeps its current text through the refill.
            _set_combo_items(*main_category_combo, entities, main_category_combo->currentText());
            _refresh_category_hierarchy();
            _set_filter_combo_items(*main_category_search, entities,
                                    main_category_search->currentText());
            _refresh_subcategory1_filter();
            _refresh_status_filter();
        },
        [this] { _apply_grid_filters(); });
    // Selecting the row fires itemSelectionChanged, which loads the record into the form.
    if (selected_record_id_to_select) _select_record(*selected_record_id_to_select);
}

// Returns the tab to its empty state: no records, no selection, filters and their options cleared,
// and an empty grid and form.
void DataTab::reset_view() {
    records = {};
    selected_record_id.reset();
    // true also empties the entity filter's options, which nothing later in this method refills.
    _clear_filters(true);
    // Unlike clear, setText also drops the field's undo history of what was typed.
    text_search->setText(QString());
    // Sorting is off while the rows are removed and on again over the empty grid, as in
    // _populate_table.
    data_table->setSortingEnabled(false);
    data_table->clearContents();
    data_table->setRowCount(0);
    data_table->setSortingEnabled(true);
    // The filters' cache of folded cell texts belongs to the rows just removed.
    _folded_cells.clear();
    _update_visible_row_count();
    // No guard: the handlers refill the lower lists, empty for empty parents.
    for (QComboBox* combo :
         {main_category_combo, subcategory1_combo, subcategory2_combo, subcategory3_combo}) {
        combo->clear();
        combo->setEditText(QString());
    }
    // A loaded record's own status was added to the list; it came from the store.
    status_combo->clear();
    status_combo->addItems(STATUS_OPTIONS);
    _clear_form();
}

// Empties the form for a fresh entry and sets the status back to the first option;
// _prepare_next_entry instead keeps the categories and the status.
void DataTab::_clear_form() {
    selected_record_id.reset();
    data_table->clearSelection();
    _set_category_path({}, {}, {}, {});
    key_combo->clear();
    key_combo->setEditText(QString());
    value_edit->clear();
    status_combo->setCurrentIndex(0);
    notes_edit->clear();
    // Forgotten together with the texts, so no loaded record's value or notes stay tied to the
    // emptied editors.
    _loaded_value.forget();
    _loaded_notes.forget();
}

// Used after a create: the categories, the key list and the status stay for the next entry in the
// same place, and focus goes to the key.
void DataTab::_prepare_next_entry() {
    selected_record_id.reset();
    data_table->clearSelection();
    key_combo->setEditText(QString());
    value_edit->clear();
    notes_edit->clear();
    _loaded_value.forget();
    _loaded_notes.forget();
    key_combo->setFocus();
}

// ---- Population ------------------------------------------------------------------------------

bool DataTab::_key_should_hide_value(const QString& key) {
    // The ASCII letters are tested by hand, in one pass: the pattern's
    // letters have no ASCII case forms but the upper ones, so a word found
    // so is one the pattern finds, at a fraction of its cost per grid row.
    // Only a key with other characters, which may be case forms too, is
    // left to the pattern when no word was found.
    const QStringView units(key);
    // Whether `word` (lower-case ASCII letters) stands at `at` in any letter
    // case: an ASCII letter and its upper case differ by the bit 0x20 alone.
    const auto stands_at = [&](qsizetype at, std::u16string_view word) {
        // Too few units are left for the whole word.
        if (units.size() - at < static_cast<qsizetype>(word.size())) return false;
        // For a lower-case ASCII letter, only its two case forms give it when OR-ed with 0x20: 'P'
        // (0x50) and 'p' (0x70) both give 'p', so no other unit matches a letter of the words.
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((units[at + static_cast<qsizetype>(i)].unicode() | 0x20) != word[i]) return false;
        return true;
    };
    bool ascii = true;
    // One pass over the units. Example: in "API Key" the 'K' at index 4 starts "Key", so the
    // method returns true before reaching the end.
    for (qsizetype at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at].unicode();
        // Any unit at or above 0x80 sends the key to the pattern if the scan finds no word.
        if (unit >= 0x80) ascii = false;
        switch (unit | 0x20) {
            case u'p':
                if (stands_at(at, u"password")) return true;
                break;
            case u'k':
                if (stands_at(at, u"key")) return true;
                break;
            case u'c':
                if (stands_at(at, u"code")) return true;
                break;
            default:
                break;
        }
    }
    return !ascii && SENSITIVE_KEY_PATTERN.match(key).hasMatch();
}

QString DataTab::_masked_value_for_grid(const VaspenRecord& record) {
    return _key_should_hide_value(record.key) ? MASKED_VALUE_DISPLAY : record.value;
}

const QString& DataTab::_cell_text(const VaspenRecord& record, int column) {
    // Looked up once, on the first call. `column` must be 1 to 10, because CELL_FIELDS starts at
    // column 1.
    static const int value_column = table_column(QStringLiteral("Value"));
    if (column == value_column && _key_should_hide_value(record.key)) return MASKED_VALUE_DISPLAY;
    // A reference into the record or to the shared mask text, so filtering copies no QString per
    // cell.
    return record.*CELL_FIELDS[static_cast<std::size_t>(column - 1)];
}

// Picks white or black text by contrast ratio: the relative luminance comes from linearised sRGB
// channels, and the two ratios are compared. Example: yellow #FFFF00 has luminance of about 0.93,
// giving about 1.07 with white and 19.6 with black, so its text is black.
QColor DataTab::_contrast_text_color(const QColor& background) {
    const auto linear_channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear_channel(background.red()) +
                             0.7152 * linear_channel(background.green()) +
                             0.0722 * linear_channel(background.blue());
    // White wins only when its ratio is strictly higher, so a tie gives black.
    const double with_white = 1.05 / (luminance + 0.05);
    const double with_black = (luminance + 0.05) / 0.05;
    return QColor(with_white > with_black ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000"));
}

void DataTab::_apply_status_colors(QTableWidgetItem& item, const QString& status) {
    // The status is trimmed and folded before the lookup; a status with no colour leaves the cell
    // plain.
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

// Rebuilds every row from `list` in its order, with sorting reset, so row i starts as record i and
// its RecordIdItem records that load index.
void DataTab::_populate_table(const std::vector<VaspenRecord>& list) {
    DataTableWidget& table = *data_table;
    QAbstractItemModel& model = *table.model();
    const int value_column = table_column(QStringLiteral("Value"));
    const int status_column = table_column(QStringLiteral("Status"));
    // "Entity" to "Sub Category 2": the category levels.
    const int last_category_column = table_column(QStringLiteral("Sub Category 2"));
    const QBrush masked_foreground{QColor(MASKED_VALUE_FOREGROUND)};
    const int row_count = static_cast<int>(list.size());
    // Painting is suspended for the fill and restored to its prior state afterwards, not forced
    // on.
    const bool updates_were_enabled = table.updatesEnabled();
    table.setUpdatesEnabled(false);
    // Sorting is off while the grid is cleared, so removing the rows does not sort them.
    table.setSortingEnabled(false);
    table.clearContents();
    table.setRowCount(0);
    _folded_cells.clear();
    // Switched on while the grid is empty: switching it on over filled rows
    // costs Qt a pass over every row even when no column is marked. With no
    // column marked, no placed item moves a row.
    table.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table.setSortingEnabled(true);
    // All rows are made in one call; the items below fill them in place.
    table.setRowCount(row_count);
    {
        // One notice for the whole fill instead of one per placed item.
        const QSignalBlocker quiet_model(model);
        // Cells that repeat across rows go to shared.item with their column, text and builder; all
        // other cells are built fresh.
        SharedCellItems shared;
        for (int row = 0; row < row_count; ++row) {
            const VaspenRecord& record = list[static_cast<std::size_t>(row)];
            const bool masked = _key_should_hide_value(record.key);
            // Column 0 ties the row to its record id and its load index, which the filters and
            // lookups read back.
            table.setItem(row, 0, new RecordIdItem(record.record_id, row));
            // Columns 1 to 10 follow CELL_FIELDS.
            for (int column = 1; column <= 10; ++column) {
                // As _cell_text, with the key tested once per row.
                const QString& text =
                    column == value_column && masked
                        ? MASKED_VALUE_DISPLAY
                        : record.*CELL_FIELDS[static_cast<std::size_t>(column - 1)];
                const auto build = [&] {
                    auto* item = new TextItem(text);
                    if (column == value_column && masked) {
                        item->setForeground(masked_foreground);
                        item->setTextAlignment(Qt::AlignCenter);
                    }
                    if (column == status_column) _apply_status_colors(*item, record.status);
                    return item;
                };
                // A masked value counts as repeating, because every masked cell shows the same
                // text in the same colour.
                const bool repeats = column <= last_category_column || column == status_column ||
                                     (column == value_column && masked);
                table.setItem(row, column, repeats ? shared.item(column, text, build) : build());
            }
        }
    }
    // The blocked model announced nothing during the fill, so one dataChanged over the whole grid
    // tells the view; an empty grid needs none.
    if (row_count > 0)
        emit model.dataChanged(model.index(0, 0),
                               model.index(row_count - 1, model.columnCount() - 1));
    table.setUpdatesEnabled(updates_were_enabled);
    // The flexible columns share what the others, fitted to the new texts, leave.
    fit_content_columns(table);
    table.resize_flexible_columns();
    // Emptying the grid drops its selection without a signal; the selected
    // record goes with it, so the highlighted row and the record that UPDATE
    // and DELETE act on always agree.
    selected_record_id.reset();
}

// ---- Filters ----------------------------------------------------------------------------------

void DataTab::_apply_grid_filters() {
    // The raw texts decide whether any filter is set; filter_text turns them into the forms the
    // tests use.
    const std::array<QString, 4> inputs{main_category_search->currentText(),
                                        subcategory1_search->currentText(),
                                        status_search->currentText(), text_search->text()};
    const bool any_filter = std::any_of(inputs.begin(), inputs.end(), counts_as_filter);
    const QString entity = filter_text(inputs[0]);
    const QString main_category = filter_text(inputs[1]);
    const QString status = filter_text(inputs[2]);
    const QString search = filter_text(inputs[3]);
    // The first filter that counts ends the hidden state until a refresh asks for it again;
    // clearing the filters afterwards shows every row.
    const bool hide_all = _hide_grid_until_filter && !any_filter;
    if (any_filter) _hide_grid_until_filter = false;

    const std::vector<VaspenRecord>& loaded = records.in_load_order();
    // Cells are read through _cell_text by load index, so a masked value is tested as the mask
    // text, never as the hidden value. Folded texts are cached in _folded_cells, which is cleared
    // whenever the rows change.
    TextFilters filters(
        _folded_cells, loaded.size(),
        [&](std::size_t i, int column) -> const QString& { return _cell_text(loaded[i], column); });
    filters.add_column_filter(table_column(QStringLiteral("Entity")), entity);
    filters.add_column_filter(table_column(QStringLiteral("Main Category")), main_category);
    filters.add_column_filter(table_column(QStringLiteral("Status")), status);
    filters.set_search(searched_columns(), search);
    // Rows are tested by their load index, not by their place in the sorted grid.
    show_rows_where(*data_table, data_table->rowCount(), [&](int row) {
        if (hide_all) return false;
        if (!any_filter) return true;
        return filters.passes(row_load_index(*data_table, row));
    });
    _update_visible_row_count();
}

// Export All follows the loaded records, so it stays enabled while the filters hide every row.
void DataTab::_update_visible_row_count() {
    const int shown = count_visible_rows(*data_table);
    visible_row_count_edit->setText(QString::number(shown));
    export_visible_button->setEnabled(shown > 0);
    export_all_button->setEnabled(!records.empty());
}

// A new entity narrows the main-category options, then the status options, before the grid is
// filtered.
void DataTab::_main_filter_changed(const QString&) {
    // Returns while _set_filter_combo_items refills a combo, so a refill does not cascade.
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

// With false (the button) the entity filter keeps its options and the lower filters are refilled
// for an empty entity. With true (reset_view) all three lose their options.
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
        // Blocked so that clearing the text does not filter the grid once more before the final
        // pass.
        const QSignalBlocker blocker(text_search);
        text_search->clear();
    }
    if (!clear_options) {
        _refresh_subcategory1_filter();
        _refresh_status_filter();
    }
    _apply_grid_filters();
}

void DataTab::_refresh_subcategory1_filter() {
    // The trimmed entity is passed to the service to narrow the main-category values.
    const QString entity = text::trim(main_category_search->currentText());
    const QStringList values =
        service.category_values(QStringLiteral("subcategory1"), {.main_category = entity});
    _set_filter_combo_items(*subcategory1_search, values,
                            _retain_matching_value(subcategory1_search->currentText(), values));
}

void DataTab::_refresh_status_filter() {
    // Untrimmed: the service trims them and leaves out a blank one.
    const QStringList values = service.category_values(
        QStringLiteral("status"), {.main_category = main_category_search->currentText(),
                                   .subcategory1 = subcategory1_search->currentText()});
    _set_filter_combo_items(*status_search, values,
                            _retain_matching_value(status_search->currentText(), values));
}

void DataTab::_set_filter_combo_items(QComboBox& combo, const QStringList& values,
                                      const QString& current_text) {
    // Held for the scope of the refill: clear, addItems and setEditText can each emit
    // currentTextChanged, and the filter handlers return while the flag is set.
    const ScopedFlag updating(_updating_filter_combos);
    combo.clear();
    combo.addItems(values);
    combo.setEditText(current_text);
}

// ---- Entry form -----------------------------------------------------------------------------

QString DataTab::_retain_matching_value(const QString& current_text, const QStringList& values) {
    return retain_matching_value(current_text, values);
}

// The user changed the entity: every level below it and the key list are refilled.
void DataTab::_main_category_changed(const QString&) {
    if (_updating_category_combos) return;
    _refresh_category_hierarchy();
}

// Main category changed: the two lower levels are refilled, and so are the keys, which depend only
// on the entity and the main category.
void DataTab::_subcategory1_changed(const QString&) {
    if (_updating_category_combos) return;
    _refresh_subcategory2_and_3();
    _refresh_key_values();
}

// Only Sub Category 2 depends on Sub Category; the keys do not.
void DataTab::_subcategory2_changed(const QString&) {
    if (_updating_category_combos) return;
    _refresh_subcategory3();
}

// Each level reads the trimmed texts above it, refills its combo under the updating flag, then
// calls the next level down.
void DataTab::_refresh_category_hierarchy() {
    const QString entity = text::trim(main_category_combo->currentText());
    const QStringList values =
        service.category_values(QStringLiteral("subcategory1"), {.main_category = entity});
    _set_combo_items(*subcategory1_combo, values,
                     _retain_matching_value(subcategory1_combo->currentText(), values));
    _refresh_subcategory2_and_3();
    _refresh_key_values();
}

void DataTab::_refresh_subcategory2_and_3() {
    const QString entity = text::trim(main_category_combo->currentText());
    const QString main_category = text::trim(subcategory1_combo->currentText());
    const QStringList values = service.category_values(
        QStringLiteral("subcategory2"), {.main_category = entity, .subcategory1 = main_category});
    _set_combo_items(*subcategory2_combo, values,
                     _retain_matching_value(subcategory2_combo->currentText(), values));
    _refresh_subcategory3();
}

void DataTab::_refresh_subcategory3() {
    const QString entity = text::trim(main_category_combo->currentText());
    const QString main_category = text::trim(subcategory1_combo->currentText());
    const QString sub_category = text::trim(subcategory2_combo->currentText());
    const QStringList values = service.category_values(
        QStringLiteral("subcategory3"),
        {.main_category = entity, .subcategory1 = main_category, .subcategory2 = sub_category});
    _set_combo_items(*subcategory3_combo, values,
                     _retain_matching_value(subcategory3_combo->currentText(), values));
}

void DataTab::_refresh_key_values() {
    // The key text stays exactly as typed: it is neither trimmed nor matched.
    const QString key = key_combo->currentText();
    // The entity and the main category are trimmed, as for the category levels.
    const QString entity = text::trim(main_category_combo->currentText());
    const QString main_category = text::trim(subcategory1_combo->currentText());
    _set_combo_items(*key_combo, service.key_values(entity, main_category), key);
}

void DataTab::_set_combo_items(QComboBox& combo, const QStringList& values,
                               const QString& current_text) {
    const ScopedFlag updating(_updating_category_combos);
    combo.clear();
    combo.addItems(values);
    combo.setEditText(current_text);
}

// Sets all four levels to a record's path in one pass, fetching each combo's options for the given
// texts rather than reading the combos above. The key list is refilled for that path but keeps its
// current text.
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

// Finds the selected row's record among those loaded and fills the form from it; a row whose id
// has no loaded record leaves the form and the selected id as they were.
void DataTab::_load_selected_record() {
    const QModelIndexList rows = data_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        selected_record_id.reset();
        return;
    }
    const std::optional<std::int64_t> id = row_record_id(*data_table, rows.first().row());
    if (!id) return;
    const VaspenRecord* found = records.find(*id);
    if (found == nullptr) return;
    const VaspenRecord record = *found;
    selected_record_id = id;
    _set_category_path(record.main_category, record.subcategory1, record.subcategory2,
                       record.subcategory3);
    key_combo->setEditText(record.key);
    value_edit->setPlainText(record.value);  // in full, also when the grid masks it
    notes_edit->setPlainText(record.notes);
    // Each holder keeps the stored text beside the editor's text just after loading; _form_values
    // passes the editor's current text to value() to get what is saved.
    _loaded_value.load(record.value, editor_text(*value_edit));
    _loaded_notes.load(record.notes, editor_text(*notes_edit));
    // A status that is not in the list is appended so the combo can show it; an empty or unmatched
    // index falls back to the first option.
    int status_index = status_combo->findText(record.status);
    if (status_index == -1 && !record.status.isEmpty()) {
        status_combo->addItem(record.status);
        status_index = status_combo->count() - 1;
    }
    status_combo->setCurrentIndex(std::max(status_index, 0));
}

void DataTab::_select_record(std::int64_t record_id) { select_record_row(*data_table, record_id); }

// The combo texts are read as they stand, untrimmed; value and notes come through their
// loaded-text holders.
EntryFields DataTab::_form_values() const {
    return {.main_category = main_category_combo->currentText(),
            .subcategory1 = subcategory1_combo->currentText(),
            .subcategory2 = subcategory2_combo->currentText(),
            .subcategory3 = subcategory3_combo->currentText(),
            .key = key_combo->currentText(),
            .value = _loaded_value.value(editor_text(*value_edit)),
            .notes = _loaded_notes.value(editor_text(*notes_edit)),
            .status = status_combo->currentText()};
}

// ---- Operations ------------------------------------------------------------------------------

bool DataTab::_run_operation(const QString& operation, const std::function<void()>& action) {
    // Reports whether the action finished: the four listed error kinds become an error box and
    // false, and any other exception passes to the caller's run_guarded.
    try {
        action();
        return true;
    } catch (const InvalidValueError& error) {
        _show_operation_error(operation, error);
    } catch (const SecurityError& error) {
        _show_operation_error(operation, error);
    } catch (const RuntimeError& error) {
        _show_operation_error(operation, error);
    } catch (const SqlCipherError& error) {
        _show_operation_error(operation, error);
    }
    return false;
}

void DataTab::_warn_nothing_selected(const QString& action) {
    _prompts.warning(this, QStringLiteral("Select an Entry"),
                     QStringLiteral("Select a row in the data grid before %1.").arg(action));
}

void DataTab::_warn_entry_not_found() {
    _prompts.warning(this, QStringLiteral("Entry Not Found"),
                     QStringLiteral("The selected entry no longer exists."));
}

// The duplicate question comes first. Nothing is returned when the user declines or the operation
// raised a listed error.
std::optional<std::int64_t> DataTab::_create_confirmed(const QString& operation,
                                                       const EntryFields& values) {
    std::optional<std::int64_t> new_id;
    const bool ran = _run_operation(operation, [&] {
        if (_confirm_duplicate_entry(values)) new_id = service.create_entry(values);
    });
    return ran ? new_id : std::nullopt;
}

// After a create the grid reloads, and the form keeps its categories and status for the next
// entry.
void DataTab::_create_entry() {
    if (!_create_confirmed(QStringLiteral("Create Entry"), _form_values())) return;
    refresh_data();
    _prepare_next_entry();
    emit status_message(QStringLiteral("Entry created successfully."));
}

void DataTab::_copy_entry() {
    if (!selected_record_id) {
        _warn_nothing_selected(QStringLiteral("copying"));
        return;
    }
    // The record comes from the last load; if it is no longer among the loaded records, the user
    // is told and the grid reloads.
    const VaspenRecord* record = records.find(*selected_record_id);
    if (record == nullptr) {
        _warn_entry_not_found();
        refresh_data();
        return;
    }
    // The record as last loaded, not the form: unsaved edits are not copied,
    // and a masked value is copied in full.
    const std::optional<std::int64_t> new_id =
        _create_confirmed(QStringLiteral("Copy Entry"), entry_fields(*record));
    if (!new_id) return;
    // The copy is selected after the reload, which loads it into the form.
    refresh_data(new_id);
    emit status_message(QStringLiteral("Entry copied and selected for editing."));
}

// True when no matching entry exists or the user answers Yes; the match uses the four category
// levels and the key.
bool DataTab::_confirm_duplicate_entry(const EntryFields& values) {
    if (!service.duplicate_entry_exists(values.main_category, values.subcategory1,
                                        values.subcategory2, values.subcategory3, values.key))
        return true;
    return _prompts.warning(this, QStringLiteral("Entry Already Exists"),
                            QStringLiteral("An entry already exists with the same Entity, Main "
                                           "Category, Sub Category, Sub Category 2, and Key.\n\n"
                                           "Are you sure you wish to add the entry?"),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) == QMessageBox::Yes;
}

void DataTab::_update_entry() {
    if (!selected_record_id) {
        _warn_nothing_selected(QStringLiteral("updating"));
        return;
    }
    // The id is fixed before the operation; the form's values go to the service as typed.
    const std::int64_t record_id = *selected_record_id;
    bool updated = false;
    const bool ran = _run_operation(QStringLiteral("Update Entry"), [&] {
        updated = service.update_entry(record_id, _form_values());
    });
    if (!ran) return;
    // false from the service means the record was not found: the user is warned and the grid
    // reloads without a selection.
    if (!updated) {
        _warn_entry_not_found();
        refresh_data();
        return;
    }
    // Reloading with the id selects the row again, which loads the saved values back into the
    // form.
    refresh_data(record_id);
    emit status_message(QStringLiteral("Entry updated successfully."));
}

void DataTab::_delete_entry() {
    if (!selected_record_id) {
        _warn_nothing_selected(QStringLiteral("deleting"));
        return;
    }
    const QMessageBox::StandardButton answer = _prompts.question(
        this, QStringLiteral("Delete Entry"),
        QStringLiteral("Delete the selected entry?\n\nThis action cannot be undone."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    const std::int64_t record_id = *selected_record_id;
    bool deleted = false;
    const bool ran = _run_operation(QStringLiteral("Delete Entry"),
                                    [&] { deleted = service.delete_entry(record_id); });
    if (!ran) return;
    // A missing record still reloads the grid and clears the form, but no success message is sent.
    if (!deleted) _warn_entry_not_found();
    refresh_data();
    _clear_form();
    if (deleted) emit status_message(QStringLiteral("Entry deleted successfully."));
}

void DataTab::_show_operation_error(const QString& operation, const std::exception& error) {
    show_operation_error<EntryValidationError>(_prompts, this, operation, error);
}

// ---- CSV --------------------------------------------------------------------------------------

void DataTab::_export_visible_data() {
    // The rows in view, as records, found among the loaded ones by visible_records.
    const std::vector<VaspenRecord> visible = visible_records(*data_table, records);
    if (visible.empty()) {
        _prompts.information(this, NO_EXPORT_TITLE,
                             QStringLiteral("There are no visible data rows to export."));
        return;
    }
    _export_records(visible, QStringLiteral("Export Visible Data"),
                    QStringLiteral("vaspen_visible_export"));
}

void DataTab::_export_all_data() {
    if (records.empty()) {
        _prompts.information(this, NO_EXPORT_TITLE,
                             QStringLiteral("There are no database records to export."));
        return;
    }
    _export_records(records.in_load_order(), QStringLiteral("Export All Data"),
                    QStringLiteral("vaspen_full_export"));
}

void DataTab::_export_records(const std::vector<VaspenRecord>& list, const QString& dialog_title,
                              const QString& filename_prefix) {
    // The count in the question is the list's size: the rows in view or every loaded record.
    const QMessageBox::StandardButton answer = _prompts.warning(
        this, dialog_title,
        QStringLiteral("Export %1 records to an unencrypted CSV file?\n\n"
                       "The exported data will be readable, including values that are masked "
                       "in the grid. Store the CSV file securely.")
            .arg(list.size()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    std::optional<std::filesystem::path> export_path;
    try {
        // The time stamp is the moment of the confirmation.
        export_path = choose_export_file(_prompts, this, dialog_title, filename_prefix, _clock());
        // A cancel in the save dialog or the replace question ends the export without a message.
        if (!export_path) return;
        _write_records_csv(*export_path, list);
    } catch (const FileSystemError& error) {
        _show_export_failure(error);
        return;
    } catch (const InvalidValueError& error) {  // a "~" that names no home folder
        _show_export_failure(error);
        return;
    }
    // Reached only after a successful write; the message names the final path, with the suffix
    // rules applied.
    emit status_message(exported_message(list.size(), *export_path));
}

void DataTab::_show_export_failure(const std::exception& error) {
    _prompts.critical(this, QStringLiteral("Data Export Failed"),
                      QStringLiteral("The CSV file could not be saved:\n\n") + error_text(error));
}

void DataTab::_write_records_csv(const std::filesystem::path& export_path,
                                 const std::vector<VaspenRecord>& list) {
    csv::write_vaspen_file(export_path, list);
}

std::vector<VaspenRecord> DataTab::_read_import_csv(const std::filesystem::path& import_path) {
    return csv::read_vaspen_file(import_path);
}

// IDs are kept only when the preview says the database is empty, and the box's text says which
// case applies.
std::optional<bool> DataTab::_confirm_import(const ImportPreview& preview) {
    const std::size_t duplicates = preview.duplicate_indexes.size();
    const QString ids =
        preview.preserve_ids
            ? QStringLiteral("Original record IDs will be preserved because the database is empty.")
            : QStringLiteral(
                  "New record IDs will be assigned because the database already contains records.");
    return confirm_import(
        _prompts, this,
        {.title = QStringLiteral("Import Data"),
         .text =
             QStringLiteral("Import %1 records from this CSV file?").arg(preview.records.size()),
         .informative_text = QStringLiteral("Existing database records: %1\nDuplicates detected: "
                                            "%2\n\n%3\n\nThe CSV file is unencrypted and should "
                                            "be stored securely.")
                                 .arg(preview.existing_count)
                                 .arg(duplicates)
                                 .arg(ids),
         .duplicate_count = duplicates});
}

void DataTab::_show_import_failure(const QString& lead, const std::exception& error) {
    _prompts.critical(this, QStringLiteral("Data Import Failed"),
                      lead + QStringLiteral("\n\n") + error_text(error));
}

// Every failure of an import is shown in its critical box, refusals of the
// file or of a row and a locked store included.
void DataTab::_import_data() {
    // Three stages, each with its own failure text: reading and previewing change nothing, the
    // user then confirms, and import_entries then adds the rows.
    const QString chosen = ask_import_file(_prompts, this, QStringLiteral("Import Data"));
    if (chosen.isEmpty()) return;
    std::filesystem::path import_path;
    std::optional<ImportPreview> preview;
    try {
        // A leading "~" is expanded before reading; a failure there counts as a refused file.
        import_path = platform::expand_user(platform::to_path(chosen));
        preview = service.preview_import(_read_import_csv(import_path));
    } catch (const std::exception& error) {
        _show_import_failure(
            QStringLiteral("The CSV file was not imported. No database changes were made."), error);
        return;
    }
    // A file with no data rows stops here, before any question is asked.
    if (preview->records.empty()) {
        _prompts.information(this, QStringLiteral("No Data to Import"),
                             QStringLiteral("The CSV file contains headings but no data rows."));
        return;
    }
    const std::optional<bool> skip_duplicates = _confirm_import(*preview);
    // Nothing means cancelled; true skips the duplicate rows and false imports every row.
    if (!skip_duplicates) return;
    std::int64_t inserted = 0;
    try {
        inserted = service.import_entries(*preview, {.skip_duplicates = *skip_duplicates});
    } catch (const std::exception& error) {
        _show_import_failure(
            QStringLiteral("The import was rolled back and no records were added."), error);
        return;
    }
    // Skipped is the number of previewed rows less the number inserted: 10 rows with 3 duplicates
    // skipped give 7 inserted and 3 skipped; when every row is imported it is 0.
    const std::int64_t skipped = static_cast<std::int64_t>(preview->records.size()) - inserted;
    // The grid reloads and the form clears before the messages, so the final box opens over the
    // reloaded grid.
    refresh_data();
    _clear_form();
    text::NamedText message =
        QStringLiteral("Imported %1 records from ").arg(QString::number(inserted)) +
        native_path_text(import_path) + QStringLiteral(".");
    if (skipped > 0) message += QStringLiteral(" Skipped %1 duplicates.").arg(skipped);
    emit status_message(message);
    _prompts.information(
        this, QStringLiteral("Data Import Complete"),
        QStringLiteral("Imported records: %1\nSkipped duplicates: %2").arg(inserted).arg(skipped));
}

}  // namespace vaspen::ui
