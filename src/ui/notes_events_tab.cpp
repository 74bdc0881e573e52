/*
 * Shows notes and events from a NotesEventsService in a sortable, filterable grid, with a form
 * below it for editing one record. refresh_data loads the records into `records` and fills the
 * grid in the order of the header's sort indicator. It then refills the category lists and runs
 * one filter pass. Each row's first cell keeps the record id and its load position, through which
 * filters, selection and export reach the record. Selecting a row copies its record into the form,
 * the NEW, COPY, UPDATE and DELETE buttons send the form's values to the service and reload, and
 * the flags _updating_filters and _updating_combos keep list refills from starting filter passes
 * or category lookups.
 */
#include "ui/notes_events_tab.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "common/iso8601.h"
#include "common/text.h"
#include "platform/platform.h"
#include "ui/csv_dialogs.h"
#include "ui/least_size.h"
#include "ui/operation_errors.h"
#include "ui/prompts.h"
#include "ui/record_tab_look.h"
#include "ui/record_table.h"
#include "ui/row_visibility.h"
#include "ui/scoped_flag.h"

namespace vaspen::ui {
namespace {

// Titles of the message boxes, one per action; each handler is connected with the title of its
// action, so a failure is reported under the name of what was tried.
const QString LOAD_ERROR_TITLE = QStringLiteral("Notes and Events Load Error");
const QString CREATE_TITLE = QStringLiteral("Create Note or Event");
const QString COPY_TITLE = QStringLiteral("Copy Note or Event");
const QString UPDATE_TITLE = QStringLiteral("Update Note or Event");
const QString DELETE_TITLE = QStringLiteral("Delete Note or Event");
const QString EXPORT_TITLE = QStringLiteral("Export Notes and Events");
const QString IMPORT_TITLE = QStringLiteral("Import Notes and Events");
// Titles of the boxes that report failures of the form's and the filters'
// own handlers (a category list that cannot be read).
const QString ENTRY_TITLE = QStringLiteral("Notes and Events Entry");
const QString FILTER_TITLE = QStringLiteral("Filter Notes and Events");
// The selection handler copies the chosen row into the form; its failures are reported under this
// title.
const QString SELECTION_TITLE = QStringLiteral("Load Note or Event");

// A ticked deadline is stored as text in this pattern: four-digit year, month and day, joined by
// hyphens. This differs from the editor's display form of day/month/year.
const QString DEADLINE_PATTERN = QStringLiteral("yyyy-MM-dd");

// CellColors pairs a background (first) with a foreground (second), each read by QColor from its
// text.
void set_colors(QTableWidgetItem& item, const CellColors& colors) {
    item.setBackground(QColor(colors.first));
    item.setForeground(QColor(colors.second));
}

// Turns the status views into owned strings, for the form's status combo and the status filter's
// option list.
QStringList status_texts() {
    QStringList statuses;
    for (const QStringView status : NOTES_EVENTS_STATUSES) statuses << status.toString();
    return statuses;
}

// The colours of a deadline cell, or nullptr when it keeps the table's own.
const CellColors* deadline_colors(std::optional<QDate> deadline, const QString& status,
                                  const QDate& today) {
    // Only a "Not Complete" record with a readable deadline can be coloured. A past deadline on a
    // "Complete" record, a missing date, or any future date all keep the table's colours.
    if (!deadline || status != QStringLiteral("Not Complete")) return nullptr;
    if (*deadline < today) return &DEADLINE_OVERDUE_COLORS;
    if (*deadline == today) return &DEADLINE_DUE_TODAY_COLORS;
    return nullptr;
}

// The columns that the search reads: "Date / Time" to "Status".
const std::vector<int>& searched_columns() {
    // Column 0, the record id, is left out, so a typed id matches only where it appears in another
    // cell's text.
    static const std::vector<int> columns{1, 2, 3, 4, 5, 6};
    return columns;
}

// The load positions of `list` in the order in which the grid's own sort by
// `column` in `order` puts them; load order for column -1.
std::vector<std::size_t> sorted_positions(const std::vector<NoteEventRecord>& list, int column,
                                          Qt::SortOrder order) {
    // The id column is ranked by number rather than by text: the ids are gathered in load order
    // and grid_sort_order gives back their positions.
    if (column == 0) {
        std::vector<std::int64_t> ids;
        ids.reserve(list.size());
        for (const NoteEventRecord& record : list) ids.push_back(record.record_id);
        return grid_sort_order(ids, order);
    }
    // Text columns are ranked by their cells' texts from _cell_text. Anything outside 0 to the
    // heading count, including -1 when no sort indicator is set, falls through to load order.
    if (column > 0 && column < static_cast<int>(NOTES_EVENTS_HEADERS.size()))
        return grid_sort_order(grid_text_ranks(list.size(),
                                               [&](std::size_t i) -> const QString& {
                                                   return NotesEventsTab::_cell_text(list[i],
                                                                                     column);
                                               }),
                               order);
    // Identity order: row i takes the record at load position i.
    std::vector<std::size_t> positions(list.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    return positions;
}

// A status counts as incomplete when it appears in INCOMPLETE_NOTES_EVENTS_STATUSES; only the
// overdue choice asks this.
bool is_incomplete(const QString& status) {
    return std::find(INCOMPLETE_NOTES_EVENTS_STATUSES.begin(),
                     INCOMPLETE_NOTES_EVENTS_STATUSES.end(),
                     status) != INCOMPLETE_NOTES_EVENTS_STATUSES.end();
}

// Whether a row passes the deadline choice. `has_deadline_text` tells an
// empty Deadline cell from one whose text no accepted form reads.
bool passes_deadline_filter(const QString& choice, bool has_deadline_text,
                            const std::optional<QDate>& date, const QString& status,
                            const QDate& today) {
    // Overdue needs a readable past date and an incomplete status. Due today and later test the
    // date alone, whatever the status.
    if (choice == DEADLINE_FILTERS[1]) return date && *date < today && is_incomplete(status);
    if (choice == DEADLINE_FILTERS[2]) return date && *date == today;
    if (choice == DEADLINE_FILTERS[3]) return date && *date > today;
    // The "no deadline" choice passes only an empty Deadline text. A text that cannot be read (for
    // example "soon") fails here, and fails the three date choices too because its date is
    // nullopt, so only the first choice shows it. Any choice that matches none of these passes
    // every row.
    if (choice == DEADLINE_FILTERS[4]) return !has_deadline_text;
    return true;
}

}  // namespace

// Gives the position of `heading` in NOTES_EVENTS_HEADERS, which is also its grid column, or -1
// when the heading is absent.
int notes_events_column(QStringView heading) {
    const auto found = std::find(NOTES_EVENTS_HEADERS.begin(), NOTES_EVENTS_HEADERS.end(), heading);
    return found == NOTES_EVENTS_HEADERS.end()
               ? -1
               : static_cast<int>(found - NOTES_EVENTS_HEADERS.begin());
}

// Whitespace-only and empty texts give no date, as does a text that parse_iso_date does not read.
// Callers tell these cases apart by looking at the raw text.
std::optional<QDate> deadline_date(const QString& deadline) {
    const QString trimmed = text::trim(deadline);
    if (trimmed.isEmpty()) return std::nullopt;
    return parse_iso_date(trimmed);
}

// ---- Construction -----------------------------------------------------------------------

NotesEventsTab::NotesEventsTab(NotesEventsService& service, Prompts& prompts, Clock clock,
                               QWidget* parent)
    : QWidget(parent), service(service), _prompts(prompts), _clock(std::move(clock)) {
    // Both panels must exist before lay_out_record_tab places them. _prepare_new_entry comes last
    // because it clears the table's selection and resets the form's editors.
    list_panel = _create_list_panel();
    entry_panel = _create_entry_panel();
    lay_out_record_tab(*this, list_panel, entry_panel);
    _prepare_new_entry();
}

// The signal's own arguments are dropped, and the action runs inside run_guarded with the prompts
// and `title`. An exception from a handler is therefore reported under that title and does not
// escape into the event loop.
template <typename Sender, typename Signal, typename Action>
void NotesEventsTab::_connect_guarded(Sender* sender, Signal signal, const QString& title,
                                      Action action) {
    // `title` and `action` are captured by copy because the connection outlives this call; the
    // inner reference capture lives only for the run_guarded call.
    connect(sender, signal, this,
            [this, title, action] { run_guarded(_prompts, this, title, [&] { action(); }); });
}

// ---- List panel -------------------------------------------------------------------------

QFrame* NotesEventsTab::_create_list_panel() {
    // The list panel holds, top to bottom, the filter panel, the grid, and a row with the visible
    // count and the three CSV buttons.
    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(_create_search_panel());
    _create_table();
    layout->addWidget(table);

    auto* status_row = new QHBoxLayout;
    status_row->addWidget(new QLabel(QStringLiteral("Rows in view :")));
    // Read-only; _update_visible_count rewrites it after every filter pass.
    visible_count_edit = new QLineEdit(QStringLiteral("0"));
    visible_count_edit->setReadOnly(true);
    visible_count_edit->setAlignment(Qt::AlignCenter);
    visible_count_edit->setFixedWidth(70);
    status_row->addWidget(visible_count_edit);
    status_row->addStretch();
    import_button = new QPushButton(QStringLiteral("IMPORT DATA"));
    export_visible_button = new QPushButton(QStringLiteral("EXPORT VISIBLE"));
    export_all_button = new QPushButton(QStringLiteral("EXPORT ALL DATA"));
    for (QPushButton* button : {import_button, export_visible_button, export_all_button})
        status_row->addWidget(button);
    // All three CSV buttons go through the guard; both exports report under EXPORT_TITLE.
    _connect_guarded(import_button, &QPushButton::clicked, IMPORT_TITLE,
                     [this] { _import_data(); });
    _connect_guarded(export_visible_button, &QPushButton::clicked, EXPORT_TITLE,
                     [this] { _export_visible_data(); });
    _connect_guarded(export_all_button, &QPushButton::clicked, EXPORT_TITLE,
                     [this] { _export_all_data(); });
    layout->addLayout(status_row);
    return panel;
}

QFrame* NotesEventsTab::_create_search_panel() {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("notesEventsSearchPanel"));
    // lay_out_filter_panel supplies the grid layout that the filter fields are placed in.
    QGridLayout* grid = lay_out_filter_panel(*frame);

