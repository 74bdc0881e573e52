#pragma once

// What the two record tabs share: their layout, panel frames and section
// headings, the action-button style and colours, the display of a failed
// operation, the guard flags of programmatic combo-box refills, the
// filter rules (trimmed, folded texts tested by substring), the id cell in
// column 0 that links a grid row to its record, the text cells and the
// items shared by cells of one text, the folded cell texts and text filters
// of a filter pass, the fast hiding of rows, the grid itself (its content
// widths and its sorts), the fill of a sorting grid in its own order, the
// dialogs and boxes of the CSV export and import, and the stored texts of a
// loaded form.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "ui/prompts.h"

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QComboBox;
class QTextEdit;

namespace vaspen::ui {

// ---- Action buttons -------------------------------------------------------------

// The four colours of one action button, always named:
// {.background = "#198754", .hover = ..., .pressed = ..., .foreground = ...}.
struct ActionButtonColors {
    QString background;
    QString hover;
    QString pressed;
    QString foreground;
};

// The style sheet of an action button (normal, hover, pressed, and a
// disabled look taken from the palette).
QString action_button_style_sheet(const ActionButtonColors& colors);

// Minimum width 90 and the action-button style sheet, replacing any earlier
// sheet; disabled, the text takes the palette's disabled text colour.
void style_action_button(QPushButton& button, const ActionButtonColors& colors);

// The entry panel's NEW, COPY, UPDATE and DELETE buttons.
inline const ActionButtonColors NEW_BUTTON_COLORS{.background = QStringLiteral("#198754"),
                                                  .hover = QStringLiteral("#157347"),
                                                  .pressed = QStringLiteral("#146C43"),
                                                  .foreground = QStringLiteral("#FFFFFF")};
inline const ActionButtonColors COPY_BUTTON_COLORS{.background = QStringLiteral("#6F42C1"),
                                                   .hover = QStringLiteral("#59359A"),
                                                   .pressed = QStringLiteral("#432874"),
                                                   .foreground = QStringLiteral("#FFFFFF")};
inline const ActionButtonColors UPDATE_BUTTON_COLORS{.background = QStringLiteral("#FFC107"),
                                                     .hover = QStringLiteral("#FFCA2C"),
                                                     .pressed = QStringLiteral("#FFCD39"),
                                                     .foreground = QStringLiteral("#212529")};
inline const ActionButtonColors DELETE_BUTTON_COLORS{.background = QStringLiteral("#DC3545"),
                                                     .hover = QStringLiteral("#BB2D3B"),
                                                     .pressed = QStringLiteral("#B02A37"),
                                                     .foreground = QStringLiteral("#FFFFFF")};

// ---- Layout and frames ------------------------------------------------------------

// `upper` above `lower` in a vertical splitter filling `tab`, sharing the
// height equally; neither part can be collapsed.
void lay_out_record_tab(QWidget& tab, QWidget* upper, QWidget* lower);

// Gives `frame` one style rule whose selector is its own object name, so
// that its border and background do not spread to the widgets inside.
void set_frame_rule(QFrame& frame, const QString& declarations);

// The look of the filter panels and the notes' fields panel.
inline const QString PANEL_FRAME_DECLARATIONS = QStringLiteral(
    "background-color: palette(button); border: 1px solid palette(mid); border-radius: 6px;");

// The entry panel's frame: fixed light colours under a light theme, else the
// palette's. Asked while the panel has no parent yet.
void style_entry_panel(QFrame& panel);

// Frames a tab's filter panel and gives it its grid, whose field columns (1,
// 3 and 5) share the width.
QGridLayout* lay_out_filter_panel(QFrame& panel);

// A section heading of the entry panel: centred, bold, 13 points.
QLabel* create_section_heading(const QString& text);

// ---- Errors -----------------------------------------------------------------------

// The text shown for a caught error: our errors' sentence, else what() as UTF-8.
QString error_text(const std::exception& error);

// A critical box: "The operation failed:", an empty line and `text`.
void show_failed_operation(Prompts& prompts, QWidget* parent, const QString& title,
                           const QString& text);

// Refused input (a `Refused` error or any SecurityError) as a warning with
// the error's own text; anything else as a failed operation.
template <typename Refused>
void show_operation_error(Prompts& prompts, QWidget* parent, const QString& operation,
                          const std::exception& error) {
    const bool refused = dynamic_cast<const Refused*>(&error) != nullptr ||
                         dynamic_cast<const SecurityError*>(&error) != nullptr;
    if (refused)
        prompts.warning(parent, operation, error_text(error));
    else
        show_failed_operation(prompts, parent, operation, error_text(error));
}

// Runs `action`; whatever escapes it is shown as a failed operation titled
// `title` and goes no further, so no exception reaches Qt's event loop.
void run_guarded(Prompts& prompts, QWidget* parent, const QString& title,
                 const std::function<void()>& action) noexcept;

// Sets `flag` for its lifetime, then gives it `value_after` (by default the
// value it had), also when the scope is left by an exception.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : ScopedFlag(flag, flag) {}
    ScopedFlag(bool& flag, bool value_after) : flag_(flag), value_after_(value_after) {
        flag_ = true;
    }
    ~ScopedFlag() { flag_ = value_after_; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
    bool value_after_;
};

// Runs `refill`, then `filter`, also when `refill` fails (the failure then
// goes on): rows just filled are all shown, and only the filter pass hides
// those that the filters or the hide-until-filter rule keep out of view.
template <typename Refill, typename Filter>
void refill_then_filter(Refill&& refill, Filter&& filter) {
    try {
        refill();
    } catch (...) {
        filter();
        throw;
    }
    filter();
}

// ---- Stored texts of the form ---------------------------------------------------------

// The text that one form field was loaded with from a stored record. An
// editor cannot always show a stored text as it is (a text editor reads CR
// LF, a lone CR and a no-break space back differently; a date editor cannot
// hold every stored deadline), so while the editor shows what it showed
// right after loading, the field sends the stored text instead of what the
// editor reads back. An edit taken back thus changes nothing, unless the
// editor showed something in place of a stored text it could not show.
class LoadedText {
public:
    // Whether an edit that the user takes back is still an edit.
    enum class TakenBack { unedited, edited };

