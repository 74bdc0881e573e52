#pragma once

// The Keys and Values tab: the filterable record grid above the entry form,
// in one vertical splitter. It reaches data only through VaspenService and
// reports each finished operation through `status_message`.

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/named_text.h"
#include "common/record_csv.h"
#include "ui/loaded_records.h"
#include "ui/record_filters.h"
#include "ui/record_form.h"
#include "ui/record_table.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class QTextEdit;
class QTableWidgetItem;

namespace vaspen::ui {

class Prompts;

// The grid's headings are the file's heading row, TABLE_HEADERS
// (common/record_csv.h); the import limits are the CSV module's.
inline const QStringList STATUS_OPTIONS = {
    QStringLiteral("Active"),   QStringLiteral("InActive"), QStringLiteral("Review"),
    QStringLiteral("Check"),    QStringLiteral("New"),      QStringLiteral("In Progress"),
    QStringLiteral("Complete"),
};
// Keyed by the trimmed, case-folded status.
inline const QHash<QString, QString> STATUS_BACKGROUND_COLORS = {
    {QStringLiteral("active"), QStringLiteral("#198754")},
    {QStringLiteral("inactive"), QStringLiteral("#6C757D")},
    {QStringLiteral("review"), QStringLiteral("#FD7E14")},
    {QStringLiteral("check"), QStringLiteral("#FD7E14")},
    {QStringLiteral("new"), QStringLiteral("#9EDCFF")},
    {QStringLiteral("in progress"), QStringLiteral("#FFC107")},
    {QStringLiteral("complete"), QStringLiteral("#198754")},
};
// Heading and weight; the last entry takes the rounding remainder.
inline const std::vector<std::pair<QString, int>> FLEXIBLE_COLUMN_WEIGHTS = {
    {QStringLiteral("Key"), 3},
    {QStringLiteral("Value"), 3},
    {QStringLiteral("Notes"), 3},
    {QStringLiteral("Status"), 1},
};
inline const QString MASKED_VALUE_DISPLAY = QStringLiteral("********************");
inline const QString MASKED_VALUE_FOREGROUND = QStringLiteral("#FD7E14");
inline const QRegularExpression SENSITIVE_KEY_PATTERN(QStringLiteral("password|key|code"),
                                                      QRegularExpression::CaseInsensitiveOption);

// The column of `heading` in TABLE_HEADERS.
int table_column(const QString& heading);

// The record grid: a record tab's grid whose Key, Value, Notes and Status
// columns share by weight the width that the other columns leave, Status
// never narrower than its widest status.
class DataTableWidget : public RecordTable {
    Q_OBJECT

public:
    using RecordTable::RecordTable;

    // Sizes the flexible columns to the viewport; called on every resize and
    // after every fill.
    void resize_flexible_columns();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The least width of Status: what its widest status takes in bold.
    int _status_floor() const;
};

class DataTab : public QWidget {
    Q_OBJECT

public:
    // `clock` gives the local time stamp of an export's proposed file name.
    DataTab(VaspenService& service, Prompts& prompts, Clock clock = system_now,
            QWidget* parent = nullptr);

    // Reloads the records and every list, then selects `selected_record_id`
    // when given. `require_filter` hides every row until a filter is entered
    // (only when no record is to be selected). Shows its own failures.
    void refresh_data(std::optional<std::int64_t> selected_record_id = std::nullopt,
                      bool require_filter = false);
    // Empties the tab: records, selection, filters and their lists, grid, form.
    void reset_view();

    // Widgets of the grid section.
    DataTableWidget* data_table = nullptr;
    QWidget* data_grid_section = nullptr;
    QComboBox* main_category_search = nullptr;
    QComboBox* subcategory1_search = nullptr;
    QComboBox* status_search = nullptr;
    QLineEdit* text_search = nullptr;
    QPushButton* clear_filters_button = nullptr;
    QLineEdit* visible_row_count_edit = nullptr;
    QPushButton* import_data_button = nullptr;
    QPushButton* export_visible_button = nullptr;
    QPushButton* export_all_button = nullptr;

    // Widgets of the entry panel.
    QFrame* entry_panel = nullptr;
    QFrame* category_entry_panel = nullptr;
    QComboBox* main_category_combo = nullptr;
    QComboBox* subcategory1_combo = nullptr;
    QComboBox* subcategory2_combo = nullptr;
    QComboBox* subcategory3_combo = nullptr;
    QLabel* main_category_label = nullptr;
    QLabel* subcategory1_label = nullptr;
    QLabel* subcategory2_label = nullptr;
    QLabel* subcategory3_label = nullptr;
    QFrame* details_entry_panel = nullptr;
    QComboBox* key_combo = nullptr;
    QTextEdit* value_edit = nullptr;
    QComboBox* status_combo = nullptr;
    QTextEdit* notes_edit = nullptr;
    QPushButton* insert_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* update_button = nullptr;
    QPushButton* delete_button = nullptr;

