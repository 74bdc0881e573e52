#pragma once

// The Notes and Events tab: the filterable list of notes and events above the
// entry form, in one vertical splitter. It reaches data only through
// NotesEventsService and reports each finished operation through
// `status_message`. Deadline colours and filters are relative to the day the
// injected clock gives.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/named_text.h"
#include "common/record_csv.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "ui/loaded_records.h"
#include "ui/record_filters.h"
#include "ui/record_form.h"
#include "ui/record_items.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;

namespace vaspen::ui {

class Prompts;

// The list's headings are the file's heading row, NOTES_EVENTS_HEADERS
// (common/record_csv.h); the import limits are the CSV module's.

// Choices of the deadline filter; the first filters nothing.
inline const QStringList DEADLINE_FILTERS = {
    QStringLiteral("All Deadlines"), QStringLiteral("Overdue"),     QStringLiteral("Due Today"),
    QStringLiteral("Upcoming"),      QStringLiteral("No Deadline"),
};
inline constexpr int STATUS_COLUMN_MINIMUM_WIDTH = 130;

// A cell's (background, text) colours.
using CellColors = std::pair<QString, QString>;

// Keyed by the exact status text; other statuses keep the table's own look.
inline const QHash<QString, CellColors> STATUS_CELL_COLORS = {
    {QStringLiteral("Not Complete"), {QStringLiteral("#DC3545"), QStringLiteral("#FFFFFF")}},
    {QStringLiteral("Complete"), {QStringLiteral("#198754"), QStringLiteral("#FFFFFF")}},
    {QStringLiteral("In Progress"), {QStringLiteral("#FFC107"), QStringLiteral("#212529")}},
};
inline const CellColors DEADLINE_DUE_TODAY_COLORS{QStringLiteral("#FD7E14"),
                                                  QStringLiteral("#212529")};
inline const CellColors DEADLINE_OVERDUE_COLORS{QStringLiteral("#DC3545"),
                                                QStringLiteral("#FFFFFF")};

// The column of `heading` in NOTES_EVENTS_HEADERS.
int notes_events_column(QStringView heading);

// The calendar date a stored deadline names, read after trimming under the
// accepted ISO date forms; nothing for an empty or unreadable text.
std::optional<QDate> deadline_date(const QString& deadline);

class NotesEventsTab : public QWidget {
    Q_OBJECT

public:
    NotesEventsTab(NotesEventsService& service, Prompts& prompts, Clock clock = system_now,
                   QWidget* parent = nullptr);

    // Reloads the records and every list, then selects `selected_record_id`
    // when given. `require_filter` hides every row until a filter is set
    // (only when no record is to be selected). Shows its own failures.
    void refresh_data(std::optional<std::int64_t> selected_record_id = std::nullopt,
                      bool require_filter = false);
    // Empties the tab without asking the service: no record, no selection,
    // no filter, and no text read from the store left in any widget.
    void reset_view();

    // Widgets of the list panel.
    QFrame* list_panel = nullptr;
    QComboBox* main_filter = nullptr;
    QComboBox* sub_filter = nullptr;
    QComboBox* status_filter = nullptr;
    QComboBox* deadline_filter = nullptr;
    QLineEdit* text_filter = nullptr;
    QPushButton* clear_filters_button = nullptr;
    QTableWidget* table = nullptr;
    QLineEdit* visible_count_edit = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* export_visible_button = nullptr;
    QPushButton* export_all_button = nullptr;

    // Widgets of the entry panel.
    QFrame* entry_panel = nullptr;
    QFrame* fields_panel = nullptr;
    QComboBox* main_category_combo = nullptr;
    QComboBox* subcategory_combo = nullptr;
    QCheckBox* deadline_checkbox = nullptr;
    QDateEdit* deadline_edit = nullptr;
    QTextEdit* event_note_edit = nullptr;
    QComboBox* status_combo = nullptr;
    QPushButton* new_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* update_button = nullptr;
    QPushButton* delete_button = nullptr;

    static QLabel* _create_form_label(const QString& text, bool align_top = false);
    static void _apply_deadline_colors(QTableWidgetItem& item, std::optional<QDate> deadline,
                                       const QString& status, const QDate& today);
    static void _apply_status_colors(QTableWidgetItem& item, const QString& status);
    static std::array<QString, 7> _record_csv_row(const NoteEventRecord& record);
    // The text that column `column` (1, "Date / Time", to 6, "Status") of a
    // record's row shows; the filters read it instead of the slower items.
    static const QString& _cell_text(const NoteEventRecord& record, int column);

signals:
    // One line reporting a finished operation; a path in it is its names.
    void status_message(const vaspen::text::NamedText& message);

private:
    friend class NotesEventsTabTestAccess;

