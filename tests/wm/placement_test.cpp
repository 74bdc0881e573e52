// Where the program's windows stand as a window manager frames them, at each
// screen size and scale of the run: the main window on the screen with its
// footer and every control of each tab within reach, and each dialog centred
// over the window as it stands when the dialog opens (maximised, or smaller
// and away from the screen's centre), the first-start about text included.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QPointer>
#include <QTimer>

#include "ui/centred_placement.h"
#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"
#include "ui/welcome_tab.h"
#include "wm/held_window_manager.h"
#include "wm/window_manager_fixture.h"
#include "wm/window_manager_gate.h"

namespace vaspen::test {
namespace {

// How many times each dialog opens.
constexpr int OPENINGS = 3;

// Opens, through `open`, a modal dialog that the user closes with Escape,
// and checks it as the window manager placed it.
void expect_opens_centred(const std::function<void()>& open, const QString& screen_name = {}) {
    ModalDriver driver([&](QWidget& modal) {
        SCOPED_TRACE(modal.windowTitle().toStdString());
        wait_until_placed(modal);
        expect_placed_whole(modal);
        expect_texts_whole(modal);
        if (!screen_name.isEmpty()) save_screen(screen_name);
        press_key(modal, Qt::Key_Escape);
    });
    open();
}

// The push buttons and fields a user reaches in `content`.
std::vector<QWidget*> controls(QWidget& content) {
    std::vector<QWidget*> found;
    for (QWidget* widget : content.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QPushButton*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QComboBox*>(widget) != nullptr ||
                             qobject_cast<QTextEdit*>(widget) != nullptr ||
                             qobject_cast<QAbstractItemView*>(widget) != nullptr;
        if (control && widget->isVisible()) found.push_back(widget);
    }
    return found;
}

// The tab's content keeps at least its least size, each of its controls can
// be scrolled into view, and no push button is narrower than its caption.
void expect_within_reach(QScrollArea& page) {
    QWidget* content = page.widget();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size().expandedTo(content->minimumSizeHint()), content->size())
        << "squeezed below its least size";
    for (QWidget* control : controls(*content)) {
        const QString name = control->metaObject()->className() + (u' ' + control->objectName());
        SCOPED_TRACE(name.toStdString());
        // The whole control, as a user scrolls to it (ensureWidgetVisible
        // brings only the text cursor of a field into view).
        const QRect in_content(control->mapTo(content, QPoint(0, 0)), control->size());
        page.ensureVisible(in_content.center().x(), in_content.center().y(),
                           in_content.width() / 2 + 1, in_content.height() / 2 + 1);
        QApplication::processEvents();
        const QRect in_view(control->mapTo(page.viewport(), QPoint(0, 0)), control->size());
        const QRect view = page.viewport()->rect();
        SCOPED_TRACE("at " + rect_text(in_view).toStdString() + " in the view " +
                     rect_text(view).toStdString());
        if (control->width() <= view.width() && control->height() <= view.height()) {
            EXPECT_TRUE(view.contains(in_view)) << "out of reach";
        } else {
            EXPECT_TRUE(view.intersects(in_view)) << "out of reach";
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
    page.ensureVisible(0, 0);
}

// A record grid, scrolled into view as a user scrolls to it, has room for
// five whole rows of its own height below its header.
void expect_room_for_five_rows(QScrollArea& page, QTableView& table) {
    const QRect grid(table.mapTo(page.widget(), QPoint(0, 0)), table.size());
    page.ensureVisible(grid.center().x(), grid.center().y(), grid.width() / 2 + 1,
                       grid.height() / 2 + 1);
    QApplication::processEvents();
    const QRect rows(table.viewport()->mapTo(page.viewport(), QPoint(0, 0)),
                     table.viewport()->size());
    const int seen = rows.intersected(page.viewport()->rect()).height();
    EXPECT_GE(seen, 5 * table.verticalHeader()->defaultSectionSize()) << "rows in view";
    page.ensureVisible(0, 0);
}

class PlacementTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(unlock_store());
        ASSERT_NO_FATAL_FAILURE(open_window());
    }

