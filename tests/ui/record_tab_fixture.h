#pragma once

// What the fixtures of the two record tabs share: a tab over a real unlocked
// store, with the fake prompts, a clock fixed on Friday 10 May 2024, 14:30
// and a spy on its footer messages; helpers that read what the grid shows,
// act on the tab as a user does, check its boxes and render it to a PNG.

#include <gtest/gtest.h>

#include <QAnyStringView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "ui/fake_prompts.h"
#include "ui/record_items.h"

namespace vaspen::test {

// Qt's default locale while it lives; QString::localeAwareCompare, which the
// grids sort texts by, then collates by its language.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(before_); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    const QLocale before_;
};

// What the tab's clock reads.
inline const QDateTime CLOCK_NOW(QDate(2024, 5, 10), QTime(14, 30, 0));

// Record ids in grid order where each power of ten is the only id of its
// length and comes after an id one digit shorter.
inline const std::vector<std::int64_t> IDS_ACROSS_POWERS_OF_TEN = {9,      10,      99999,
                                                                   100000, 9999999, 10000000};

template <typename Tab, typename Store>
class RecordTabTest : public ::testing::Test {
protected:
    // The tab's grid, and the column of `heading` in it.
    virtual QTableWidget& grid() const = 0;
    virtual int column_of(QAnyStringView heading) const = 0;

    QString cell(int row, QAnyStringView heading) const {
        const QTableWidgetItem* item = grid().item(row, column_of(heading));
        return item == nullptr ? QString() : item->text();
    }
    // One column as shown, top to bottom, hidden rows included.
    QStringList column(QAnyStringView heading) const {
        QStringList texts;
        for (int row = 0; row < grid().rowCount(); ++row) texts << cell(row, heading);
        return texts;
    }
    // One column of the rows in view.
    QStringList shown(QAnyStringView heading) const {
        QStringList texts;
        for (int row = 0; row < grid().rowCount(); ++row)
            if (!grid().isRowHidden(row)) texts << cell(row, heading);
        return texts;
    }
    // The record the tab holds as selected, whose texts are in its form.
    virtual std::optional<std::int64_t> selected() const = 0;
    // The record ids of the rows, top to bottom: all, or only those in view.
    std::vector<std::int64_t> ids(bool in_view_only = false) const {
        std::vector<std::int64_t> found;
        for (int row = 0; row < grid().rowCount(); ++row)
            if (!in_view_only || !grid().isRowHidden(row))
                found.push_back(ui::row_record_id(grid(), row).value_or(-1));
        return found;
    }
    // The record id of the grid's selected row, if any.
    std::optional<std::int64_t> highlighted() const {
        const QModelIndexList rows = grid().selectionModel()->selectedRows();
        if (rows.isEmpty()) return std::nullopt;
        return ui::row_record_id(grid(), rows.first().row());
    }
    // Sorts as a click on a heading does: through the header's sort indicator.
    void sort_by(int column, Qt::SortOrder order) {
        grid().horizontalHeader()->setSortIndicator(column, order);
    }

