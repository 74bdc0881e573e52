// The mouse wheel in the real window made small enough for its tabs to
// scroll: over a combo box or date field without the keyboard focus it
// scrolls the page and leaves the field as it is; a field with the focus
// takes it.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/main_window_fixture.h"
#include "ui/user_input.h"

namespace vaspen::test {
namespace {

// The size the fixture gives the window; every test asserts that the page's vertical scroll bar
// has a positive maximum at this size, so a wheel over a field always has a page it could scroll.
const QSize SMALL_WINDOW(1093, 560);

// What the field shows: the value a wheel would change.
QString shown_text(const QWidget& field) {
    // A combo box is judged by its current text, which is what one wheel notch would change.
    if (const auto* combo = qobject_cast<const QComboBox*>(&field)) return combo->currentText();
    // Covers date edits as well, since QDateEdit is a QAbstractSpinBox; the spin box's displayed
    // text is compared.
    if (const auto* spin_box = qobject_cast<const QAbstractSpinBox*>(&field))
        return spin_box->text();
    // Any other widget records a non-fatal failure and yields an empty string, so the caller's
    // comparisons still run.
    ADD_FAILURE() << "not a field the wheel changes";
    return {};
}

// True when the focus widget is the field itself or a child inside it, so focus held by an inner
// editor also counts as the field's.
bool has_focus_within(const QWidget& field) {
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && (focused == &field || field.isAncestorOf(focused));
}

class WheelTest : public MainWindowTest {
protected:
    // Seeds three entities and two notes categories so each combo box has more than one value to
    // move to; the texts expected after a notch in FOCUSED_CASES, such as "Bank10" and "Work",
    // rest on these values.
    WheelTest() {
        configure_and_unlock();
        for (const char* entity : {"Bank1", "Bank10", "Bank2"})
            vaspen_service.create_entry({.main_category = QString::fromLatin1(entity),
                                         .subcategory1 = QStringLiteral("Online"),
                                         .subcategory2 = {},
                                         .subcategory3 = {},
                                         .key = QStringLiteral("username"),
                                         .value = QStringLiteral("v"),
                                         .notes = {},
                                         .status = QStringLiteral("Active")});
        for (const char* category : {"Home", "Work"})
            notes_events_service.create_entry({.main_category = QString::fromLatin1(category),
                                               .subcategory = QStringLiteral("Insurance"),
                                               .event_note = QStringLiteral("Renew"),
                                               .deadline = QStringLiteral("2026-12-01"),
                                               .status = QStringLiteral("In Progress")});
        // The window is shown and activated before resizing so that focus changes and wheel events
        // reach its widgets.
        MainWindow& shown = open();
        shown.show();
        shown.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
        shown.resize(SMALL_WINDOW);
        // The deadline field takes input only while its box is ticked.
        QCheckBox* deadline_box = shown.notes_events_tab->deadline_checkbox;
        // The checkbox is scrolled into view first because the mouse click must land on it; the
        // tick enables the deadline edit, which the "Deadline" focused case needs.
        bring_into_view(shown.notes_events_tab_index, *deadline_box);
        QTest::mouseClick(deadline_box, Qt::LeftButton);
        EXPECT_TRUE(shown.notes_events_tab->deadline_edit->isEnabled());
    }

    QScrollArea& page(int index) {
        auto* scroll_area = qobject_cast<QScrollArea*>(window->tabs->widget(index));
        EXPECT_NE(scroll_area, nullptr);
        return *scroll_area;
    }