    // However often a test here had the window's state checked (shown
    // maximised, restored and maximised again both ways, moved, resized,
    // dialogs opened over it), the window manager stayed the same.
    void TearDown() override {
        if (!HasFailure()) expect_announcement_read_once();
        WindowManagerTest::TearDown();
    }

    // Each dialog of the window's menus and flows that a user closes with Escape.
    void expect_dialogs_open_centred(const QString& screen_prefix) {
        const fs::path backup = temp_path(dir) / "family_records_backup_1.db";
        for (int opening = 0; opening < OPENINGS; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening + 1));
            const QString screen = opening == 0 ? screen_prefix : QString();
            expect_opens_centred([&] { window->name_database_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("naming"));
            expect_opens_centred([&] { window->change_password_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("password"));
            expect_opens_centred([&] { window->how_to_use_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("help"));
            prompts.next_file = path_text(backup);
            expect_opens_centred([&] { window->backup_database_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("box"));
        }
    }
};

// Maximised, the window lies within the screen's free area, its footer
// inside it; each tab holds its least size, scrolling where the window is
// smaller, and every control of it can be reached.
TEST_F(PlacementTest, TheWindowFitsTheScreenWithItsFooterAndEveryControlWithinReach) {
    const std::optional<XPlacement> placed = x_placement(*window);
    ASSERT_TRUE(placed.has_value());
    const QRect free = free_area();
    SCOPED_TRACE("window " + rect_text(placed->frame()).toStdString() + ", free screen " +
                 rect_text(free).toStdString());
    // The window itself; a window manager may keep a maximised window's
    // borders beyond the screen's edge.
    EXPECT_TRUE(free.contains(placed->client));
    EXPECT_EQ(placed->client.size(), device_rect(window->rect()).size());
    QStatusBar* footer = window->statusBar();
    EXPECT_TRUE(
        window->rect().contains(QRect(footer->mapTo(window.get(), QPoint(0, 0)), footer->size())));
    for (QWidget* part : footer->findChildren<QLabel*>()) {
        if (!part->isVisible()) continue;
        EXPECT_TRUE(
            footer->rect().contains(QRect(part->mapTo(footer, QPoint(0, 0)), part->size())));
    }

    const QStringList names = {QStringLiteral("welcome"), QStringLiteral("keys_and_values"),
                               QStringLiteral("notes_and_events")};
    for (int index = 0; index < window->tabs->count(); ++index) {
        SCOPED_TRACE(window->tabs->tabText(index).toStdString());
        window->tabs->setCurrentIndex(index);
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(window->tabs->currentWidget());
        ASSERT_NE(page, nullptr);
        expect_within_reach(*page);
        if (index == window->data_tab_index)
            expect_room_for_five_rows(*page, *window->data_tab->data_table);
        if (index == window->notes_events_tab_index)
            expect_room_for_five_rows(*page, *window->notes_events_tab->table);
        // Repainted after the scrolling, for the picture only.
        QTest::qWait(200);
        save_screen(QStringLiteral("main_window_") + names.value(index));
    }
}

TEST_F(PlacementTest, DialogsOpenCentredOverTheMaximisedWindow) {
    expect_dialogs_open_centred(QStringLiteral("maximised_"));
}

// Over a window that is not maximised, smaller than the screen and away from
// its centre, so that a dialog centred on the screen is far off.
TEST_F(PlacementTest, DialogsOpenCentredOverASmallerWindowAwayFromTheScreensCentre) {
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(*window));
    ASSERT_NO_FATAL_FAILURE(wait_until_restored(*window));
    const QRect free = window->screen()->availableGeometry();
    // Wider than the footer's least width, which holds its longest state
    // words and any backup time from the start.
    QRect wanted(0, 0, std::max(free.width() * 3 / 4, window->minimumWidth() + 20),
                 free.height() * 3 / 5);
    wanted.moveCenter(QPoint(free.left() + free.width() * 42 / 100, free.center().y()));
    wanted.moveLeft(std::max(wanted.left(), free.left()));
    window->setGeometry(wanted);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<XPlacement> placed = x_placement(*window);
            return !window->isMaximized() && placed &&
                   placed->client.size() == device_rect(wanted).size();
        },
        20000));
    wait_until_placed(*window);
    const std::optional<XPlacement> placed = x_placement(*window);
    ASSERT_TRUE(placed.has_value());
    const QPoint off = placed->frame().center() - device_rect(free).center();
    ASSERT_GT(std::abs(off.x()), 10 * CENTRING_TOLERANCE * scale_factor())
        << "the window stands too near the screen's centre to tell the two apart";
    expect_dialogs_open_centred(QStringLiteral("small_window_"));
}

