// The tabs' pages in the real window: however small the window, no widget of
// a tab is squeezed below the least size its layout gives it (the page
// scrolls instead), and a page larger than its tab stretches the tab to fill it.
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableView>
#include <QWidgetItem>

#include "ui/main_window_fixture.h"

namespace vaspen::test {
namespace {

QString size_text(const QSize& size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString widget_name(const QWidget& widget) {
    return QString::fromLatin1(widget.metaObject()->className()) + u' ' + widget.objectName();
}

bool holds(const QLayout& layout, const QWidget& widget) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &widget) return true;
        if (item->layout() != nullptr && holds(*item->layout(), widget)) return true;
    }
    return false;
}

// Whether a layout (or a splitter, which lays its children out alike) places
// `widget`. Every other widget is placed by its parent's own code, as Qt's
// compound widgets place their parts (a scroll area's bars and viewport, a
// table's headers, an editable combo's line edit, a line edit's clear
// button); their parent's least size makes room for them.
bool laid_out(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    if (parent == nullptr) return false;
    if (qobject_cast<const QSplitter*>(parent) != nullptr)
        return qobject_cast<const QSplitterHandle*>(&widget) == nullptr;
    return parent->layout() != nullptr && holds(*parent->layout(), widget);
}

// Each way `content` or a visible widget in it is smaller than its least
// size: what a layout gives it at the least (its explicit minimum where it
// has one, else its minimum size hint, or its size hint where its policy
// does not let it shrink), and, for a widget with a layout, what that
// layout needs.
QStringList squeezed(QWidget& content) {
    QStringList found;
    const auto check = [&](const QWidget& widget, const QSize& least, const char* what) {
        if (widget.size().expandedTo(least) != widget.size())
            found << widget_name(widget) + QStringLiteral(" is ") + size_text(widget.size()) +
                         QStringLiteral(", ") + QString::fromLatin1(what) + u' ' + size_text(least);
    };
    QList<QWidget*> widgets = content.findChildren<QWidget*>();
    widgets.prepend(&content);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible()) continue;
        if (widget == &content || laid_out(*widget))
            check(*widget, QWidgetItem(widget).minimumSize(), "its least size");
        if (widget->layout() != nullptr)
            check(*widget, widget->layout()->totalMinimumSize(), "its layout needs");
    }
    return found;
}

QScrollArea& page_of(MainWindow& window, int index) {
    auto* page = qobject_cast<QScrollArea*>(window.tabs->widget(index));
    EXPECT_NE(page, nullptr);
    return *page;
}

enum class State { NoPassword, Locked, UnlockedWithRowsSelected };

const char* state_name(State state) {
    switch (state) {
        case State::NoPassword:
            return "NoPassword";
        case State::Locked:
            return "Locked";
        case State::UnlockedWithRowsSelected:
            return "UnlockedWithRowsSelected";
    }
    return "Unknown";
}

void PrintTo(State state, std::ostream* out) { *out << state_name(state); }

class TabPagesTest : public MainWindowTest {
protected:
    // The window in `state`, shown.
    MainWindow& open_in(State state) {
        if (state != State::NoPassword) configure();
        if (state == State::UnlockedWithRowsSelected) {
            security.unlock(PASSWORD);
            add_records();
        }
        MainWindow& shown = open();
        shown.show();
        settle_layouts();
        if (state == State::UnlockedWithRowsSelected) {
            shown.data_tab->data_table->selectRow(0);
            shown.notes_events_tab->table->selectRow(0);
            EXPECT_FALSE(shown.data_tab->key_combo->currentText().isEmpty());
            EXPECT_FALSE(shown.notes_events_tab->event_note_edit->toPlainText().isEmpty());
        }
        return shown;
    }

    void add_records() {
        for (const char* key : {"username", "password", "card pin code"})
            vaspen_service.create_entry({.main_category = QStringLiteral("Bank"),
                                         .subcategory1 = QStringLiteral("Online"),
                                         .subcategory2 = QStringLiteral("Current account"),
                                         .subcategory3 = QStringLiteral("Joint"),
                                         .key = QString::fromLatin1(key),
                                         .value = QStringLiteral("first line\nsecond line"),
                                         .notes = QStringLiteral("kept since 2019"),
                                         .status = QStringLiteral("Active")});
        for (const char* note : {"Renew the house insurance", "Prepare the yearly review"})
            notes_events_service.create_entry({.main_category = QStringLiteral("Home"),
                                               .subcategory = QStringLiteral("Insurance"),
                                               .event_note = QString::fromLatin1(note),
                                               .deadline = QStringLiteral("2026-12-01"),
                                               .status = QStringLiteral("In Progress")});
    }

    // Resizes the window and makes tab `index` current.
    void show_at(MainWindow& shown, const QSize& size, int index) {
        shown.resize(size);
        shown.tabs->setCurrentIndex(index);
        settle_layouts();
    }
};

class NothingSqueezedTest : public TabPagesTest, public ::testing::WithParamInterface<State> {};