    // The editor has just been given `stored` and now shows `shown`.
    void load(const QString& stored, const QString& shown,
              TakenBack taken_back = TakenBack::unedited) {
        loaded_ = Loaded{stored, shown, taken_back};
    }
    // The form was emptied: the field no longer stands for a stored record.
    void forget() { loaded_.reset(); }
    // The user changed the editor. Where a taken-back edit is still an edit,
    // the field sends what the editor shows from now on.
    void changed() {
        if (loaded_ && loaded_->taken_back == TakenBack::edited) loaded_.reset();
    }
    // The field's text: the stored one while the editor shows what it showed
    // when loaded, else `shown`.
    QString value(const QString& shown) const {
        return loaded_ && shown == loaded_->shown ? loaded_->stored : shown;
    }

private:
    struct Loaded {
        QString stored;
        QString shown;
        TakenBack taken_back;
    };
    std::optional<Loaded> loaded_;
};

// The plain text that a text editor holds. Only the breaks between its
// paragraphs (and frames) become line feeds; unlike toPlainText, a no-break
// space and a line separator stay what they are.
QString editor_text(const QTextEdit& editor);

// `combo`, an editable combo box of the entry form, holds a stored text of
// any length: its line edit would cut one at 32 767 characters.
void hold_whole_texts(QComboBox& combo);

// Shift+Enter in `editor` breaks the line as Enter does: the editor would put
// a line separator there, which editor_text keeps as it is.
void break_lines_as_paragraphs(QTextEdit& editor);

// ---- Filter rules -------------------------------------------------------------------

// A filter input as it is tested: trimmed, then fully case-folded.
QString filter_text(const QString& input);

// White space alone is no filter.
bool counts_as_filter(const QString& input);

// Substring containment of a folded filter in a folded cell text; an empty
// filter matches every cell.
inline bool folded_contains(QStringView folded_cell, QStringView folded_filter) {
    return folded_cell.contains(folded_filter);
}

// The entry of `values` that `current_text`, trimmed, equals after case
// folding of both, in the list's own form; the empty text when the trimmed
// text is empty or no entry equals it.
QString retain_matching_value(const QString& current_text, const QStringList& values);

// ---- Id cells -------------------------------------------------------------------------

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

// ---- Folded cell texts ------------------------------------------------------------------

// Texts by load position as UTF-8, one after another in one buffer: a whole
// load's texts cost one allocation rather than one each, and half the
// memory of UTF-16 for the plain ASCII of most stored texts.
class PackedTexts {
public:
    // The text of `position`; the empty text for a position it does not hold.
    std::string_view at(std::optional<qsizetype> position) const {
        if (!position || *position < 0 || static_cast<std::size_t>(*position) >= ends_.size())
            return {};
        const auto index = static_cast<std::size_t>(*position);
        const qsizetype start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(buffer_.constData() + start,
                                static_cast<std::size_t>(ends_[index] - start));
    }
    std::size_t size() const { return ends_.size(); }