// Closes every modal window that opens while it lives, as a user pressing
// Escape would, after `check` has looked at the first: a modal that keeps
// coming back fails its test instead of holding it up. `at_show` looks at
// each as Qt is about to show it, before the event loop runs again.
class ModalCounter : public QObject {
public:
    explicit ModalCounter(std::function<void(QWidget&)> check,
                          std::function<void(QWidget&)> at_show = {})
        : _check(std::move(check)), _at_show(std::move(at_show)) {
        ExpectedModals::instance().wait_begins(this, nullptr);
        QApplication::instance()->installEventFilter(this);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _poll(); });
        _timer.start(5);
    }
    ~ModalCounter() override { ExpectedModals::instance().wait_ends(this); }
    int openings() const { return _openings; }
    bool open() const { return QApplication::activeModalWidget() != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !event->spontaneous() && widget != nullptr &&
            widget->isWindow() && widget->isModal() && _at_show)
            _at_show(*widget);
        return false;
    }

private:
    void _poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == _last) return;
        _last = modal;
        ExpectedModals::take(*modal);
        if (++_openings > 1) return press_key(*modal, Qt::Key_Escape);
        // From a timer of its own: this one keeps closing what opens while
        // the check waits.
        QTimer::singleShot(0, [this, first = QPointer<QWidget>(modal)] {
            if (first.isNull()) return;
            _check(*first);
            if (!first.isNull() && first->isVisible()) press_key(*first, Qt::Key_Escape);
        });
    }

    std::function<void(QWidget&)> _check;
    std::function<void(QWidget&)> _at_show;
    QPointer<QWidget> _last;
    int _openings = 0;
    QTimer _timer;
};

// The window taken out of its maximised state and maximised again, as the
// title bar's button does, until the server has it so.
void restore_and_maximise(QWidget& window) {
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(window));
    ASSERT_NO_FATAL_FAILURE(wait_until_restored(window));
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(window));
    ASSERT_NO_FATAL_FAILURE(wait_until_placed(window, [&] { return maximised_on_server(window); }));
}

// On a fresh data folder the about text opens by itself, once: over the
// window as the window manager maximised it, whatever order it mapped,
// exposed, moved and maximised the window in, wholly on the screen.
TEST_F(WindowManagerTest, TheFirstStartAboutTextOpensOnceCentredOverTheMaximisedWindow) {
    ModalCounter about(
        [&](QWidget& modal) {
            EXPECT_EQ(modal.windowTitle(), QStringLiteral("Vaspen - About and Terms"));
            wait_until_placed(modal);
            expect_placed_whole(modal);
            expect_texts_whole(modal);
            save_screen(QStringLiteral("first_start_about"));
        },
        [&](QWidget&) {
            // As the window manager has the window when the text is shown,
            // and as the program has it: the text opened as the window stood
            // there, not by the fallback for a window that never does.
            EXPECT_TRUE(maximised_on_server(*window)) << "opened before the window was maximised";
            EXPECT_TRUE(ui::stands_as_asked(*window))
                << "opened while the window did not stand as the window system has it";
        });
    open_window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return about.openings() > 0 && !about.open(); }, 20000))
        << "the about text did not open and close";
    // Shown, moved and maximised again, the window brings it back no more.
    ASSERT_NO_FATAL_FAILURE(restore_and_maximise(*window));
    QApplication::processEvents();
    EXPECT_EQ(about.openings(), 1);
    // The welcome tab's caption is whole.
    QPushButton* button = window->welcome_tab->security_button();
    EXPECT_EQ(button->text(), QStringLiteral("SET NEW PASSWORD"));
    EXPECT_GE(button->width(), button->sizeHint().width());
}