    // Shows tab `index` with `field` in view, the keyboard focus elsewhere.
    QScrollBar& bring_into_view(int index, QWidget& field) {
        // Focus goes to the tab bar so that no field on the page holds it before the wheel turns.
        window->tabs->setCurrentIndex(index);
        window->tabs->tabBar()->setFocus();
        // Layouts are settled after the tab switch so the field's geometry is current before the
        // scroll area scrolls to it, and again afterwards so the new scroll position has taken
        // effect.
        settle_layouts();
        QScrollArea& scroll_area = page(index);
        // Zero margins scroll just far enough to show the field, which usually leaves the bar room
        // to move in at least one direction.
        scroll_area.ensureWidgetVisible(&field, 0, 0);
        settle_layouts();
        return *scroll_area.verticalScrollBar();
    }
};

// Every combo box and date field of every tab, filters included.
TEST_F(WheelTest, AWheelOverAFieldWithoutTheFocusScrollsThePageAndLeavesTheField) {
    for (int index = 0; index < window->tabs->count(); ++index) {
        QWidget* content = page(index).widget();
        ASSERT_NE(content, nullptr);
        QList<QWidget*> fields;
        for (QComboBox* combo : content->findChildren<QComboBox*>()) fields << combo;
        for (QAbstractSpinBox* spin_box : content->findChildren<QAbstractSpinBox*>())
            fields << spin_box;
        // The welcome tab may have no fields, but every other tab must have some, so the test
        // cannot pass by finding nothing.
        if (index != window->welcome_tab_index) {
            ASSERT_FALSE(fields.isEmpty());
        }
        for (QWidget* field : fields) {
            QScrollBar& bar = bring_into_view(index, *field);
            // The field's position in page coordinates is used only to identify it in the failure
            // trace.
            const QPoint place = field->mapTo(content, QPoint());
            SCOPED_TRACE(window->tabs->tabText(index).toStdString() + ": " +
                         field->metaObject()->className() + " at " + std::to_string(place.x()) +
                         "," + std::to_string(place.y()) + " showing \"" +
                         shown_text(*field).toStdString() + '"');
            ASSERT_GT(bar.maximum(), 0) << "the page does not scroll";
            const QString text = shown_text(*field);
            // Towards the side the page has room on first, then back.
            const int first = bar.value() < bar.maximum() ? -1 : 1;
            for (const int notches : {first, -first}) {
                const int before = bar.value();
                turn_wheel(field, notches);
                // Each notch must move the bar the right way, leave the field's text unchanged,
                // and not hand the focus to the field.
                EXPECT_EQ(bar.value() > before, notches < 0) << notches << " notches";
                EXPECT_NE(bar.value(), before) << notches << " notches";
                EXPECT_EQ(shown_text(*field), text) << notches << " notches";
                EXPECT_FALSE(has_focus_within(*field)) << notches << " notches";
            }
        }
    }
}

// One parametrised case: the name used for test names and printing, which tab holds the field, a
// captureless lambda that finds the field in the window, and the text expected after one notch of
// -1.
struct FocusedCase {
    const char* name;
    bool notes_and_events;
    QWidget* (*field)(MainWindow&);
    const char* text_after_a_notch_down;
};

// GoogleTest calls this overload to print a parameter, so failures show the case name instead of
// raw bytes.
void PrintTo(const FocusedCase& focused_case, std::ostream* out) { *out << focused_case.name; }

const FocusedCase FOCUSED_CASES[] = {
    {"Entity", false, [](MainWindow& w) -> QWidget* { return w.data_tab->main_category_combo; },
     "Bank10"},
    {"Status", false, [](MainWindow& w) -> QWidget* { return w.data_tab->status_combo; },
     "InActive"},
    {"EntityFilter", false,
     [](MainWindow& w) -> QWidget* { return w.data_tab->main_category_search; }, "Bank10"},
    {"MainCategory", true,
     [](MainWindow& w) -> QWidget* { return w.notes_events_tab->main_category_combo; }, "Work"},
    {"NotesStatus", true,
     [](MainWindow& w) -> QWidget* { return w.notes_events_tab->status_combo; }, "Not Complete"},
    {"Deadline", true, [](MainWindow& w) -> QWidget* { return w.notes_events_tab->deadline_edit; },
     "12/12/2026"},
    {"DeadlineFilter", true,
     [](MainWindow& w) -> QWidget* { return w.notes_events_tab->deadline_filter; }, "Overdue"},
};

// Inherits the seeded and resized window, so each case starts with the deadline edit enabled.
class FocusedFieldTest : public WheelTest, public ::testing::WithParamInterface<FocusedCase> {};

TEST_P(FocusedFieldTest, AFieldWithTheFocusTakesTheWheelAndThePageStays) {
    const FocusedCase& focused = GetParam();
    QWidget& field = *focused.field(*window);
    const int index =
        focused.notes_and_events ? window->notes_events_tab_index : window->data_tab_index;
    QScrollBar& bar = bring_into_view(index, field);
    ASSERT_GT(bar.maximum(), 0) << "the page does not scroll";
    // Focus is given as if by a click, and the following assert confirms that the field or one of
    // its children actually received it.
    field.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(has_focus_within(field));
    const int before = bar.value();
    // With the field focused, the notch must change its value to the case's text while the bar
    // keeps its value.
    turn_wheel(&field, -1);
    EXPECT_EQ(shown_text(field), QString::fromUtf8(focused.text_after_a_notch_down));
    EXPECT_EQ(bar.value(), before);
}

// Each instantiated test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Wheel, FocusedFieldTest, ::testing::ValuesIn(FOCUSED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaspen::test