    const auto label = [](const QString& text) {
        auto* made = new QLabel(text);
        made->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return made;
    };
    // The three category and status filters accept typed text as well as a chosen option.
    const auto editable_combo = [] {
        auto* combo = new QComboBox;
        combo->setEditable(true);
        // No inline completion: the filter is the typed text, tested as a
        // substring, and a completed "ban" would read "Bank" and miss "Urban".
        combo->setCompleter(nullptr);
        return combo;
    };
    grid->addWidget(label(QStringLiteral("Main Category :")), 0, 0);
    main_filter = editable_combo();
    grid->addWidget(main_filter, 0, 1);
    // A main-category change refills the sub-category options for that category before filtering,
    // through _main_filter_changed. The other filters go straight to _apply_filters.
    _connect_guarded(main_filter, &QComboBox::currentTextChanged, FILTER_TITLE,
                     [this] { _main_filter_changed(); });
    grid->addWidget(label(QStringLiteral("Sub Category :")), 0, 2);
    sub_filter = editable_combo();
    grid->addWidget(sub_filter, 0, 3);
    _connect_guarded(sub_filter, &QComboBox::currentTextChanged, FILTER_TITLE,
                     [this] { _apply_filters(); });
    grid->addWidget(label(QStringLiteral("Status :")), 0, 4);
    status_filter = editable_combo();
    grid->addWidget(status_filter, 0, 5);
    _connect_guarded(status_filter, &QComboBox::currentTextChanged, FILTER_TITLE,
                     [this] { _apply_filters(); });

