#pragma once

// A Keys and Values tab over a real unlocked store, with the fake prompts,
// and reading helpers for what the grid shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <cstdint>
#include <optional>
#include <ostream>

#include "support/vaspen_store.h"
#include "ui/data_tab.h"
#include "ui/fake_prompts.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vaspen::ui {

// The tab's state fields, which no widget shows directly.
class DataTabTestAccess {
public:
    static const LoadedRecords<VaspenRecord>& records(const DataTab& tab) { return tab.records; }
    static std::optional<std::int64_t> selected_record_id(const DataTab& tab) {
        return tab.selected_record_id;
    }
    static bool hide_grid_until_filter(const DataTab& tab) { return tab._hide_grid_until_filter; }
    // Both guard flags; false between user actions.
    static bool any_guard_set(const DataTab& tab) {
        return tab._updating_category_combos || tab._updating_filter_combos;
    }
};

}  // namespace vaspen::ui

namespace vaspen::test {

using ui::DataTab;
using ui::DataTabTestAccess;

class DataTabTest : public ::testing::Test {
protected:
    // A record through the service, with every text named.
    std::int64_t add(const QString& main, const QString& sub1, const QString& key,
                     const QString& value = QStringLiteral("v"), const QString& status = {},
                     const QString& sub2 = {}, const QString& notes = {}) {
        EntryFields fields = entry(main, sub1, key, value);
        fields.subcategory2 = sub2;
        fields.notes = notes;
        fields.status = status;
        return store.service.create_entry(fields);
    }

    QString cell(int row, const QString& heading) const {
        const QTableWidgetItem* item = tab.data_table->item(row, ui::table_column(heading));
        return item == nullptr ? QString() : item->text();
    }
    // One column as shown, top to bottom, hidden rows included.
    QStringList column(const QString& heading) const {
        QStringList texts;
        for (int row = 0; row < tab.data_table->rowCount(); ++row) texts << cell(row, heading);
        return texts;
    }
    // One column of the rows in view.
    QStringList shown(const QString& heading) const {
        QStringList texts;
        for (int row = 0; row < tab.data_table->rowCount(); ++row)
            if (!tab.data_table->isRowHidden(row)) texts << cell(row, heading);
        return texts;
    }
    static QStringList items(const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    }
    // The grid row that shows `key`, or -1.
    int row_of_key(const QString& key) const {
        return static_cast<int>(column(QStringLiteral("Key")).indexOf(key));
    }

    // As a user does: the tab shown, clicks on the grid and buttons, typing.
    void show_tab() {
        tab.resize(1400, 1000);
        tab.show();
        QApplication::processEvents();
    }
    void click_row(int row) {
        QTableWidget& table = *tab.data_table;
        table.scrollToItem(table.item(row, 1));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualItemRect(table.item(row, 1)).center());
    }
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Replaces the text of an editable combo box by typing.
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

    VaspenStore store;
    FakePrompts prompts;
    DataTab tab{store.service, prompts};
};

}  // namespace vaspen::test