// A window manager that shows the window before it maximises it, held
// between the two. The program's record of the window, at its normal size
// fitted to the screen, fills the screen, where the program made it and
// where the window manager has not yet told it otherwise, and its frame
// reaches past the screen by less than a maximised window's borders may
// where the window manager has told it: the first-start about text waits
// until the window manager has maximised the window. Run only on a bare X
// server, where the test plays the window manager.
class HeldWindowManagerTest : public WindowManagerTest {};

TEST_F(HeldWindowManagerTest, TheFirstStartAboutTextWaitsUntilTheWindowIsMaximised) {
    ASSERT_FALSE(framed_by_a_window_manager()) << "run on a bare X server";
    struct Case {
        const char* name;
        // Where the frame stands, in Qt's pixels from the free area's corner.
        QPoint place;
        // Its title bar's height, in device pixels.
        int title;
        bool told;
    };
    const Case cases[] = {
        {"framed away from where the program made it, the program not told", {40, 30}, 0, false},
        {"framed where the program made it, the window a title bar lower, told", {0, 0}, 14, true},
    };
    HeldWindowManager manager;
    ASSERT_TRUE(manager.running());
    const QRect free = free_area();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text itself is not framed here: where it stands is the other
        // runs' to judge.
        ModalCounter about(
            [&](QWidget& modal) {
                EXPECT_EQ(modal.windowTitle(), QStringLiteral("Vaspen - About and Terms"));
            },
            [&](QWidget&) {
                EXPECT_TRUE(maximised_on_server(*window))
                    << "opened before the window was maximised";
                EXPECT_TRUE(ui::stands_as_asked(*window))
                    << "opened while the window did not stand as the window system has it";
            });
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, prompts);
        ASSERT_TRUE(near(device_rect(window->frameGeometry()), free))
            << "the program's record of the window does not fill the screen: "
            << rect_text(device_rect(window->frameGeometry())).toStdString();
        manager.frame(*window, free.topLeft() + device_rect(QRect(c.place, QSize())).topLeft(),
                      c.title, c.told);
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->isExposed(); }, 20000));
        // Each check of the program's on what it has been told so far.
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
        ASSERT_EQ(near(device_rect(window->geometry()), x_client(*window).value_or(QRect())),
                  c.told)
            << "the program has the window at " << rect_text(window->geometry()).toStdString();
        EXPECT_EQ(about.openings(), 0) << "opened while the window manager held the window";

        manager.maximise(free, device_rect(QRect(0, 0, 0, 24)).height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return about.openings() > 0 && !about.open(); }, 20000))
            << "the about text did not open and close";
        EXPECT_EQ(about.openings(), 1);
        window.reset();
    }
}

// The first dialog a new user meets after the about text, and the one each
// later start opens with.
TEST_F(WindowManagerTest, TheSetAndUnlockPasswordDialogsOpenCentred) {
    {
        ModalCounter about([](QWidget&) {});
        open_window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return about.openings() > 0 && !about.open(); }, 20000));
    }
    ASSERT_EQ(window->password_action->text(), QStringLiteral("Set &Password..."));
    for (int opening = 0; opening < OPENINGS; ++opening)
        expect_opens_centred([&] { window->password_action->trigger(); },
                             opening == 0 ? QStringLiteral("set_password") : QString());

    make_encrypted_store(paths.DATABASE_PATH);
    window->close();
    window.reset();
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_EQ(window->password_action->text(), QStringLiteral("&Unlock Password..."));
    for (int opening = 0; opening < OPENINGS; ++opening)
        expect_opens_centred([&] { window->password_action->trigger(); },
                             opening == 0 ? QStringLiteral("unlock_password") : QString());
}