    grid->addWidget(label(QStringLiteral("Deadline :")), 1, 0);
    // Not editable, so its text is always one of DEADLINE_FILTERS, which passes_deadline_filter
    // compares against. Index 0 means no deadline filter.
    deadline_filter = new QComboBox;
    deadline_filter->addItems(DEADLINE_FILTERS);
    grid->addWidget(deadline_filter, 1, 1);
    _connect_guarded(deadline_filter, &QComboBox::currentTextChanged, FILTER_TITLE,
                     [this] { _apply_filters(); });
    grid->addWidget(label(QStringLiteral("Search :")), 1, 2);
    text_filter = new QLineEdit;
    text_filter->setPlaceholderText(
        QStringLiteral("Search categories, event or note text, dates, and status"));
    // The search field spans two grid columns, leaving column 5 for the clear button.
    grid->addWidget(text_filter, 1, 3, 1, 2);
    _connect_guarded(text_filter, &QLineEdit::textChanged, FILTER_TITLE,
                     [this] { _apply_filters(); });
    clear_filters_button = new QPushButton(QStringLiteral("CLEAR FILTERS"));
    grid->addWidget(clear_filters_button, 1, 5);
    _connect_guarded(clear_filters_button, &QPushButton::clicked, FILTER_TITLE,
                     [this] { _clear_filters(); });
    return frame;
}

void NotesEventsTab::_create_table() {
    // No rows at first, and one column per heading.
    table = new RecordTable(0, static_cast<int>(NOTES_EVENTS_HEADERS.size()));
    QStringList headings;
    for (const QStringView heading : NOTES_EVENTS_HEADERS) headings << heading.toString();
    table->setHorizontalHeaderLabels(headings);
    // One whole row at a time can be selected; each change of selection loads that row into the
    // form.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting on, _populate_table must place rows already in the indicator's order, which it
    // does with PresortedFill.
    table->setSortingEnabled(true);
    _connect_guarded(table, &QTableWidget::itemSelectionChanged, SELECTION_TITLE,
                     [this] { _load_selected_record(); });
    table->verticalHeader()->hide();
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The columns that Qt measures itself when every column is fitted to its
    // contents (the stretched and the fixed one) from 100 rows near the view
    // rather than 1000: every reload fits them.
    header->setResizeContentsPrecision(100);
    // Event / Note takes the spare width. Status keeps the width set by _set_status_column_width,
    // which must be applied again after each fit to contents.
    header->setSectionResizeMode(notes_events_column(u"Event / Note"), QHeaderView::Stretch);
    header->setSectionResizeMode(notes_events_column(u"Status"), QHeaderView::Fixed);
    _set_status_column_width();
}

// ---- Entry panel ------------------------------------------------------------------------

QLabel* NotesEventsTab::_create_form_label(const QString& text, bool align_top) {
    auto* label = new QLabel(text);
    // align_top serves the multi-line Event / Note label, which sits beside a tall editor.
    label->setAlignment(Qt::AlignRight | (align_top ? Qt::AlignTop : Qt::AlignVCenter));
    return label;
}

QFrame* NotesEventsTab::_create_entry_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("notesEventsEntryPanel"));
    style_entry_panel(*panel);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Even columns hold labels and get stretch 0; odd columns hold fields and get 1 (column 0
    // gives 0, column 1 gives 1). Labels keep their width and the fields share the spare space.
    for (int column = 0; column < 6; ++column) grid->setColumnStretch(column, column % 2);

    QLabel* heading = create_section_heading(QStringLiteral("- Notes and Events Entry -"));
    grid->addWidget(heading, 0, 0, 1, 6);
    // A fixed 12-pixel gap below the heading.
    grid->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0, 1, 6);
    fields_panel = _create_fields_panel();
    grid->addWidget(fields_panel, 2, 0, 1, 6);
    // The empty row 3 takes the spare height, pushing the buttons to the panel's bottom.
    grid->setRowStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    new_button = new QPushButton(QStringLiteral("NEW"));
    copy_button = new QPushButton(QStringLiteral("COPY"));
    update_button = new QPushButton(QStringLiteral("UPDATE"));
    delete_button = new QPushButton(QStringLiteral("DELETE"));
    // Each button is guarded under its own action's title.
    _connect_guarded(new_button, &QPushButton::clicked, CREATE_TITLE, [this] { _create_entry(); });
    _connect_guarded(copy_button, &QPushButton::clicked, COPY_TITLE, [this] { _copy_entry(); });
    _connect_guarded(update_button, &QPushButton::clicked, UPDATE_TITLE,
                     [this] { _update_entry(); });
    _connect_guarded(delete_button, &QPushButton::clicked, DELETE_TITLE,
                     [this] { _delete_entry(); });
    style_action_button(*new_button, NEW_BUTTON_COLORS);
    style_action_button(*copy_button, COPY_BUTTON_COLORS);
    style_action_button(*update_button, UPDATE_BUTTON_COLORS);
    style_action_button(*delete_button, DELETE_BUTTON_COLORS);
    // The stretch in front right-aligns the four buttons.
    buttons->addStretch();
    for (QPushButton* button : {new_button, copy_button, update_button, delete_button})
        buttons->addWidget(button);
    grid->addLayout(buttons, 4, 0, 1, 6);
    // As high as the layout needs, also after a font or a text changes it.
    keep_least_height(*panel, 0);
    return panel;
}