    void reserve(std::size_t count, qsizetype bytes) {
        ends_.reserve(count);
        buffer_.reserve(bytes);
    }
    // The buffer, to append the next position's text to; end it with end_text.
    QByteArray& buffer() { return buffer_; }
    void end_text() { ends_.push_back(buffer_.size()); }

private:
    QByteArray buffer_;
    std::vector<qsizetype> ends_;
};

// The case-folded display texts of a table's columns, by load position, as
// UTF-8. A column is folded on its first use after a fill, so that each text
// is folded once per load and never per keystroke. The texts come from the
// loaded records rather than from the items, which are slow to read back.
class FoldedCells {
public:
    // Forgets every folded text; called whenever the table is refilled.
    void clear() {
        columns_.clear();
        joined_.clear();
    }
    // The folded texts of `column` for load positions 0 to `count` - 1;
    // `text_of(position)` gives the text that the cell shows.
    template <typename TextOf>
    const PackedTexts& column(int column, std::size_t count, TextOf&& text_of) {
        const auto found = columns_.find(column);
        if (found != columns_.end()) return found->second;
        const auto size_of = [&](std::size_t i) { return text_of(i).size(); };
        const auto fold = [&](std::size_t i, QByteArray& out) { append_folded(out, text_of(i)); };
        return columns_.emplace(column, packed(count, size_of, fold)).first->second;
    }

    // Between the columns of a joined text. A filter text without it occurs
    // in a joined text exactly when it occurs in one of the joined columns.
    static constexpr char SEPARATOR = '\0';

    // For load positions 0 to `count` - 1, the folded texts of `columns`,
    // each followed by SEPARATOR; `text_of(position, column)` gives the text
    // that the cell shows. One text per row makes a search over several
    // columns one test per row.
    template <typename TextOf>
    const PackedTexts& joined(const std::vector<int>& columns, std::size_t count,
                              TextOf&& text_of) {
        const auto found = joined_.find(columns);
        if (found != joined_.end()) return found->second;
        const auto size_of = [&](std::size_t i) {
            qsizetype size = 0;
            for (const int column : columns) size += text_of(i, column).size() + 1;
            return size;
        };
        const auto fold = [&](std::size_t i, QByteArray& out) {
            for (const int column : columns) {
                append_folded(out, text_of(i, column));
                out += SEPARATOR;
            }
        };
        return joined_.emplace(columns, packed(count, size_of, fold)).first->second;
    }

private:
    // Appends the folded form of `text` as UTF-8; plain ASCII, nearly every
    // stored text, is written in place.
    static void append_folded(QByteArray& out, const QString& text) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        if (text::fold_ascii_into(out.data() + start, text)) return;
        out.truncate(start);
        out += text::fold(text).toUtf8();
    }

    // The texts that `fold(position, buffer)` appends for positions 0 to
    // `count` - 1, with room for `size_of(position)` bytes each (texts beyond
    // ASCII may need more; the buffer then grows).
    template <typename SizeOf, typename Fold>
    static PackedTexts packed(std::size_t count, SizeOf&& size_of, Fold&& fold) {
        PackedTexts texts;
        qsizetype bytes = 0;
        for (std::size_t i = 0; i < count; ++i) bytes += size_of(i);
        texts.reserve(count, bytes);
        for (std::size_t i = 0; i < count; ++i) {
            fold(i, texts.buffer());
            texts.end_text();
        }
        return texts;
    }

    std::unordered_map<int, PackedTexts> columns_;
    std::map<std::vector<int>, PackedTexts> joined_;
};

// ---- Text filters of one pass ------------------------------------------------------------

// The text filters of one filter pass, by load position: each column filter's
// folded text must occur in the folded text of its column, and a search's
// folded text in that of one of its columns. `text_of(position, column)` gives
// the text that the cell of the record at load `position` shows.
template <typename TextOf>
class TextFilters {
public:
    TextFilters(FoldedCells& cells, std::size_t count, TextOf text_of)
        : cells_(cells), count_(count), text_of_(std::move(text_of)) {}