// File > Restore Database...: past its question, the backup's password.
TEST_F(PlacementTest, TheBackupPasswordDialogOpensCentred) {
    const fs::path backup = temp_path(dir) / "family_records_backup_1.db";
    database.backup(backup);
    prompts.next_file = path_text(backup);
    for (int opening = 0; opening < OPENINGS; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        std::unique_ptr<ModalDriver> password;
        ModalDriver question([&](QWidget& box) {
            password = std::make_unique<ModalDriver>([&](QWidget& modal) {
                EXPECT_EQ(modal.windowTitle(), QStringLiteral("Backup Password"));
                wait_until_placed(modal);
                expect_placed_whole(modal);
                expect_texts_whole(modal);
                press_key(modal, Qt::Key_Escape);
            });
            wait_until_placed(box);
            click_button(box, QStringLiteral("Restore Database"));
        });
        window->restore_database_action->trigger();
    }
}

// How a user takes the window out of its maximised state: through its state,
// as a taskbar asks, or through the window manager's own command (its title
// bar's button, a double click or a key of its own), after which Qt may
// still believe the window maximised.
enum class Restore { ThroughItsState, ByTheWindowManager };

void set_maximised(QWidget& window, Restore how, bool maximised) {
    if (how == Restore::ThroughItsState) return x_ask_maximised(window, maximised);
    toggle_maximised_by_window_manager(window);
}

// Once restored, the window stands at 1280 by 900 where the free area holds
// that with its frame, and otherwise at the largest size that fits: wholly
// on the screen, its title bar included. On a screen smaller than its least
// size, it stands at that size from the free area's top left corner.
void expect_restored_whole_on_screen(QWidget& window) {
    const QRect free = free_area();
    const QSize normal = device_rect(QRect(0, 0, 1280, 900)).size();
    const int slack = rounding_slack();
    // Each way: the normal length where the free length holds it with the
    // frame, else the whole free length, less what rounding the frame to
    // Qt's pixels may cost on each edge, else the least length.
    const auto length_ok = [&](int client, int wanted, int shortest, int room, int frame,
                               int free_length) {
        if (wanted <= room) return std::abs(client - wanted) <= slack;
        if (shortest <= room) return free_length - frame <= 2 * slack;
        return std::abs(client - shortest) <= slack;
    };
    const auto as_expected = [&] {
        const std::optional<XPlacement> placed = x_placement(window);
        if (!placed) return false;
        const QRect frame = placed->frame();
        const QSize room = free.size().shrunkBy(placed->extents);
        // As the window's contents have it now: the footer's least width
        // follows its texts.
        const QSize least = device_rect(QRect(QPoint(0, 0), window.minimumSize())).size();
        return as_far_within(frame, free, least.grownBy(placed->extents)) &&
               length_ok(placed->client.width(), normal.width(), least.width(), room.width(),
                         frame.width(), free.width()) &&
               length_ok(placed->client.height(), normal.height(), least.height(), room.height(),
                         frame.height(), free.height());
    };
    // Once the window manager has given the window its normal state and the
    // program has done restoring it.
    const bool restored = QTest::qWaitFor(
        [&] {
            return normal_on_server(window) && placed_as_qt_has_it(window) &&
                   !ui::restoring(window) && as_expected();
        },
        20000);
    const std::optional<XPlacement> placed = x_placement(window);
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(restored)
        << "window " << rect_text(placed->client).toStdString() << " framed "
        << rect_text(placed->frame()).toStdString() << " in the free screen "
        << rect_text(free).toStdString() << (normal_on_server(window) ? "" : ", not restored")
        << (ui::restoring(window) ? ", still being restored" : "")
        << (placed_as_qt_has_it(window) ? "" : ", not where Qt has it") << "; Qt has "
        << rect_text(device_rect(window.geometry())).toStdString() << ", least "
        << rect_text(device_rect(QRect(QPoint(0, 0), window.minimumSize()))).toStdString();
    if (framed_by_a_window_manager()) {
        EXPECT_GT(placed->extents.top(), 0) << "no title bar";
    }
}

// Taken out of its maximised state `how` a user does it, twice, the window
// lies wholly on the screen each time; maximised again the same way.
void expect_restored_on_screen_each_time(QWidget& window, Restore how, const QString& screen_name) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_NO_FATAL_FAILURE(set_maximised(window, how, false));
        ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(window));
        if (round == 0) save_screen(screen_name);
        ASSERT_NO_FATAL_FAILURE(set_maximised(window, how, true));
        ASSERT_NO_FATAL_FAILURE(
            wait_until_placed(window, [&] { return maximised_on_server(window); }));
    }
}