QFrame* NotesEventsTab::_create_fields_panel() {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("notesEventsFieldsPanel"));
    set_frame_rule(*frame, PANEL_FRAME_DECLARATIONS);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The same label and field stretch rule as the entry panel, so the two grids line up.
    for (int column = 0; column < 6; ++column) grid->setColumnStretch(column, column % 2);

    grid->addWidget(_create_form_label(QStringLiteral("Main Category :")), 0, 0);
    main_category_combo = new QComboBox;
    main_category_combo->setEditable(true);
    hold_whole_texts(*main_category_combo);
    // Typing or choosing a main category refreshes the sub-category list for it, except while
    // _updating_combos is set during a refill.
    _connect_guarded(main_category_combo, &QComboBox::currentTextChanged, ENTRY_TITLE,
                     [this] { _main_category_changed(); });
    grid->addWidget(main_category_combo, 0, 1);
    grid->addWidget(_create_form_label(QStringLiteral("Sub Category :")), 0, 2);
    subcategory_combo = new QComboBox;
    subcategory_combo->setEditable(true);
    hold_whole_texts(*subcategory_combo);
    grid->addWidget(subcategory_combo, 0, 3);

    // Columns 4 and 5 hold the deadline checkbox and date editor, pushed right by a leading
    // stretch.
    auto* deadline_cell = new QWidget;
    auto* deadline_layout = new QHBoxLayout(deadline_cell);
    deadline_layout->setContentsMargins(0, 0, 0, 0);
    deadline_layout->setSpacing(8);
    deadline_layout->addStretch();
    deadline_checkbox = new QCheckBox(QStringLiteral("Use deadline"));
    // A toggle enables or disables the editor and calls _loaded_deadline.changed(), as a date
    // change does, so both kinds of deadline edit reach the same LoadedText.
    _connect_guarded(deadline_checkbox, &QCheckBox::toggled, ENTRY_TITLE, [this] {
        _deadline_enabled_changed(deadline_checkbox->isChecked());
        _loaded_deadline.changed();
    });
    deadline_layout->addWidget(deadline_checkbox);
    // The editor starts on today and stays disabled until the box is ticked.
    deadline_edit = new QDateEdit(_today());
    deadline_edit->setCalendarPopup(true);
    deadline_edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The editor's range starts in 1752 by default; an imported deadline of an
    // older year must come back as itself, not as the range's first day. The
    // year 100 is as early as the editor goes.
    deadline_edit->setMinimumDate(QDate(100, 1, 1));
    deadline_edit->setEnabled(false);
    // Not guarded, because it only tells _loaded_deadline that the date was edited.
    connect(deadline_edit, &QDateEdit::dateChanged, this, [this] { _loaded_deadline.changed(); });
    deadline_layout->addWidget(deadline_edit);
    grid->addWidget(deadline_cell, 0, 4, 1, 2);

    grid->addWidget(_create_form_label(QStringLiteral("Event / Note :"), true), 1, 0);
    // Between 100 and 210 pixels high, and as wide as the five columns it spans.
    event_note_edit = new QTextEdit;
    event_note_edit->setMinimumHeight(100);
    event_note_edit->setMaximumHeight(210);
    event_note_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    break_lines_as_paragraphs(*event_note_edit);
    grid->addWidget(event_note_edit, 1, 1, 1, 5);

    auto* status_row = new QHBoxLayout;
    status_row->setSpacing(8);
    status_row->addStretch();
    status_row->addWidget(_create_form_label(QStringLiteral("Status :")));
    // Not editable; index 0 is the status that _prepare_new_entry gives a new entry.
    status_combo = new QComboBox;
    status_combo->addItems(status_texts());
    status_combo->setMinimumWidth(180);
    status_row->addWidget(status_combo);
    grid->addLayout(status_row, 2, 0, 1, 6);
    return frame;
}

// ---- View state -------------------------------------------------------------------------

void NotesEventsTab::refresh_data(std::optional<std::int64_t> selected_record_id_to_select,
                                  bool require_filter) {
    // Shared by both catch blocks, so a failed load and a failed refresh after it read alike.
    const auto show_load_error = [this](const std::exception& error) {
        _prompts.critical(
            this, LOAD_ERROR_TITLE,
            QStringLiteral("Unable to load notes and events:\n\n") + error_text(error));
    };
    run_guarded(_prompts, this, LOAD_ERROR_TITLE, [&] {
        std::vector<NoteEventRecord> loaded;
        // A failed load returns before `records` or the grid is touched, so the previous view
        // stays as it was.
        try {
            loaded = service.list_entries();
        } catch (const std::exception& error) {
            show_load_error(error);
            return;
        }
        // Past the load the tab has changed; a list behind it that cannot be
        // read is reported in the same box.
        try {
            // Replacing `records` also rebuilds its id index for the new load.
            records = LoadedRecords<NoteEventRecord>(std::move(loaded));
            // When the caller requires a filter, the grid shows no rows until some filter is
            // active, unless a record is to be selected, which must stay visible. For example,
            // refresh_data(std::nullopt, true) hides every row, while asking for record 42 with
            // true hides none.
            _hide_grid_until_filter = require_filter && !selected_record_id_to_select;
            _populate_table(records.in_load_order());
            // refill_then_filter is given the list refill first and the filter pass second.
            refill_then_filter(
                [this] {
                    // One list serves the form and the filter.
                    const QStringList main_categories =
                        service.category_values(QStringLiteral("main_category"));
                    _refresh_entry_categories(main_categories);
                    _refresh_filter_options(main_categories);
                },
                [this] { _apply_filters(); });
            // The row is selected after the filter pass, once the grid has been filled and
            // filtered.
            if (selected_record_id_to_select) _select_record(*selected_record_id_to_select);
        } catch (const std::exception& error) {
            show_load_error(error);
        }
    });
}

void NotesEventsTab::reset_view() {
    // Drops everything from the store: records, selection, rows, the per-load caches, the filter
    // texts and their option lists, and the form.
    records = {};
    selected_record_id.reset();
    table->clearContents();
    table->setRowCount(0);
    _folded_cells.clear();
    _deadline_dates.clear();
    // With `true` the filter combos lose their option lists too, and the filter pass that follows
    // runs over an empty grid.
    _clear_filters(true);
    _prepare_new_entry();
    // The category texts and lists of the form came from the store too.
    {
        // Under _updating_combos, clearing the main category does not start
        // _main_category_changed, so the service is not asked for sub-categories here.
        const ScopedFlag updating(_updating_combos, false);
        for (QComboBox* combo : {main_category_combo, subcategory_combo}) {
            combo->clear();
            combo->setEditText(QString());
        }
    }
    // With no rows and no records, the count reads 0 and both export buttons are disabled.
    _update_visible_count();
}

// ---- List -------------------------------------------------------------------------------

const QString& NotesEventsTab::_cell_text(const NoteEventRecord& record, int column) {
    // A static empty string, so that an unknown column can still return a reference. The other
    // cases return references into `record`, valid as long as the record lives.
    static const QString none;
    // Column numbers follow NOTES_EVENTS_HEADERS with the id at 0. searched_columns and
    // sorted_positions rely on this numbering.
    switch (column) {
        case 1:
            return record.entry_datetime;
        case 2:
            return record.main_category;
        case 3:
            return record.subcategory;
        case 4:
            return record.event_note;
        case 5:
            return record.deadline;
        case 6:
            return record.status;
        default:
            return none;
    }
}