    // Adds a filter of `column`; an empty filter text filters nothing.
    void add_column_filter(int column, const QString& folded_filter) {
        if (folded_filter.isEmpty()) return;
        column_filters_.push_back({column, folded_filter, folded_filter.toUtf8(), nullptr});
        // A text with a lone surrogate has no UTF-8 form to look for.
        if (folded_filter.isValidUtf16())
            column_filters_.back().cells = &folded(column);
        else
            unpacked_ = true;
    }
    // Sets the search over `columns`; an empty search text filters nothing.
    void set_search(const std::vector<int>& columns, const QString& folded_search) {
        search_ = folded_search;
        search_utf8_ = folded_search.toUtf8();
        search_columns_ = columns;
        searched_.clear();
        if (search_.isEmpty()) return;
        if (!search_.isValidUtf16()) {
            unpacked_ = true;
            return;
        }
        // One joined text per row makes the search one test per row, unless
        // the search holds the joining character itself.
        if (!search_utf8_.contains(FoldedCells::SEPARATOR)) {
            searched_.push_back(&cells_.joined(columns, count_, text_of_));
            return;
        }
        for (const int column : columns) searched_.push_back(&folded(column));
    }

    // Whether the record at `position` passes; an unknown position counts as
    // a record whose cells are all empty.
    bool passes(std::optional<qsizetype> position) const {
        if (unpacked_) return passes_unpacked(position);
        for (const ColumnFilter& filter : column_filters_)
            if (!contains(filter.cells->at(position), filter.utf8)) return false;
        if (search_.isEmpty()) return true;
        return std::any_of(searched_.begin(), searched_.end(), [&](const PackedTexts* texts) {
            return contains(texts->at(position), search_utf8_);
        });
    }

private:
    struct ColumnFilter {
        int column;
        QString text;
        QByteArray utf8;
        const PackedTexts* cells;
    };

    static bool contains(std::string_view folded_cell, const QByteArray& folded_filter) {
        return folded_cell.find(std::string_view(folded_filter.constData(),
                                                 static_cast<std::size_t>(folded_filter.size()))) !=
               std::string_view::npos;
    }

    const PackedTexts& folded(int column) {
        return cells_.column(column, count_,
                             [&](std::size_t i) -> const QString& { return text_of_(i, column); });
    }

    // Folds the record's cells afresh, for filter texts that have no UTF-8 form.
    bool passes_unpacked(std::optional<qsizetype> position) const {
        const bool known =
            position && *position >= 0 && static_cast<std::size_t>(*position) < count_;
        const auto cell = [&](int column) {
            return known ? text::fold(text_of_(static_cast<std::size_t>(*position), column))
                         : QString();
        };
        for (const ColumnFilter& filter : column_filters_)
            if (!folded_contains(cell(filter.column), filter.text)) return false;
        if (search_.isEmpty()) return true;
        return std::any_of(search_columns_.begin(), search_columns_.end(),
                           [&](int column) { return folded_contains(cell(column), search_); });
    }

    FoldedCells& cells_;
    std::size_t count_;
    TextOf text_of_;
    std::vector<ColumnFilter> column_filters_;
    QString search_;
    QByteArray search_utf8_;
    std::vector<int> search_columns_;
    std::vector<const PackedTexts*> searched_;
    bool unpacked_ = false;
};

// ---- Shared cell items -------------------------------------------------------------------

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

// ---- Hiding rows ------------------------------------------------------------------------

// Turns off a view's updates and its vertical header's signals while rows are
// hidden or shown one by one (each call otherwise costs a layout pass), then
// restores both and lays the view out once.
class RowVisibilityBatch {
public:
    explicit RowVisibilityBatch(QTableView& table);
    ~RowVisibilityBatch();
    RowVisibilityBatch(const RowVisibilityBatch&) = delete;
    RowVisibilityBatch& operator=(const RowVisibilityBatch&) = delete;

private:
    QTableView& table_;
    bool updates_were_enabled_;
    bool header_signals_were_blocked_;
};

// Shows exactly the rows 0 to `row_count` - 1 for which `visible(row)` is true,
// inside a batch that the caller holds; returns how many are shown.
template <typename Visible>
int set_rows_shown(QTableView& table, int row_count, Visible&& visible) {
    int shown = 0;
    for (int row = 0; row < row_count; ++row) {
        const bool show = visible(row);
        table.setRowHidden(row, !show);
        shown += show ? 1 : 0;
    }
    return shown;
}