    static bool _key_should_hide_value(const QString& key);
    static QString _masked_value_for_grid(const VaspenRecord& record);
    // The text that column `column` (1, "Entity", to 10, "Status") of a
    // record's row shows.
    static const QString& _cell_text(const VaspenRecord& record, int column);
    static void _apply_status_colors(QTableWidgetItem& item, const QString& status);
    static QColor _contrast_text_color(const QColor& background);
    static QString _retain_matching_value(const QString& current_text, const QStringList& values);

signals:
    // One line reporting a finished operation; a path in it is its names.
    void status_message(const vaspen::text::NamedText& message);

private:
    friend class DataTabTestAccess;

    // ---- Building (grid section, entry panel) --------------------------------------
    DataTableWidget* _create_data_table();
    QWidget* _create_data_grid_section();
    QFrame* _create_grid_status_bar();
    QFrame* _create_entry_panel();
    QFrame* _create_category_box();
    QFrame* _create_details_box();
    static QComboBox* _create_category_combo();
    static QComboBox* _create_filter_combo(const QString& placeholder);
    void _connect_signals();
    // Connects `signal` of `sender` to `action`, run under the last-resort guard titled `title`.
    template <typename Sender, typename Signal, typename Action>
    void _connect_guarded(Sender* sender, Signal signal, const QString& title, Action action);

    // ---- View state -------------------------------------------------------------------
    void _populate_table(const std::vector<VaspenRecord>& list);
    void _refill_lists_and_filters(const QStringList& entities,
                                   std::optional<std::int64_t> selected_record_id);
    void _clear_form();
    void _prepare_next_entry();

    // ---- Filters ------------------------------------------------------------------------
    void _apply_grid_filters();
    void _update_visible_row_count();
    void _main_filter_changed(const QString&);
    void _subcategory1_filter_changed(const QString&);
    void _status_filter_changed(const QString&);
    void _clear_filters(bool clear_options = false);
    void _refresh_subcategory1_filter();
    void _refresh_status_filter();
    void _set_filter_combo_items(QComboBox& combo, const QStringList& values,
                                 const QString& current_text);

    // ---- Entry form ---------------------------------------------------------------------
    void _main_category_changed(const QString&);
    void _subcategory1_changed(const QString&);
    void _subcategory2_changed(const QString&);
    void _refresh_category_hierarchy();
    void _refresh_subcategory2_and_3();
    void _refresh_subcategory3();
    void _refresh_key_values();
    void _set_category_path(const QString& main_category, const QString& subcategory1,
                            const QString& subcategory2, const QString& subcategory3);
    void _set_combo_items(QComboBox& combo, const QStringList& values, const QString& current_text);
    void _load_selected_record();
    void _select_record(std::int64_t record_id);
    EntryFields _form_values() const;

    // ---- Operations -----------------------------------------------------------------------
    void _create_entry();
    void _copy_entry();
    bool _confirm_duplicate_entry(const EntryFields& values);
    // Stores `values` once the duplicate question allows it; the new id, or
    // nothing when the user declined or a failure was shown for `operation`.
    std::optional<std::int64_t> _create_confirmed(const QString& operation,
                                                  const EntryFields& values);
    void _update_entry();
    void _delete_entry();
    void _show_operation_error(const QString& operation, const std::exception& error);
    // Runs `action` under an operation's error guard, which shows what it
    // catches through `_show_operation_error`; false when it caught one.
    bool _run_operation(const QString& operation, const std::function<void()>& action);
    void _warn_nothing_selected(const QString& action);
    void _warn_entry_not_found();

    // ---- CSV export and import -----------------------------------------------------------
    void _export_visible_data();
    void _export_all_data();
    void _export_records(const std::vector<VaspenRecord>& list, const QString& dialog_title,
                         const QString& filename_prefix);
    // The critical box of a failed export: its lead, an empty line and the error's text.
    void _show_export_failure(const std::exception& error);
    static void _write_records_csv(const std::filesystem::path& export_path,
                                   const std::vector<VaspenRecord>& list);
    void _import_data();
    // True: import without the duplicates; false: every row; nothing: no import.
    std::optional<bool> _confirm_import(const ImportPreview& preview);
    static std::vector<VaspenRecord> _read_import_csv(const std::filesystem::path& import_path);
    // The critical box of a failed import: `lead`, an empty line and the error's text.
    void _show_import_failure(const QString& lead, const std::exception& error);

    VaspenService& service;
    Prompts& _prompts;
    Clock _clock;
    LoadedRecords<VaspenRecord> records;
    std::optional<std::int64_t> selected_record_id;
    bool _updating_category_combos = false;
    bool _updating_filter_combos = false;
    bool _hide_grid_until_filter = false;
    // Folded cell texts of the current fill, for the filter passes.
    FoldedCells _folded_cells;
    // The value and notes of the record loaded into the form, sent back
    // as stored while their editors show what they showed when loaded.
    LoadedText _loaded_value;
    LoadedText _loaded_notes;
};

}  // namespace vaspen::ui