std::array<QString, 7> NotesEventsTab::_record_csv_row(const NoteEventRecord& record) {
    return csv::note_event_row(record);
}

void NotesEventsTab::_apply_deadline_colors(QTableWidgetItem& item, std::optional<QDate> deadline,
                                            const QString& status, const QDate& today) {
    // Without colours the item keeps the table's own.
    if (const CellColors* colors = deadline_colors(deadline, status, today))
        set_colors(item, *colors);
}

void NotesEventsTab::_apply_status_colors(QTableWidgetItem& item, const QString& status) {
    // Looked up by exact status text; a status missing from STATUS_CELL_COLORS keeps the default
    // colours.
    const auto found = STATUS_CELL_COLORS.constFind(status);
    if (found != STATUS_CELL_COLORS.constEnd()) set_colors(item, *found);
}

void NotesEventsTab::_populate_table(const std::vector<NoteEventRecord>& list) {
    QTableWidget& view = *table;
    // Painting is off during the fill and then restored to whatever it was before, rather than
    // forced on.
    const bool updates_were_enabled = view.updatesEnabled();
    view.setUpdatesEnabled(false);
    _folded_cells.clear();
    // One slot per record, indexed by load position; _place_rows fills each one as it places that
    // record.
    _deadline_dates.assign(list.size(), std::nullopt);
    {
        // The rows go in already in the order of the header's sort indicator
        // (the user's last choice, else the toolkit's default), where the
        // grid's own sort would put them.
        const PresortedFill fill(view, static_cast<int>(list.size()));
        _place_rows(list, sorted_positions(list, fill.sort_column(), fill.sort_order()));
    }
    view.setUpdatesEnabled(updates_were_enabled);
    // The fit to contents sets every column, Status included, so the Status width is applied again
    // after it.
    view.resizeColumnsToContents();
    _set_status_column_width();
}

void NotesEventsTab::_place_rows(const std::vector<NoteEventRecord>& list,
                                 const std::vector<std::size_t>& positions) {
    QAbstractItemModel& model = *table->model();
    const int row_count = static_cast<int>(positions.size());
    // One "today" for the whole fill, so every deadline colour compares against the same day.
    const QDate today = _today();
    {
        // One notice for the whole fill instead of one per placed item.
        const QSignalBlocker quiet_model(model);
        SharedCellItems shared;
        // Row i shows the record at positions[i]. With positions {2, 0, 1}, row 0 shows the third
        // loaded record, and its parsed deadline goes to _deadline_dates[2].
        for (int row = 0; row < row_count; ++row) {
            const std::size_t position = positions[static_cast<std::size_t>(row)];
            const NoteEventRecord& record = list[position];
            _deadline_dates[position] = deadline_date(record.deadline);
            // The first cell keeps the id and the load position; row_record_id and row_load_index
            // read them back for selection, filtering and export.
            table->setItem(row, 0,
                           new RecordIdItem(record.record_id, static_cast<qsizetype>(position)));
            for (int column = 1; column < static_cast<int>(NOTES_EVENTS_HEADERS.size()); ++column)
                table->setItem(
                    row, column,
                    _list_item(shared, record, column, _deadline_dates[position], today));
        }
    }
    // Sent while no section is marked (see PresortedFill): the grid takes a
    // notice of changed data in its sort column as a cue to sort those rows again.
    if (row_count > 0)
        emit model.dataChanged(model.index(0, 0),
                               model.index(row_count - 1, model.columnCount() - 1));
}

QTableWidgetItem* NotesEventsTab::_list_item(SharedCellItems& shared, const NoteEventRecord& record,
                                             int column, std::optional<QDate> deadline,
                                             const QDate& today) {
    // These column numbers are looked up once, on the first call, and kept.
    static const int main_column = notes_events_column(u"Main Category");
    static const int sub_column = notes_events_column(u"Sub Category");
    static const int deadline_column = notes_events_column(u"Deadline");
    static const int status_column = notes_events_column(u"Status");
    const QString& text = _cell_text(record, column);
    if (column == deadline_column) {
        // Deadline cells alike in text and colours share their item.
        const CellColors* colors = deadline_colors(deadline, record.status, today);
        // The key is the deadline column when the cell is uncoloured, -1 when overdue, and -2 when
        // due today. Two past deadlines with the same text, one "Complete" and one "Not Complete",
        // get keys 5 and -1, and so separate items.
        const int place = colors == nullptr ? column : colors == &DEADLINE_OVERDUE_COLORS ? -1 : -2;
        // The lambda builds the item that the key and text stand for, coloured as this record's
        // deadline requires.
        return shared.item(place, text, [&] {
            auto* built = new TextItem(text);
            _apply_deadline_colors(*built, deadline, record.status, today);
            return built;
        });
    }
    if (column == status_column) {
        // A status item's colour follows its text alone, so the column and text are enough as a
        // key.
        return shared.item(column, text, [&] {
            auto* built = new TextItem(text);
            built->setTextAlignment(Qt::AlignCenter);
            _apply_status_colors(*built, text);
            return built;
        });
    }
    // The categories repeat; the times and the notes hardly do.
    if (column == main_column || column == sub_column)
        return shared.item(column, text, [&] { return new TextItem(text); });
    // Date/time and note cells get an item of their own each.
    return new TextItem(text);
}

void NotesEventsTab::_set_status_column_width() {
    // Measured in the table's font, so the width follows font changes whenever this runs.
    const QFontMetrics metrics = table->fontMetrics();
    int widest = 0;
    for (const QStringView status : NOTES_EVENTS_STATUSES)
        widest = std::max(widest, metrics.horizontalAdvance(status.toString()));
    // The widest status text plus 32 pixels, but never below STATUS_COLUMN_MINIMUM_WIDTH. A widest
    // text of 90 pixels gives 122, unless the minimum is larger.
    table->horizontalHeader()->resizeSection(notes_events_column(u"Status"),
                                             std::max(STATUS_COLUMN_MINIMUM_WIDTH, widest + 32));
}