// From a large window down to the window's own least size, each tab keeps
// every widget at its least size, and scrolls where the window is smaller.
TEST_P(NothingSqueezedTest, AtEveryWindowSizeEachTabKeepsEveryWidgetAtItsLeastSize) {
    MainWindow& shown = open_in(GetParam());
    const std::vector<QSize> sizes = {QSize(1600, 1000), QSize(1280, 655), QSize(1093, 560),
                                      shown.minimumSize()};
    for (const QSize& size : sizes) {
        // The record tabs too where they are disabled: laid out all the same.
        for (int index = 0; index < shown.tabs->count(); ++index) {
            show_at(shown, size, index);
            SCOPED_TRACE(shown.tabs->tabText(index).toStdString() + " in a window of " +
                         size_text(shown.size()).toStdString());
            QScrollArea& page = page_of(shown, index);
            QWidget* content = page.widget();
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(squeezed(*content), QStringList());
            const QSize room = page.viewport()->size();
            EXPECT_EQ(page.verticalScrollBar()->isVisible(), content->height() > room.height());
            EXPECT_EQ(page.horizontalScrollBar()->isVisible(), content->width() > room.width());
            // The sizes of laptop screens where the form was once crushed.
            const bool record_tab =
                index == shown.data_tab_index || index == shown.notes_events_tab_index;
            if (GetParam() == State::UnlockedWithRowsSelected && record_tab &&
                (size == QSize(1280, 655) || size == QSize(1093, 560))) {
                ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
                const QString name = index == shown.data_tab_index
                                         ? QStringLiteral("keys_and_values_")
                                         : QStringLiteral("notes_and_events_");
                const QString path = QStringLiteral(VASPEN_SCREENS_DIR "/") + name +
                                     size_text(size) + QStringLiteral(".png");
                EXPECT_TRUE(shown.grab().save(path)) << path.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TabPages, NothingSqueezedTest,
                         ::testing::Values(State::NoPassword, State::Locked,
                                           State::UnlockedWithRowsSelected),
                         [](const auto& info) { return std::string(state_name(info.param)); });

// The whole rows of `table` that a user sees in `page` as it stands: inside
// both the grid's view and the page's.
int whole_rows_in_view(QScrollArea& page, QTableView& table) {
    const QRect view = page.viewport()->rect();
    const QRect rows = table.viewport()->rect();
    int whole = 0;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        if (table.isRowHidden(row)) continue;
        const QRect in_table(0, table.rowViewportPosition(row), rows.width(), table.rowHeight(row));
        const QRect in_page(table.viewport()->mapTo(page.viewport(), in_table.topLeft()),
                            in_table.size());
        if (rows.contains(in_table) && view.contains(in_page)) ++whole;
    }
    return whole;
}

class RecordGridRowsTest : public TabPagesTest {
protected:
    // The window unlocked, each record grid holding more than five rows.
    MainWindow& open_filled() {
        MainWindow& shown = open_in(State::UnlockedWithRowsSelected);
        for (int i = 0; i < 4; ++i) add_records();
        shown.data_tab->refresh_data();
        shown.notes_events_tab->refresh_data();
        return shown;
    }

    // At `size`, each record grid, once the page is scrolled to it, shows at
    // least five whole rows, and every widget of its page keeps its least size.
    void expect_five_whole_rows(MainWindow& shown, const QSize& size) {
        const std::vector<std::pair<int, QTableView*>> grids = {
            {shown.data_tab_index, shown.data_tab->data_table},
            {shown.notes_events_tab_index, shown.notes_events_tab->table}};
        for (const auto& [index, table] : grids) {
            show_at(shown, size, index);
            SCOPED_TRACE(shown.tabs->tabText(index).toStdString() + " in a window of " +
                         size_text(shown.size()).toStdString());
            QScrollArea& page = page_of(shown, index);
            ASSERT_GT(table->model()->rowCount(), 5);
            EXPECT_EQ(squeezed(*page.widget()), QStringList());
            const QRect grid(table->mapTo(page.widget(), QPoint(0, 0)), table->size());
            page.ensureVisible(grid.center().x(), grid.center().y(), grid.width() / 2 + 1,
                               grid.height() / 2 + 1);
            settle_layouts();
            EXPECT_GE(whole_rows_in_view(page, *table), 5);
            if (size == QSize(1600, 1000)) {
                // Room enough: the page does not scroll and the five rows decide nothing.
                EXPECT_FALSE(page.verticalScrollBar()->isVisible());
                EXPECT_GT(table->height(), table->minimumSizeHint().height());
            }
            page.ensureVisible(0, 0);
        }
    }
};

// On a laptop screen each record grid keeps room for five whole rows, the
// page scrolling further instead; in a large window nothing changes.
TEST_F(RecordGridRowsTest, EachRecordGridShowsFiveWholeRowsOnceThePageIsScrolledToIt) {
    MainWindow& shown = open_filled();
    for (const QSize& size : {QSize(1093, 560), QSize(1280, 655), QSize(1600, 1000)})
        expect_five_whole_rows(shown, size);
}

// A larger font makes the header taller: the grids keep room for five rows
// as the new font measures them.
TEST_F(RecordGridRowsTest, AfterAFontChangeEachRecordGridStillShowsFiveWholeRows) {
    MainWindow& shown = open_filled();
    expect_five_whole_rows(shown, QSize(1093, 560));
    QFont larger = shown.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    shown.setFont(larger);
    settle_layouts();
    expect_five_whole_rows(shown, QSize(1093, 560));
}

// Where the page is larger than its tab's least size, the tab takes the
// page's whole room, as it would without the page.
TEST_F(TabPagesTest, APageLargerThanItsTabStretchesTheTabToFillIt) {
    MainWindow& shown = open_in(State::UnlockedWithRowsSelected);
    for (int index = 0; index < shown.tabs->count(); ++index) {
        show_at(shown, QSize(1600, 1000), index);
        SCOPED_TRACE(shown.tabs->tabText(index).toStdString());
        QScrollArea& page = page_of(shown, index);
        QWidget* content = page.widget();
        ASSERT_NE(content, nullptr);
        const QSize room = page.viewport()->size();
        ASSERT_EQ(room.expandedTo(QWidgetItem(content).minimumSize()), room)
            << "the window is too small to show the stretching";
        EXPECT_EQ(size_text(content->size()), size_text(room));
    }
}

}  // namespace
}  // namespace vaspen::test