TEST_F(PlacementTest, TheWindowRestoredThroughItsStateLiesWhollyOnTheScreen) {
    expect_restored_on_screen_each_time(*window, Restore::ThroughItsState,
                                        QStringLiteral("restored_window"));
}

// The window manager gives back the normal size the window had before it
// was first maximised, or keeps the maximised geometry and only takes the
// state away; Qt may not hear of it.
TEST_F(PlacementTest, TheWindowRestoredByTheWindowManagersOwnCommandLiesWhollyOnTheScreen) {
    expect_restored_on_screen_each_time(*window, Restore::ByTheWindowManager,
                                        QStringLiteral("restored_by_window_manager"));
}

// Over a window that reaches past the screen's right edge, a dialog opens
// as near its centre as the screen allows, wholly on the screen.
TEST_F(PlacementTest, ADialogOverAWindowPastTheScreensEdgeOpensWhollyOnTheScreen) {
    if (qEnvironmentVariable("VASPEN_WM") == QStringLiteral("openbox"))
        GTEST_SKIP() << "openbox moves a window back onto the screen when a dialog opens over it";
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(*window));
    ASSERT_NO_FATAL_FAILURE(wait_until_restored(*window));
    const QRect free = window->screen()->availableGeometry();
    QRect wanted(0, 0, std::max(free.width() * 3 / 5, window->minimumWidth()),
                 free.height() * 3 / 5);
    wanted.moveCenter(free.center());
    wanted.moveLeft(free.right() - wanted.width() * 3 / 5);
    window->setGeometry(wanted);
    ASSERT_NO_FATAL_FAILURE(wait_until_placed(*window));
    ASSERT_GT(x_placement(*window)->frame().right(), free_area().right())
        << "the window manager kept the window on the screen";
    for (int opening = 0; opening < OPENINGS; ++opening)
        expect_opens_centred([&] { window->how_to_use_action->trigger(); },
                             opening == 0 ? QStringLiteral("past_the_edge_help") : QString());
}

// Restored, the window is the user's: moved by its title bar, or, with no
// window manager, by a tool of the user's through the X server, it stays
// where it is put.
void expect_stays_where_the_user_moves_it(QWidget& window) {
    const XPlacement before = *x_placement(window);
    // Down and to the right, by the title bar away from its buttons.
    const QPoint by = device_rect(QRect(80, 32, 0, 0)).topLeft();
    if (framed_by_a_window_manager()) {
        const QPoint grip(before.frame().left() + std::min(before.frame().width() / 3, 300),
                          before.frame().top() + before.extents.top() / 2);
        drag_with_the_mouse(grip, grip + by, [] { QTest::qWait(30); });
    } else {
        x_move(window, before.client.topLeft() + by);
    }
    // Where the window manager put it, edge resistance and all.
    QRect put;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<XPlacement> placed = x_placement(window);
            if (!placed || !placed_as_qt_has_it(window)) return false;
            put = placed->client;
            return (put.topLeft() - before.client.topLeft()).manhattanLength() > by.x();
        },
        20000))
        << "the window manager did not move the window: it stands at "
        << rect_text(x_placement(window)->client).toStdString();
    // Longer than the program ever took to put it back.
    QTest::qWait(3000);
    EXPECT_EQ(rect_text(x_placement(window)->client), rect_text(put)) << "put back";
    EXPECT_FALSE(ui::restoring(window));
}

TEST_F(PlacementTest, TheWindowRestoredStaysWhereTheUserMovesIt) {
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(*window));
    ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(*window));
    expect_stays_where_the_user_moves_it(*window);
}

// On a screen narrower than the window's least size; run only there.
class SmallScreenTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(unlock_store());
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, prompts);
        window->showMaximized();
        // Its least size is known once it is laid out for the screen, which
        // a busy machine may finish only after the window is placed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return placed_as_qt_has_it(*window) &&
                       least_frame_size(*window, {}).width() > free_area().width();
            },
            20000))
            << "not placed, or run on a screen no narrower than the window's least width: "
            << least_frame_size(*window, {}).width() << " against " << free_area().width();
    }
};