// The same in a batch of its own.
template <typename Visible>
int show_rows_where(QTableView& table, int row_count, Visible&& visible) {
    const RowVisibilityBatch batch(table);
    return set_rows_shown(table, row_count, std::forward<Visible>(visible));
}

// The number of rows of `table` that are not hidden.
int count_visible_rows(const QTableWidget& table);

// Fits every column whose resize mode is ResizeToContents to its contents
// now, rather than at the header's next delayed pass, so that widths derived
// from theirs can be set at once.
void fit_content_columns(QTableView& table);

// ---- The grid of a record tab ---------------------------------------------------------

// A QTableWidget that differs from Qt's own in two ways a grid of many rows
// needs.
// - A column whose resize mode is ResizeToContents is as wide as the widest
//   text it holds, hidden rows included, where Qt measures only the rows near
//   the view. The width is measured once after every change of the items (or
//   of the font, the style or the locale), by the item delegate on one cell of
//   each set of cells that it gives one width, and each later layout pass
//   reads it back. Every such column not measured is measured with it.
// - A sort finds no row hidden: the rows hidden before it are shown for it
//   and hidden again after it, all in one batch (see RowVisibilityBatch).
//   Where they went follows from the sort's own stable order when the keys
//   it compares are known (no item is read again), else from each row's
//   load position. Qt carries hidden rows through a sort and hides
//   them again one by one, each with a layout pass of its own, which made a
//   sort of a mostly hidden grid take seconds. The texts of the sort column
//   are ranked once before it (see TextItem), so that the sort compares ranks
//   rather than texts.
class RecordTable : public QTableWidget {
    Q_OBJECT

public:
    RecordTable(int rows, int columns, QWidget* parent = nullptr);
    ~RecordTable() override;

protected:
    int sizeHintForColumn(int column) const override;
    void changeEvent(QEvent* event) override;

private:
    // A sort under way, from the header's new sort indicator to the end of
    // the model's layout change: its batch and the rows it found hidden.
    struct Sort {
        explicit Sort(QTableView& table) : batch(table) {}
        RowVisibilityBatch batch;
        // The rows hidden before the sort: by the row they stood in, when
        // `order` is known; else by load position.
        std::vector<bool> hidden;
        // Where the rows stand after the sort, when the keys it compares are
        // known: row i then holds what row order[i] held. Empty otherwise.
        std::vector<std::size_t> order;
        bool any_hidden = false;
        // The items of the sort column given a rank for it.
        std::vector<TextItem*> ranked;
    };

    void _begin_sort(int column, Qt::SortOrder order);
    void _end_sort();
    // The keys that the sort of `column` compares, row by row, when every
    // row's item there compares by one (a text item's rank or a record id);
    // nothing otherwise. Ranks the text items of `column` for the sort.
    std::optional<std::vector<std::int64_t>> _sort_keys(int column, Sort& sort);
    // Shows the hidden rows for the sort and notes them in `sort`.
    void _show_hidden_rows(Sort& sort, const std::optional<std::vector<std::int64_t>>& keys,
                           Qt::SortOrder order);
    // The load position of `row`, when it has one below the row count (a
    // fill gives each row its own).
    std::optional<std::size_t> _position(int row) const;
    // Measures every column sized to its contents whose width is not known,
    // in one pass over the rows.
    void _measure_content_widths() const;
    // Forgets the widths of the columns `first` to `last`, or of all.
    void _forget_widths(int first, int last);
    void _forget_widths();

    // By column; nothing while a column's items changed since it was measured.
    mutable std::vector<std::optional<int>> content_widths_;
    // Per font (its key): whether its digits interchange.
    mutable std::unordered_map<QString, bool> digits_interchange_;
    std::optional<Sort> sort_;
};

// ---- Filling a sorting grid ---------------------------------------------------------------

// Fills `table` with rows that the caller places already in the order that
// its header's sort indicator gives (see grid_sort_order), so that a grid
// that sorts does not sort them again. It empties the grid and gives it
// `row_count` rows; while it lives no placed item moves; at its end the
// header shows its indicator as before. Sorting stays as it was.
class PresortedFill {
public:
    PresortedFill(QTableWidget& table, int row_count);
    ~PresortedFill();
    PresortedFill(const PresortedFill&) = delete;
    PresortedFill& operator=(const PresortedFill&) = delete;