// ---- Filters and option lists -----------------------------------------------------------

void NotesEventsTab::_apply_filters() {
    // Skipped while a refill or a reset changes the filter fields; the caller runs one pass
    // afterwards.
    if (_updating_filters) return;
    const QString main = filter_text(main_filter->currentText());
    const QString sub = filter_text(sub_filter->currentText());
    const QString status = filter_text(status_filter->currentText());
    const QString search = filter_text(text_filter->text());
    const QString deadline_choice = deadline_filter->currentText();
    // The first DEADLINE_FILTERS entry means the deadline is not filtered.
    const bool deadline_filtered = deadline_choice != DEADLINE_FILTERS.first();
    const bool active = !main.isEmpty() || !sub.isEmpty() || !status.isEmpty() ||
                        !search.isEmpty() || deadline_filtered;
    // Every row is hidden only while the flag is set and no filter is active. The first active
    // filter clears the flag, so removing that filter later shows all rows.
    const bool hide_all = _hide_grid_until_filter && !active;
    if (active) _hide_grid_until_filter = false;
    const QDate today = _today();

    const std::vector<NoteEventRecord>& loaded = records.in_load_order();
    // The text filters read the loaded records by load position, with _folded_cells as their
    // cache.
    TextFilters filters(
        _folded_cells, loaded.size(),
        [&](std::size_t i, int column) -> const QString& { return _cell_text(loaded[i], column); });
    filters.add_column_filter(notes_events_column(u"Main Category"), main);
    filters.add_column_filter(notes_events_column(u"Sub Category"), sub);
    filters.add_column_filter(notes_events_column(u"Status"), status);
    filters.set_search(searched_columns(), search);
    show_rows_where(*table, table->rowCount(), [&](int row) {
        if (hide_all) return false;
        if (!active) return true;
        // A row without a load position, or with one outside the current load, is hidden.
        const std::optional<qsizetype> position = row_load_index(*table, row);
        if (!position || *position < 0 || static_cast<std::size_t>(*position) >= loaded.size())
            return false;
        const auto index = static_cast<std::size_t>(*position);
        const NoteEventRecord& record = loaded[index];
        // The deadline test uses the dates parsed at fill time rather than parsing each cell
        // again.
        if (deadline_filtered &&
            !passes_deadline_filter(deadline_choice, !record.deadline.isEmpty(),
                                    _deadline_dates[index], record.status, today))
            return false;
        return filters.passes(position);
    });
    _update_visible_count();
}

void NotesEventsTab::_update_visible_count() {
    const int shown = count_visible_rows(*table);
    visible_count_edit->setText(QString::number(shown));
    // Export visible needs at least one shown row. Export all needs only a non-empty load, even
    // while the grid is hidden.
    export_visible_button->setEnabled(shown > 0);
    export_all_button->setEnabled(!records.empty());
}

void NotesEventsTab::_refresh_entry_categories(const QStringList& main_categories) {
    // The typed main category is kept across the refill.
    const QString current = main_category_combo->currentText();
    _set_combo_values(*main_category_combo, main_categories, current);
    _refresh_entry_subcategories();
}

void NotesEventsTab::_refresh_entry_subcategories() {
    const QString current = subcategory_combo->currentText();
    // The sub-category list depends on the main category text in the form at this moment.
    _set_combo_values(
        *subcategory_combo,
        service.category_values(QStringLiteral("subcategory"), main_category_combo->currentText()),
        current);
}

void NotesEventsTab::_refresh_filter_options(const QStringList& main_categories) {
    const QString main = main_filter->currentText();
    const QString status = status_filter->currentText();
    // The filters reuse the form's main-category list. The sub-category options follow the main
    // filter's text, and the status options are the fixed statuses.
    _set_filter_values(*main_filter, main_categories, main);
    _refresh_sub_filter();
    _set_filter_values(*status_filter, status_texts(), status);
}

void NotesEventsTab::_refresh_sub_filter() {
    const QString current = sub_filter->currentText();
    _set_filter_values(
        *sub_filter,
        service.category_values(QStringLiteral("subcategory"), main_filter->currentText()),
        current);
}

void NotesEventsTab::_set_combo_values(QComboBox& combo, const QStringList& values,
                                       const QString& current) {
    // Under _updating_combos, the text signals from clear and addItems do not start
    // _main_category_changed. setEditText then puts back the text the user had.
    const ScopedFlag updating(_updating_combos, false);
    combo.clear();
    combo.addItems(values);
    combo.setEditText(current);
}

void NotesEventsTab::_set_filter_values(QComboBox& combo, const QStringList& values,
                                        const QString& current) {
    // The same for the filters: under _updating_filters the refill starts no filter pass and no
    // sub-filter refill.
    const ScopedFlag updating(_updating_filters, false);
    combo.clear();
    combo.addItems(values);
    combo.setEditText(current);
}

void NotesEventsTab::_main_category_changed() {
    // Ignored during a refill, whose own caller refreshes the sub-categories itself.
    if (_updating_combos) return;
    _refresh_entry_subcategories();
}

void NotesEventsTab::_main_filter_changed() {
    // The sub-filter options follow the new main text, then the rows are filtered once.
    if (_updating_filters) return;
    _refresh_sub_filter();
    _apply_filters();
}

void NotesEventsTab::_deadline_enabled_changed(bool enabled) { deadline_edit->setEnabled(enabled); }

void NotesEventsTab::_clear_filters(bool clear_options) {
    {
        const ScopedFlag updating(_updating_filters, false);
        for (QComboBox* combo : {main_filter, sub_filter, status_filter}) {
            // Option lists are emptied only on a reset; the clear button keeps them.
            if (clear_options) combo->clear();
            combo->setEditText(QString());
        }
        // Index 0 means no deadline filter.
        deadline_filter->setCurrentIndex(0);
        // setText, unlike clear, also forgets the field's undo history.
        text_filter->setText(QString());
        // Clearing also lifts the hide-until-filter state, so the clear button shows every row.
        _hide_grid_until_filter = false;
    }
    // One filter pass once every field is reset.
    _apply_filters();
}