// Shown maximised, the window is narrower than its least width, which Qt
// then asks for: openbox takes the maximised state away. Fitted once as far
// onto the screen as it goes, it then stays where the user moves it.
TEST_F(SmallScreenTest, TheWindowRestoredStaysWhereTheUserMovesIt) {
    ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(*window));
    save_screen(QStringLiteral("small_screen_restored"));
    expect_stays_where_the_user_moves_it(*window);
    save_screen(QStringLiteral("small_screen_moved"));
}

// Runs what the program has queued so far: what is queued after it runs last.
void run_what_is_queued() {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
}

// Taken out of its maximised state by the window manager's own command, the
// window meets a window manager that takes the state away first and gives
// the normal geometry and frame only after: the program meets the window
// half way, fits it by the maximised frame, and that request reaches the
// window manager only once it has restored the window, when Qt already has
// the window where the program now wants it. The program must still have
// the last word. The window manager is held at each of those two moments
// until the program has met the window there.
TEST_F(SmallScreenTest, TheWindowRestoredByAWindowManagerHeldBetweenItsStepsEndsOnTheScreen) {
    const std::unique_ptr<WindowManagerGate> gate = WindowManagerGate::of_run();
    if (!gate) GTEST_SKIP() << "run where the window manager's requests pass a gate";
    ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(*window));
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(*window));
    ASSERT_NO_FATAL_FAILURE(
        wait_until_placed(*window, [&] { return maximised_on_server(*window); }));
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Once the state is gone, until the program has met the window so.
    gate->hold_after(XCB_CHANGE_PROPERTY, id, x_atom("_NET_WM_STATE"));
    ASSERT_NO_FATAL_FAILURE(toggle_maximised_by_window_manager(*window));
    ASSERT_TRUE(gate->wait_until_held());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::restoring(*window); }, 20000));
    ASSERT_NO_FATAL_FAILURE(run_what_is_queued());
    x_sync();
    // Once the window has its normal geometry, until the program has met it so.
    gate->hold_after(XCB_CONFIGURE_WINDOW, id,
                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                         XCB_CONFIG_WINDOW_HEIGHT);
    gate->go();
    ASSERT_TRUE(gate->wait_until_held());
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed_as_qt_has_it(*window); }, 20000));
    ASSERT_NO_FATAL_FAILURE(run_what_is_queued());
    x_sync();
    gate->go();
    ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(*window));
    save_screen(QStringLiteral("small_screen_restored_half_way"));
}