    // ---- Building ----------------------------------------------------------------------
    QFrame* _create_list_panel();
    QFrame* _create_search_panel();
    void _create_table();
    QFrame* _create_entry_panel();
    QFrame* _create_fields_panel();
    // Connects `signal` of `sender` to `action`, run under the last-resort guard titled `title`.
    template <typename Sender, typename Signal, typename Action>
    void _connect_guarded(Sender* sender, Signal signal, const QString& title, Action action);

    // ---- List ---------------------------------------------------------------------------
    void _populate_table(const std::vector<NoteEventRecord>& records);
    // Places the records at `positions` of `list`, row after row.
    void _place_rows(const std::vector<NoteEventRecord>& list,
                     const std::vector<std::size_t>& positions);
    // The item of `column` in the row of `record`, whose deadline date is `deadline`.
    static QTableWidgetItem* _list_item(SharedCellItems& shared, const NoteEventRecord& record,
                                        int column, std::optional<QDate> deadline,
                                        const QDate& today);
    void _set_status_column_width();

    // ---- Filters and option lists -------------------------------------------------------
    void _apply_filters();
    void _update_visible_count();
    // Both refill the main category lists with `main_categories`, the
    // service's list read once for the two.
    void _refresh_entry_categories(const QStringList& main_categories);
    void _refresh_entry_subcategories();
    void _refresh_filter_options(const QStringList& main_categories);
    void _refresh_sub_filter();
    void _set_combo_values(QComboBox& combo, const QStringList& values, const QString& current);
    void _set_filter_values(QComboBox& combo, const QStringList& values, const QString& current);
    void _main_category_changed();
    void _main_filter_changed();
    void _deadline_enabled_changed(bool enabled);
    void _clear_filters(bool clear_options = false);

    // ---- Entry form and operations ------------------------------------------------------
    NoteEventValues _form_values() const;
    void _create_entry();
    void _copy_entry();
    void _update_entry();
    void _delete_entry();
    bool _confirm_duplicate(const NoteEventValues& values);
    // Stores `values` once the duplicate question allows it; the new id, or
    // nothing when the user declined or a failure was shown under `title`.
    std::optional<std::int64_t> _create_confirmed(const QString& title,
                                                  const NoteEventValues& values);
    void _load_selected_record();
    std::optional<NoteEventRecord> _selected_record();
    void _prepare_new_entry();
    void _select_record(std::int64_t record_id);
    void _show_error(const QString& title, const std::exception& error);
    // Runs `step`; any error it raises, runtime errors included, is shown
    // through `_show_error` with `title`. False when one was.
    template <typename Step>
    bool _shown_on_failure(const QString& title, Step&& step);

    // ---- CSV -----------------------------------------------------------------------------
    void _export_visible_data();
    void _export_all_data();
    void _export_records(const std::vector<NoteEventRecord>& records,
                         const QString& filename_prefix);
    static void _write_csv(const std::filesystem::path& path,
                           const std::vector<NoteEventRecord>& records);
    void _import_data();
    static std::vector<NoteEventRecord> _read_csv(const std::filesystem::path& path);
    std::optional<bool> _confirm_import(const NoteEventImportPreview& preview);

    QDate _today() const { return _clock().date(); }

    NotesEventsService& service;
    Prompts& _prompts;
    Clock _clock;
    LoadedRecords<NoteEventRecord> records;
    std::optional<std::int64_t> selected_record_id;
    bool _updating_combos = false;
    bool _updating_filters = false;
    bool _hide_grid_until_filter = false;
    // Per load position, filled with the table: the folded cell texts that
    // the filters read, and each deadline's date.
    FoldedCells _folded_cells;
    std::vector<std::optional<QDate>> _deadline_dates;
    // The event/note and deadline of the record loaded into the form, sent
    // back as stored while their editors show what they showed when loaded;
    // a deadline that no accepted form reads, only until the user changes
    // the date or its tick.
    LoadedText _loaded_event_note;
    LoadedText _loaded_deadline;
};

}  // namespace vaspen::ui