// ---- Entry form and operations ------------------------------------------------------------

namespace {

// The deadline that the form shows: the editor's date when the box is
// ticked, else none.
QString shown_deadline(const QCheckBox& box, const QDateEdit& editor) {
    // Ticked gives the editor's date in DEADLINE_PATTERN; unticked gives an empty text, meaning no
    // deadline.
    return box.isChecked() ? editor.date().toString(DEADLINE_PATTERN) : QString();
}

}  // namespace

NoteEventValues NotesEventsTab::_form_values() const {
    // The category and status texts are taken as shown. The note and deadline pass through
    // _loaded_event_note and _loaded_deadline, which were given the stored texts when the record
    // was loaded.
    return {.main_category = main_category_combo->currentText(),
            .subcategory = subcategory_combo->currentText(),
            .event_note = _loaded_event_note.value(editor_text(*event_note_edit)),
            .deadline = _loaded_deadline.value(shown_deadline(*deadline_checkbox, *deadline_edit)),
            .status = status_combo->currentText()};
}

void NotesEventsTab::_show_error(const QString& title, const std::exception& error) {
    // Errors of type NoteEventValidationError are passed to show_operation_error along with any
    // others.
    show_operation_error<NoteEventValidationError>(_prompts, this, title, error);
}

bool NotesEventsTab::_confirm_duplicate(const NoteEventValues& values) {
    // Returns true when no matching entry exists, or when the user answers Yes; No is the default
    // button.
    if (!service.duplicate_entry_exists(values)) return true;
    return _prompts.warning(this, QStringLiteral("Entry Already Exists"),
                            QStringLiteral("A note or event already exists with the same "
                                           "categories, text, and deadline. Import another copy?"),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) == QMessageBox::Yes;
}

template <typename Step>
bool NotesEventsTab::_shown_on_failure(const QString& title, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        _show_error(title, error);
        return false;
    }
}

std::optional<std::int64_t> NotesEventsTab::_create_confirmed(const QString& title,
                                                              const NoteEventValues& values) {
    // Set only once the duplicate question is passed; a No leaves it empty without any error.
    std::optional<std::int64_t> created;
    const bool ok = _shown_on_failure(title, [&] {
        if (_confirm_duplicate(values)) created = service.create_entry(values);
    });
    // nullopt both when the step failed and when the user declined the duplicate.
    return ok ? created : std::nullopt;
}

void NotesEventsTab::_create_entry() {
    const std::optional<std::int64_t> created = _create_confirmed(CREATE_TITLE, _form_values());
    if (!created) return;
    // The reload selects the new record, which loads it into the form; _prepare_new_entry then
    // empties the form and the selection for the next entry.
    refresh_data(*created);
    _prepare_new_entry();
    emit status_message(QStringLiteral("Note or event created successfully."));
}

void NotesEventsTab::_copy_entry() {
    // A copy needs a selected record; _selected_record warns when none is selected.
    if (!_selected_record()) return;
    // The copy is made from the form, edits included.
    const std::optional<std::int64_t> created = _create_confirmed(COPY_TITLE, _form_values());
    if (!created) return;
    // Unlike create, the form stays on the new copy, which the reload selects.
    refresh_data(*created);
    emit status_message(QStringLiteral("Note or event copied successfully."));
}

void NotesEventsTab::_update_entry() {
    const std::optional<NoteEventRecord> record = _selected_record();
    if (!record) return;
    bool changed = false;
    const bool ok = _shown_on_failure(
        UPDATE_TITLE, [&] { changed = service.update_entry(record->record_id, _form_values()); });
    if (!ok) return;
    // A record gone from the store gets a warning and no reload.
    if (!changed) {
        _prompts.warning(this, QStringLiteral("Entry Not Found"),
                         QStringLiteral("The entry no longer exists."));
        return;
    }
    refresh_data(record->record_id);
    emit status_message(QStringLiteral("Note or event updated successfully."));
}