// Holds the program, its event loop and all, until the X server shows
// `window` and not maximised; false where it does not within the wait.
bool hold_until_shown_not_maximised(const QWidget& window) {
    for (int waited = 0; waited < 20000; waited += 10) {
        if (x_client(window) && !x_maximised(window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Where the window manager never maximises the window: set so for the
// program, one that knows no maximised state, or none at all. Run only
// there.
class NotMaximisedTest : public WindowManagerTest {
protected:
    // Shown maximised as the program starts, the window stands at 1280 by
    // 900 where the free area holds that with its frame, else at the largest
    // size that fits, as far on the free area as its least size allows, its
    // title bar within reach; nothing waits for a maximised state that never
    // comes. The first-start about text opens once, over the window as it
    // then stands. Moved by the user, the window stays, and the text does not
    // come back. All the while, the window manager's announcement is read
    // once. The screen is saved under `screen_name`.
    void expect_shown_maximised_to_stand_on_the_free_area(const QString& screen_name) {
        const AnnouncementReads::Tally before = announcement_reads->tally();
        ModalCounter about(
            [&](QWidget& modal) {
                EXPECT_EQ(modal.windowTitle(), QStringLiteral("Vaspen - About and Terms"));
                wait_until_placed(modal);
                expect_placed_whole(modal);
            },
            [&](QWidget&) {
                EXPECT_TRUE(as_far_on_screen_as_it_goes(*window) && !ui::restoring(*window))
                    << "opened before the window stood on the screen";
                EXPECT_TRUE(ui::stands_as_asked(*window))
                    << "opened while the window did not stand as the window system has it";
            });
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, prompts);
        window->showMaximized();
        // As on a busy machine: the program runs again only once the window
        // manager has shown the window in its normal state. The program's
        // first look at the window then finds its request refused.
        ASSERT_TRUE(hold_until_shown_not_maximised(*window))
            << "the window manager did not show the window in its normal state";
        ASSERT_TRUE(QTest::qWaitFor([&] { return about.openings() > 0 && !about.open(); }, 20000))
            << "the about text did not open and close";
        ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(*window));
        // Painted anew where the about text stood, for the picture only.
        QTest::qWait(200);
        save_screen(screen_name);
        expect_stays_where_the_user_moves_it(*window);
        QApplication::processEvents();
        EXPECT_EQ(about.openings(), 1);
        expect_announcement_read_once(before);
    }
};

TEST_F(NotMaximisedTest, TheWindowShownMaximisedStandsOnTheFreeAreaWithItsFrame) {
    expect_shown_maximised_to_stand_on_the_free_area(QStringLiteral("not_maximised"));
}

// Where the window manager is replaced as the program runs, as a user's
// session may do it: openbox, at the start of each test, gives way to twm.
// Run only there.
class ReplacedWindowManagerTest : public NotMaximisedTest {
protected:
    void SetUp() override {
        NotMaximisedTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            replace_window_manager(QStringLiteral("TERM"), QStringLiteral("openbox")));
    }
};

// openbox, the window maximised, ends and twm takes over: it frames the
// window where it stands, its title bar above the screen. A new frame from a
// window manager is no move of the user's: the window must then stand on the
// free area with its frame, as a restored one does, and stay where the user
// then moves it. twm takes over only once the window stands without a
// window manager, as it does when twm starts late. openbox's announcement is
// read once, and read again once openbox has ended.
TEST_F(ReplacedWindowManagerTest, TheMaximisedWindowIsFittedOnceAnotherWindowManagerTakesOver) {
    ASSERT_NO_FATAL_FAILURE(unlock_store());
    const AnnouncementReads::Tally before = announcement_reads->tally();
    ASSERT_NO_FATAL_FAILURE(open_window());
    expect_announcement_read_once(before);
    const AnnouncementReads::Tally under_openbox = announcement_reads->tally();
    ASSERT_NO_FATAL_FAILURE(replace_window_manager(QStringLiteral("TERM"), QStringLiteral("none")));
    ASSERT_NO_FATAL_FAILURE(wait_until_restored(*window));
    ASSERT_NO_FATAL_FAILURE(replace_window_manager(QStringLiteral("TERM"), QStringLiteral("twm")));
    // twm frames the windows it finds once it has taken the screen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<XPlacement> placed = x_placement(*window);
            return placed && placed->extents.top() > 0;
        },
        20000))
        << "twm did not frame the window";
    ASSERT_NO_FATAL_FAILURE(expect_restored_whole_on_screen(*window));
    save_screen(QStringLiteral("window_manager_replaced"));
    expect_stays_where_the_user_moves_it(*window);
    // Read again once openbox had ended, and after that only as often as the
    // announcement changed: twm announces nothing.
    const AnnouncementReads::Tally after_openbox = announcement_reads->tally() - under_openbox;
    EXPECT_GE(after_openbox.reads(), 1) << "openbox's announcement was kept once it had ended";
    EXPECT_LE(after_openbox.reads(), after_openbox.changes);
}

// openbox is killed, which leaves its announcement of the maximised states
// on the root, and twm takes over before the program starts: nothing
// maximises the window, and it must stand as where no window manager does.
TEST_F(ReplacedWindowManagerTest, AfterAWindowManagerWasKilledTheWindowStandsOnTheFreeArea) {
    ASSERT_NO_FATAL_FAILURE(replace_window_manager(QStringLiteral("KILL"), QStringLiteral("twm")));
    expect_shown_maximised_to_stand_on_the_free_area(
        QStringLiteral("window_manager_killed_then_not_maximised"));
}

}  // namespace
}  // namespace vaspen::test