    // The column that the rows are to be ordered by (-1: none, they keep
    // their load order) and the direction.
    int sort_column() const { return sorting_ ? section_ : -1; }
    Qt::SortOrder sort_order() const { return order_; }

private:
    QTableWidget& table_;
    bool sorting_;
    int section_;
    Qt::SortOrder order_;
};

// Ranks of the texts at positions 0 to `count` - 1, `text_of(position)`:
// one text ranks below another exactly when a grid's own sort puts it first
// (QTableWidgetItem compares texts locale-aware); texts that compare equal
// share a rank.
std::vector<int> grid_text_ranks(std::size_t count,
                                 const std::function<const QString&(std::size_t)>& text_of);

// The positions 0 to `keys.size()` - 1 in the order in which a grid's own
// stable sort in `order` puts rows placed in position order, each row's item
// comparing as its key.
template <typename Key>
std::vector<std::size_t> grid_sort_order(const std::vector<Key>& keys, Qt::SortOrder order) {
    std::vector<std::size_t> positions(keys.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    if (order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    return positions;
}

// ---- Loaded records -------------------------------------------------------------------

// The records of a tab's last successful load: in the service's order, and
// found by id.
template <typename Record>
class LoadedRecords {
public:
    LoadedRecords() = default;
    explicit LoadedRecords(std::vector<Record> records) : records_(std::move(records)) {
        by_id_.reserve(records_.size());
        for (std::size_t i = 0; i < records_.size(); ++i)
            by_id_.emplace_back(records_[i].record_id, i);
        // Stable: of two records with one id, the first loaded is found, as
        // a map that keeps the first entry of a key finds it.
        std::stable_sort(by_id_.begin(), by_id_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    const std::vector<Record>& in_load_order() const { return records_; }
    // The record with `record_id`, or nullptr.
    const Record* find(std::int64_t record_id) const {
        const auto found =
            std::lower_bound(by_id_.begin(), by_id_.end(), record_id,
                             [](const auto& entry, std::int64_t id) { return entry.first < id; });
        return found == by_id_.end() || found->first != record_id ? nullptr
                                                                  : &records_[found->second];
    }

private:
    std::vector<Record> records_;
    // Record ids and their positions in `records_`, in the order of the ids:
    // one block for a whole load rather than an allocation per record.
    std::vector<std::pair<std::int64_t, std::size_t>> by_id_;
};

// The loaded records of the rows of `table` that are not hidden, in the
// grid's order.
template <typename Record>
std::vector<Record> visible_records(const QTableWidget& table,
                                    const LoadedRecords<Record>& records) {
    std::vector<Record> visible;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.isRowHidden(row)) continue;
        const std::optional<std::int64_t> id = row_record_id(table, row);
        if (!id) continue;
        if (const Record* record = records.find(*id)) visible.push_back(*record);
    }
    return visible;
}

// ---- CSV export and import ------------------------------------------------------------

// The file filter of the export and import dialogs.
inline const QString CSV_FILE_FILTER = QStringLiteral("CSV Files (*.csv);;All Files (*)");

// The file an export writes: the save dialog titled `caption`, opened on the
// proposed name (`filename_prefix` and `now`, in the home folder), then the
// suffix rules of csv::export_target. The dialog asked about replacing the
// name as typed only, so when the suffix rules lead to an existing file the
// "Replace Export File" question asks again. Nothing when the user cancels
// the dialog or answers that question other than Yes; InvalidValueError
// when a leading "~" cannot be expanded.
std::optional<std::filesystem::path> choose_export_file(Prompts& prompts, QWidget* parent,
                                                        const QString& caption,
                                                        const QString& filename_prefix,
                                                        const QDateTime& now);

// "Exported N rows to <path>.", the path in the platform's native form.
QString exported_message(std::size_t count, const std::filesystem::path& path);

// The open dialog of an import, titled `caption`, in the home folder; the
// chosen name, or the empty text when the user cancelled.
QString ask_import_file(Prompts& prompts, QWidget* parent, const QString& caption);

// The texts of one tab's import confirmation.
struct ImportQuestion {
    QString title;
    QString text;
    QString informative_text;
    std::size_t duplicate_count = 0;
};

// The import confirmation: a warning box with Cancel as its escape button
// and, when there are duplicates, "Import and Skip Duplicates" (the default)
// and "Import All Rows", otherwise "Import Data" (the default). True: import
// without the duplicates; false: import every row; nothing: do not import.
std::optional<bool> confirm_import(Prompts& prompts, QWidget* parent,
                                   const ImportQuestion& question);

}  // namespace vaspen::ui