    // The record ids in the order in which a stable sort of the rows as they
    // stand puts them: ids as numbers, texts compared as Qt's items compare
    // them (locale-aware).
    std::vector<std::int64_t> stably_sorted(int column, Qt::SortOrder order) const {
        std::vector<int> rows(static_cast<std::size_t>(grid().rowCount()));
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
        const auto less = [&](int a, int b) {
            const QTableWidgetItem& left = *grid().item(a, column);
            const QTableWidgetItem& right = *grid().item(b, column);
            if (column == 0)
                return left.data(Qt::DisplayRole).toLongLong() <
                       right.data(Qt::DisplayRole).toLongLong();
            return left.text().localeAwareCompare(right.text()) < 0;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
        });
        std::vector<std::int64_t> sorted;
        for (const int row : rows) sorted.push_back(ui::row_record_id(grid(), row).value_or(-1));
        return sorted;
    }

    // For every column and both directions, from the same start (`reload`
    // without the rule, after which every row shows): the sort of a grid in
    // which `filter` hides some rows shows the rows the filter shows, in the
    // order the same sort gives with every row shown; the record selected
    // before stays selected; once `unfilter` shows every row again, they stand
    // in that order. Then the same while the hide-until-filter rule (`reload`
    // with it) hides every row.
    template <typename Reload, typename Filter, typename Unfilter>
    void expect_filtered_sorts_keep_the_order(Reload&& reload, Filter&& filter,
                                              Unfilter&& unfilter) {
        const auto sorted_with_every_row_shown = [&](int column, Qt::SortOrder order) {
            reload(false);
            const std::vector<std::int64_t> expected = stably_sorted(column, order);
            sort_by(column, order);
            EXPECT_EQ(ids(), expected) << column << ' ' << order;
            return ids();
        };
        const auto of_the_sorted = [](const std::vector<std::int64_t>& sorted,
                                      const std::vector<std::int64_t>& kept) {
            std::vector<std::int64_t> in_order;
            for (const std::int64_t id : sorted)
                if (std::find(kept.begin(), kept.end(), id) != kept.end()) in_order.push_back(id);
            return in_order;
        };
        for (int column = 0; column < grid().columnCount(); ++column) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                const std::vector<std::int64_t> sorted = sorted_with_every_row_shown(column, order);
                reload(false);
                filter();
                const std::vector<std::int64_t> kept = ids(true);
                ASSERT_GT(kept.size(), 1u);
                ASSERT_LT(kept.size(), sorted.size());
                const std::vector<std::int64_t> all = ids();
                click_row(
                    static_cast<int>(std::find(all.begin(), all.end(), kept[1]) - all.begin()));
                ASSERT_EQ(selected(), kept[1]);
                sort_by(column, order);
                EXPECT_EQ(ids(true), of_the_sorted(sorted, kept)) << column << ' ' << order;
                EXPECT_EQ(highlighted(), kept[1]) << column << ' ' << order;
                EXPECT_EQ(selected(), kept[1]) << column << ' ' << order;
                unfilter();
                EXPECT_EQ(ids(), sorted) << column << ' ' << order;
            }
        }
        const std::vector<std::int64_t> sorted =
            sorted_with_every_row_shown(2, Qt::DescendingOrder);
        reload(true);
        sort_by(2, Qt::DescendingOrder);
        EXPECT_TRUE(ids(true).empty());
        filter();
        EXPECT_EQ(ids(true), of_the_sorted(sorted, ids(true)));
        EXPECT_FALSE(ids(true).empty());
        unfilter();
        EXPECT_EQ(ids(), sorted);
    }

    // The same under the suite's locale and under English collation, where
    // texts that differ can compare equal ("Café" with one code point and
    // with a combining accent).
    template <typename Reload, typename Filter, typename Unfilter>
    void expect_filtered_sorts_keep_the_order_in_each_collation(Reload&& reload, Filter&& filter,
                                                                Unfilter&& unfilter) {
        for (const QLocale& locale :
             {QLocale(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
            SCOPED_TRACE(locale.name().toStdString());
            const ScopedDefaultLocale collation(locale);
            expect_filtered_sorts_keep_the_order(reload, filter, unfilter);
        }
    }

    // The width that the grid's item delegate asks for the cell of `row` in
    // `heading`, in the grid's own font, with the line between two columns.
    int cell_width(int row, QAnyStringView heading) const {
        const QTableWidget& table = grid();
        QStyleOptionViewItem option;
        option.initFrom(&table);
        // initFrom leaves the application's font in place of the grid's, and
        // numbers shown without group separators, as the view shows them.
        option.font = table.font();
        option.locale = table.locale();
        option.locale.setNumberOptions(QLocale::OmitGroupSeparator);
        option.widget = &table;
        const QModelIndex index = table.model()->index(row, column_of(heading));
        return table.itemDelegate()->sizeHint(option, index).width() + (table.showGrid() ? 1 : 0);
    }
    // Every ID cell's text fits the ID column. The grid measures one id of
    // each length, so a power of ten must not be taken for one digit shorter.
    void expect_every_id_fits() const {
        const int width = grid().horizontalHeader()->sectionSize(column_of(u"ID"));
        for (int row = 0; row < grid().rowCount(); ++row)
            EXPECT_GE(width, cell_width(row, u"ID")) << cell(row, u"ID").toStdString();
    }
    static QStringList items(const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    }
    // The footer messages the tab sent, oldest first.
    QStringList footer() const {
        QStringList texts;
        for (const auto& signal : spy) texts << signal.at(0).value<text::NamedText>().text;
        return texts;
    }
    // The last of them; none fails the test and reads as empty text.
    QString last_footer() const {
        const QStringList texts = footer();
        EXPECT_FALSE(texts.isEmpty()) << "no footer message";
        return texts.isEmpty() ? QString() : texts.back();
    }
    // The names in the last of them, in order.
    QStringList last_footer_names() const {
        if (spy.isEmpty()) return {};
        const auto message = spy.back().at(0).value<text::NamedText>();
        QStringList names;
        for (const text::TextSpan& name : message.names)
            names << message.text.mid(name.start, name.length);
        return names;
    }

    // As a user does: the tab shown, clicks on the grid, its headings and
    // buttons, typing.
    void show_tab() {
        tab.resize(1400, 1000);
        tab.show();
        QApplication::processEvents();
    }
    void click_row(int row) {
        QTableWidget& table = grid();
        table.scrollToItem(table.item(row, 1));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualItemRect(table.item(row, 1)).center());
    }
    void click_heading(QAnyStringView heading) {
        QHeaderView& header = *grid().horizontalHeader();
        QTest::mouseClick(
            header.viewport(), Qt::LeftButton, {},
            QPoint(header.sectionViewportPosition(column_of(heading)) + 5, header.height() / 2));
    }
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Replaces the text of an editable combo box or a line edit by typing.
    static void type(QComboBox* combo, const QString& text) {
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), text);
    }
    static void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Checks box `index` of the run so far.
    void expect_box(std::size_t index, ui::Prompts::MessageKind kind, const QString& title,
                    const QString& text) const {
        ASSERT_LT(index, prompts.messages().size());
        const auto& box = prompts.messages()[index];
        EXPECT_EQ(box.kind, kind);
        EXPECT_EQ(box.parent, &tab);
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.text, text);
    }

    // Saves the tab as it is now to tests/renders/`name`.png under the build
    // folder; the file must be written and not blank.
    void render_to(const QString& name) {
        QApplication::processEvents();
        const QString folder = QStringLiteral(VASPEN_TEST_BIN_DIR "/../renders");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QPixmap pixmap = tab.grab();
        EXPECT_FALSE(pixmap.isNull());
        EXPECT_TRUE(pixmap.save(folder + u'/' + name + QStringLiteral(".png")));
    }

    Store store;
    FakePrompts prompts;
    // Each reading of the tab's clock, as the number of boxes shown by then.
    std::vector<std::size_t> clock_reads;
    Tab tab{store.service, prompts, [this] {
                clock_reads.push_back(prompts.messages().size());
                return CLOCK_NOW;
            }};
    QSignalSpy spy{&tab, &Tab::status_message};
};

// Every text that a widget of `tab` shows or lists.
inline QStringList widget_texts(const QWidget& tab) {
    QStringList texts;
    for (const auto* combo : tab.findChildren<QComboBox*>()) {
        texts << combo->currentText();
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    for (const auto* edit : tab.findChildren<QLineEdit*>()) texts << edit->text();
    for (const auto* edit : tab.findChildren<QTextEdit*>()) texts << edit->toPlainText();
    for (const auto* edit : tab.findChildren<QDateEdit*>()) texts << edit->text();
    for (const auto* table : tab.findChildren<QTableWidget*>())
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (const auto* item = table->item(row, column)) texts << item->text();
    return texts;
}

// Whether any widget of `tab` shows a text that contains one of `stored`.
inline bool shows_any_of(const QWidget& tab, const QStringList& stored) {
    const QStringList texts = widget_texts(tab);
    return std::any_of(stored.begin(), stored.end(), [&](const QString& text) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& shown) { return shown.contains(text); });
    });
}

}  // namespace vaspen::test
