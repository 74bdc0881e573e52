#pragma once

// A Notes and Events tab over a real unlocked store, with the fake prompts
// and a clock fixed on Friday 10 May 2024, 14:30; helpers that read what the
// list shows and act on the tab as a user does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <cstdint>
#include <optional>
#include <ostream>

#include "support/notes_events_store.h"
#include "ui/fake_prompts.h"
#include "ui/notes_events_tab.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vaspen::ui {

// The tab's state fields, which no widget shows directly.
class NotesEventsTabTestAccess {
public:
    static const LoadedRecords<NoteEventRecord>& records(const NotesEventsTab& tab) {
        return tab.records;
    }
    static std::optional<std::int64_t> selected_record_id(const NotesEventsTab& tab) {
        return tab.selected_record_id;
    }
    static bool hide_grid_until_filter(const NotesEventsTab& tab) {
        return tab._hide_grid_until_filter;
    }
    // Both guard flags; false between user actions.
    static bool any_guard_set(const NotesEventsTab& tab) {
        return tab._updating_combos || tab._updating_filters;
    }
};

}  // namespace vaspen::ui

namespace vaspen::test {

using ui::NotesEventsTab;
using ui::NotesEventsTabTestAccess;

inline const QDate TODAY(2024, 5, 10);
inline const QDateTime NOW(TODAY, QTime(14, 30, 0));

class NotesEventsTabTest : public ::testing::Test {
protected:
    // A record through the service.
    std::int64_t add(const QString& main, const QString& event_note, const QString& deadline = {},
                     const QString& status = {}, const QString& sub = {}) {
        NoteEventValues values = note(main, event_note, deadline, status);
        values.subcategory = sub;
        return store.service.create_entry(values);
    }

    QString cell(int row, QStringView heading) const {
        const QTableWidgetItem* item = tab.table->item(row, ui::notes_events_column(heading));
        return item == nullptr ? QString() : item->text();
    }
    // One column as shown, top to bottom, hidden rows included.
    QStringList column(QStringView heading) const {
        QStringList texts;
        for (int row = 0; row < tab.table->rowCount(); ++row) texts << cell(row, heading);
        return texts;
    }
    // One column of the rows in view.
    QStringList shown(QStringView heading) const {
        QStringList texts;
        for (int row = 0; row < tab.table->rowCount(); ++row)
            if (!tab.table->isRowHidden(row)) texts << cell(row, heading);
        return texts;
    }
    int row_of(std::int64_t id) const {
        return static_cast<int>(column(u"ID").indexOf(QString::number(id)));
    }
    static QStringList items(const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    }
    std::optional<std::int64_t> selected() const {
        return NotesEventsTabTestAccess::selected_record_id(tab);
    }
    NoteEventRecord stored(std::int64_t id) { return listed_record(store.repository, id); }
    QStringList footer() const {
        QStringList texts;
        for (const auto& signal : spy) texts << signal.at(0).toString();
        return texts;
    }

    // As a user does: the tab shown, clicks on the list and buttons, typing.
    void show_tab() {
        tab.resize(1400, 1000);
        tab.show();
        QApplication::processEvents();
    }
    void click_row(int row) {
        QTableWidget& table = *tab.table;
        table.scrollToItem(table.item(row, 1));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualItemRect(table.item(row, 1)).center());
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

    NotesEventsStore store;
    FakePrompts prompts;
    NotesEventsTab tab{store.service, prompts, [] { return NOW; }};
    QSignalSpy spy{&tab, &NotesEventsTab::status_message};
};

}  // namespace vaspen::test