void NotesEventsTab::_delete_entry() {
    const std::optional<NoteEventRecord> record = _selected_record();
    if (!record) return;
    const auto answer = _prompts.question(
        this, DELETE_TITLE,
        QStringLiteral("Delete the selected note or event?\n\nThis cannot be undone."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Nothing happens unless Yes is chosen; No is the default.
    if (answer != QMessageBox::Yes) return;
    bool deleted = false;
    const bool ok =
        _shown_on_failure(DELETE_TITLE, [&] { deleted = service.delete_entry(record->record_id); });
    if (!ok) return;
    // The grid reloads and the form clears even when delete_entry reports no deletion; only the
    // status message depends on it.
    refresh_data();
    _prepare_new_entry();
    if (deleted) emit status_message(QStringLiteral("Note or event deleted successfully."));
}

void NotesEventsTab::_load_selected_record() {
    // Single selection, so the first selected item's row is the row.
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty()) return;
    const std::optional<std::int64_t> id = row_record_id(*table, selected.first()->row());
    if (!id) return;
    const NoteEventRecord* found = records.find(*id);
    // A row whose id is not in the current load is ignored.
    if (found == nullptr) return;
    const NoteEventRecord record = *found;
    selected_record_id = id;
    // The main category is set first so the sub-category list is refreshed for it. The
    // sub-category is set afterwards because that refresh puts back the previous text.
    main_category_combo->setEditText(record.main_category);
    _refresh_entry_subcategories();
    subcategory_combo->setEditText(record.subcategory);
    event_note_edit->setPlainText(record.event_note);
    // LoadedText is given both the stored note and the editor's text after setPlainText.
    _loaded_event_note.load(record.event_note, editor_text(*event_note_edit));
    // A deadline that no accepted form reads shows today, as a new entry
    // does, rather than the date that the editor last held. Today then stands
    // for no stored date, so a user who sets it back has set it on purpose.
    const std::optional<QDate> date = deadline_date(record.deadline);
    // Unreadable means a non-empty text from which deadline_date gets no date.
    const bool unreadable = !record.deadline.isEmpty() && !date;
    // Any non-empty deadline ticks the box, whether or not it can be read.
    deadline_checkbox->setChecked(!record.deadline.isEmpty());
    // For a stored "soon", the box is ticked, the editor shows today, and LoadedText is told the
    // shown value counts as edited.
    if (!record.deadline.isEmpty()) deadline_edit->setDate(date ? *date : _today());
    _loaded_deadline.load(
        record.deadline, shown_deadline(*deadline_checkbox, *deadline_edit),
        unreadable ? LoadedText::TakenBack::edited : LoadedText::TakenBack::unedited);
    const int status_index = status_combo->findText(record.status);
    // A status missing from the combo leaves the combo on its previous choice.
    if (status_index >= 0) status_combo->setCurrentIndex(status_index);
}

std::optional<NoteEventRecord> NotesEventsTab::_selected_record() {
    // Only a missing selection gets a warning; a selected id no longer in `records` returns
    // nullopt silently.
    if (!selected_record_id) {
        _prompts.warning(this, QStringLiteral("Select an Entry"),
                         QStringLiteral("Select a note or event first."));
        return std::nullopt;
    }
    const NoteEventRecord* record = records.find(*selected_record_id);
    if (record == nullptr) return std::nullopt;
    return *record;
}

void NotesEventsTab::_prepare_new_entry() {
    selected_record_id.reset();
    // Clearing the selection fires the selection handler, which returns early on an empty
    // selection.
    if (table != nullptr) table->clearSelection();
    event_note_edit->clear();
    deadline_checkbox->setChecked(false);
    deadline_edit->setDate(_today());
    // Index 0 is the first of NOTES_EVENTS_STATUSES.
    status_combo->setCurrentIndex(0);
    _loaded_event_note.forget();
    _loaded_deadline.forget();
}

void NotesEventsTab::_select_record(std::int64_t record_id) {
    select_record_row(*table, record_id);
}

// ---- CSV --------------------------------------------------------------------------------

void NotesEventsTab::_export_visible_data() {
    // Rows not hidden, in the grid's current order.
    _export_records(visible_records(*table, records), QStringLiteral("notes_events_visible"));
}

void NotesEventsTab::_export_all_data() {
    // Every loaded record, in the service's order, whatever the filters show.
    _export_records(records.in_load_order(), QStringLiteral("notes_events_all"));
}

void NotesEventsTab::_write_csv(const std::filesystem::path& path,
                                const std::vector<NoteEventRecord>& list) {
    csv::write_notes_events_file(path, list);
}

void NotesEventsTab::_export_records(const std::vector<NoteEventRecord>& list,
                                     const QString& filename_prefix) {
    // An empty list is reported and nothing is asked.
    if (list.empty()) {
        _prompts.information(this, QStringLiteral("No Data to Export"),
                             QStringLiteral("There are no records to export."));
        return;
    }
    const auto answer = _prompts.warning(
        this, EXPORT_TITLE,
        QStringLiteral("Export %1 records to an unencrypted CSV file?").arg(list.size()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Nothing is written unless Yes is chosen; No is the default.
    if (answer != QMessageBox::Yes) return;
    std::optional<std::filesystem::path> path;
    const bool ok = _shown_on_failure(EXPORT_TITLE, [&] {
        // The file choice is made inside the guard, with _clock() passed for the file name. A
        // cancelled choice leaves `path` empty, so nothing is written and no message follows.
        path = choose_export_file(_prompts, this, EXPORT_TITLE, filename_prefix, _clock());
        if (path) _write_csv(*path, list);
    });
    if (!ok || !path) return;
    emit status_message(exported_message(list.size(), *path));
}

std::vector<NoteEventRecord> NotesEventsTab::_read_csv(const std::filesystem::path& path) {
    return csv::read_notes_events_file(path);
}

std::optional<bool> NotesEventsTab::_confirm_import(const NoteEventImportPreview& preview) {
    const std::size_t duplicates = preview.duplicate_indexes.size();
    // nullopt cancels the import; otherwise the value tells whether duplicates are to be skipped.
    return confirm_import(
        _prompts, this,
        {.title = IMPORT_TITLE,
         .text = QStringLiteral("Import %1 records?").arg(preview.records.size()),
         .informative_text =
             QStringLiteral("Existing records: %1\nDuplicates: %2\n\n"
                            "This CSV is unencrypted and should be stored securely.")
                 .arg(preview.existing_count)
                 .arg(duplicates),
         .duplicate_count = duplicates});
}

void NotesEventsTab::_import_data() {
    const QString chosen = ask_import_file(_prompts, this, IMPORT_TITLE);
    if (chosen.isEmpty()) return;
    std::optional<NoteEventImportPreview> preview;
    if (!_shown_on_failure(IMPORT_TITLE, [&] {
            // The chosen name is turned into a path and user-expanded before reading; reading and
            // previewing fail together under one title.
            const std::filesystem::path path = platform::expand_user(platform::to_path(chosen));
            preview = service.preview_import(_read_csv(path));
        }))
        return;
    // `preview` holds a value here, since the guarded step finished without throwing.
    if (preview->records.empty()) {
        _prompts.information(this, QStringLiteral("No Data to Import"),
                             QStringLiteral("The CSV has no data rows."));
        return;
    }
    const std::optional<bool> skip_duplicates = _confirm_import(*preview);
    if (!skip_duplicates) return;
    std::int64_t inserted = 0;
    if (!_shown_on_failure(IMPORT_TITLE, [&] {
            inserted = service.import_entries(*preview, {.skip_duplicates = *skip_duplicates});
        }))
        return;
    // Skipped is the previewed count minus the inserted count: 10 rows with 7 inserted gives 3
    // skipped.
    const std::int64_t skipped = static_cast<std::int64_t>(preview->records.size()) - inserted;
    // The reload selects nothing, so the form keeps whatever it held.
    refresh_data();
    emit status_message(
        QStringLiteral("Imported %1 notes and events; skipped %2.").arg(inserted).arg(skipped));
    _prompts.information(
        this, QStringLiteral("Import Complete"),
        QStringLiteral("Imported records: %1\nSkipped duplicates: %2").arg(inserted).arg(skipped));
}

}  // namespace vaspen::ui
