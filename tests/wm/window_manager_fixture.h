#pragma once

// The real main window over a real store, shown maximised on Qt's X11
// platform in an X server of its own with a window manager
// (tests/support/under_window_manager.sh), and how what the user sees is
// judged there: where the X server has each window and its frame, in device
// pixels, and whether its texts are whole. Qt's cached frame is sometimes
// stale, so placement is read from the server.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <iostream>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/path_text.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "ui/modal_driver.h"
#include "ui/prompts.h"
#include "ui/restored_on_screen.h"
#include "ui/shown_whole.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"
#include "wm/announcement_reads.h"
#include "wm/x_placement.h"

namespace vaspen::test {

namespace fs = std::filesystem;

// How far, in Qt's pixels, a window's centre may lie from the centre of the
// window it opens over: a box is framed a little differently (borders).
constexpr int CENTRING_TOLERANCE = 8;

// Whether a window manager frames the windows in this run.
inline bool framed_by_a_window_manager() {
    return qEnvironmentVariable("VASPEN_WM") != QStringLiteral("none");
}

// Qt's scale factor in this run: device pixels per pixel of Qt's.
inline qreal scale_factor() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

// A rectangle of Qt's pixels in device pixels (the screen lies at the origin).
inline QRect device_rect(const QRect& logical) {
    const qreal f = scale_factor();
    return {static_cast<int>(std::lround(logical.x() * f)),
            static_cast<int>(std::lround(logical.y() * f)),
            static_cast<int>(std::lround(logical.width() * f)),
            static_cast<int>(std::lround(logical.height() * f))};
}

inline QString rect_text(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The free area of the screen, in device pixels, as the window manager keeps
// it; Qt's, in its own pixels, may be a device pixel larger.
inline QRect free_area() {
    const std::optional<QRect> area = x_work_area();
    return area ? *area : device_rect(QGuiApplication::primaryScreen()->availableGeometry());
}

// Device pixels by which rounding to and from Qt's pixels may move an edge.
inline int rounding_slack() { return static_cast<int>(std::ceil(scale_factor())) + 1; }

inline bool near(const QRect& a, const QRect& b) {
    const int slack = rounding_slack();
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack &&
           std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

// Whether the X server shows `window`, framed, where Qt has it, and Qt has
// learnt that it is shown (it paints only then).
inline bool placed_as_qt_has_it(const QWidget& window) {
    const std::optional<XPlacement> placed = x_placement(window);
    return placed && near(placed->client, device_rect(window.geometry())) &&
           window.windowHandle()->isExposed();
}

// Waits until the window manager shows `window`, framed, where Qt has it, at a
// size within its least and greatest, and `also` holds: no request of Qt's or
// the window manager's is left under way. The limit only keeps a broken run
// from hanging.
inline void wait_until_placed(QWidget& window, const std::function<bool()>& also = {}) {
    const bool placed = QTest::qWaitFor(
        [&] {
            // Every event the X server sent Qt so far handled: a window
            // manager may tell of a passing geometry after the one that
            // stands, and Qt's record would fall back to it after the wait.
            QGuiApplication::sync();
            const QSize bounded =
                window.size().expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
            return placed_as_qt_has_it(window) && window.size() == bounded && (!also || also());
        },
        20000);
    const std::optional<XPlacement> last = x_placement(window);
    ASSERT_TRUE(placed) << window.windowTitle().toStdString() << " never came to stand: Qt has "
                        << rect_text(device_rect(window.geometry())).toStdString()
                        << ", the server "
                        << (last ? rect_text(last->client).toStdString() + " framed " +
                                       rect_text(last->frame()).toStdString()
                                 : std::string("nothing"))
                        << (x_maximised(window) ? ", maximised" : "") << ", free screen "
                        << rect_text(free_area()).toStdString() << "; " << x_focus_text(window);
}

// The least size of `window` in device pixels, with the frame `extents`.
inline QSize least_frame_size(const QWidget& window, const QMargins& extents) {
    return device_rect(QRect(QPoint(0, 0), window.minimumSize())).size().grownBy(extents);
}

// Whether `frame` covers `area` as a maximised window's frame does: each
// edge on the area's, give or take rounding, or beyond it by no more than a
// border that some window managers keep past the screen's edge. Where a
// frame of `least` size is longer than the area, its far edge lies beyond.
inline bool covers_as_maximised(const QRect& frame, const QRect& area, QSize least = {}) {
    const int slack = rounding_slack();
    const int border = static_cast<int>(std::ceil(12 * scale_factor()));
    const auto covers = [&](int edge, int limit, int outward) {
        const int beyond = (edge - limit) * outward;
        return beyond >= -slack && beyond <= border;
    };
    const bool wider = least.width() > area.width();
    const bool higher = least.height() > area.height();
    return covers(frame.left(), area.left(), -1) && covers(frame.top(), area.top(), -1) &&
           (wider ? frame.right() > area.right() : covers(frame.right(), area.right(), 1)) &&
           (higher ? frame.bottom() > area.bottom() : covers(frame.bottom(), area.bottom(), 1));
}

// Whether `client` lies within `area` along each axis where a frame of
// `least` size fits it.
inline bool within_where_it_fits(const QRect& client, const QRect& area, QSize least) {
    const int slack = rounding_slack();
    const auto within = [&](int low, int high, int area_low, int area_high) {
        return low >= area_low - slack && high <= area_high + slack;
    };
    return (least.width() > area.width() ||
            within(client.left(), client.right(), area.left(), area.right())) &&
           (least.height() > area.height() ||
            within(client.top(), client.bottom(), area.top(), area.bottom()));
}

// Whether the window manager has `window` maximised: so marked, framed with
// its title bar, its frame filling the free area and the window itself
// within it. Before a window manager frames it, the window carries the state
// Qt asked for, and at a normal size fitted to the free area it fills that
// too; fluxbox frames it so, past the free area, before it maximises it.
inline bool maximised_on_server(const QWidget& window) {
    const std::optional<XPlacement> placed = x_placement(window);
    if (!placed || !x_maximised(window)) return false;
    const QRect area = free_area();
    const QSize least = least_frame_size(window, placed->extents);
    return (!framed_by_a_window_manager() || placed->extents.top() > 0) &&
           covers_as_maximised(placed->frame(), area, least) &&
           within_where_it_fits(placed->client, area, least);
}

// Whether Qt has learnt the frame the window manager gave `window`: the
// frame's extents reach Qt apart from the window's place and size, and a
// dialog opened before they do is centred over the frame Qt had before.
inline bool frame_as_qt_has_it(const QWidget& window) {
    const std::optional<XPlacement> placed = x_placement(window);
    if (!placed) return false;
    const QMargins qt = window.windowHandle()->frameMargins();
    const auto near_edge = [&](int logical, int device) {
        return std::abs(std::lround(logical * scale_factor()) - device) <= rounding_slack();
    };
    return near_edge(qt.left(), placed->extents.left()) &&
           near_edge(qt.top(), placed->extents.top()) &&
           near_edge(qt.right(), placed->extents.right()) &&
           near_edge(qt.bottom(), placed->extents.bottom());
}

// Whether the window manager has `window` in its normal state.
inline bool normal_on_server(const QWidget& window) {
    return x_placement(window).has_value() && !x_maximised(window);
}

// Whether `frame` lies as far within `area` as a frame of `least` size can:
// wholly within it each way it fits, and from the area's start each way it
// is longer, its title bar within reach.
inline bool as_far_within(const QRect& frame, const QRect& area, QSize least) {
    const int slack = rounding_slack();
    const auto along = [&](int start, int length, int area_start, int area_length, int shortest) {
        if (shortest <= area_length)
            return start >= area_start && start + length <= area_start + area_length;
        return std::abs(start - area_start) <= slack;
    };
    return along(frame.left(), frame.width(), area.left(), area.width(), least.width()) &&
           along(frame.top(), frame.height(), area.top(), area.height(), least.height());
}

// Whether `window` lies as far within the free area as its least size allows.
inline bool as_far_on_screen_as_it_goes(const QWidget& window) {
    const std::optional<XPlacement> placed = x_placement(window);
    return placed &&
           as_far_within(placed->frame(), free_area(), least_frame_size(window, placed->extents));
}

// Waits until `window`, taken out of its maximised state, stands in its
// normal state as far on the screen as it goes, as the program keeps it,
// and the program has done restoring it: a move now is the user's.
inline void wait_until_restored(QWidget& window) {
    wait_until_placed(window, [&] {
        return normal_on_server(window) && as_far_on_screen_as_it_goes(window) &&
               !ui::restoring(window);
    });
}

// Runs the window manager's own maximise command on `window`, which takes it
// out of its maximised state or back in, as the title bar's button does:
// through the key the run binds to it, the window being the active one.
// Right after a dialog over the window closed, fluxbox may let the key pass
// unused (about once in a few hundred runs under load) though it names the
// window active; where its state has not changed a while later, the key is
// pressed once more, as a user would.
inline void toggle_maximised_by_window_manager(QWidget& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow() && x_active(window); }, 20000))
        << "the window manager did not make the window the active one";
    const bool maximised = x_maximised(window);
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(press_key_on_keyboard(WINDOW_MANAGER_MAXIMISE_KEY));
        if (QTest::qWaitFor([&] { return x_maximised(window) != maximised; }, 5000)) return;
        std::cerr << "the window manager let the maximise key pass unused (" << x_focus_text(window)
                  << ")\n";
    }
    FAIL() << "the window manager left the window " << (maximised ? "maximised" : "not maximised")
           << " after two presses of its maximise key (" << x_focus_text(window) << ")";
}

// Has the run's window manager replaced, as a user's session may do: the
// running one stopped by `signal` ("TERM", or "KILL", which leaves its
// announcement on the root behind), and `next` started ("none": none), until
// it manages the screen (tests/support/under_window_manager.sh). The limit
// only keeps a broken run from hanging.
inline void replace_window_manager(const QString& signal, const QString& next) {
    const QString folder = qEnvironmentVariable("VASPEN_WM_REPLACE");
    ASSERT_FALSE(folder.isEmpty()) << "run under tests/support/under_window_manager.sh";
    const auto done = [&] {
        QFile file(folder + QStringLiteral("/done"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    };
    const int before = done();
    QSaveFile request(folder + QStringLiteral("/request"));
    ASSERT_TRUE(request.open(QIODevice::WriteOnly));
    request.write((signal + u' ' + next + u'\n').toUtf8());
    ASSERT_TRUE(request.commit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done() > before; }, 240000))
        << next.toStdString() << " did not take over";
}

// Closes each modal window that no one in the test waits for or has taken,
// as a user pressing Escape would, and fails the test: a dialog that comes
// back is found, and holds nothing up.
class UnexpectedModals {
public:
    UnexpectedModals() {
        QObject::connect(&_timer, &QTimer::timeout, [this] { _poll(); });
        _timer.start(10);
    }

private:
    void _poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !ExpectedModals::instance().unexpected(*modal)) return;
        ADD_FAILURE() << "a dialog no one expected opened: " << modal->windowTitle().toStdString();
        ExpectedModals::take(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    QTimer _timer;
};

// `frame` moved by as little as it takes to lie within `area`.
inline QRect kept_within(QRect frame, const QRect& area) {
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

// Wholly on the screen's free area with its title bar (where a window
// manager frames it), centred over the
// window that owns it as far as the free area allows, exactly as large as Qt
// made it, and every button inside it; judged by where the X server has the
// frames.
inline void expect_placed_whole(QWidget& dialog) {
    const QWidget* owner =
        dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    ASSERT_NE(owner, nullptr);
    const std::optional<XPlacement> placed = x_placement(dialog);
    const std::optional<XPlacement> under = x_placement(*owner);
    ASSERT_TRUE(placed && under);
    const QRect screen = free_area();
    const QRect frame = placed->frame();
    SCOPED_TRACE("frame " + rect_text(frame).toStdString() + " over " +
                 rect_text(under->frame()).toStdString() + ", free screen " +
                 rect_text(screen).toStdString());
    EXPECT_TRUE(screen.contains(frame)) << "not wholly on the screen";
    if (framed_by_a_window_manager()) {
        EXPECT_GT(placed->extents.top(), 0) << "no title bar";
    }
    QRect centred(QPoint(0, 0), frame.size());
    centred.moveCenter(under->frame().center());
    const QPoint off = frame.center() - kept_within(centred, screen).center();
    const double tolerance = CENTRING_TOLERANCE * scale_factor();
    EXPECT_LE(std::abs(off.x()), tolerance) << "not centred across the window";
    EXPECT_LE(std::abs(off.y()), tolerance) << "not centred down the window";
    // The size it fixes (a box), or its least size (a dialog), in whole
    // device pixels: a pixel short, the foot of its last text line is lost.
    const QSize least = device_rect(QRect(QPoint(0, 0), dialog.minimumSize())).size();
    if (dialog.minimumSize() == dialog.maximumSize()) {
        EXPECT_EQ(placed->client.size(), least) << "not the size it fixes, in device pixels";
    } else {
        EXPECT_GE(placed->client.width(), least.width()) << "narrower than its least width";
        EXPECT_GE(placed->client.height(), least.height()) << "lower than its least height";
    }
    EXPECT_EQ(dialog.size().expandedTo(dialog.minimumSize()), dialog.size())
        << "smaller than its least size";
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        const QRect in_dialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog.rect().contains(in_dialog)) << button->text().toStdString();
    }
}

// Whether `dialog` is as high as its layout needs at its width and each of its
// wrapping texts as high as its lines: the layout has acted on its last change.
inline bool texts_laid_out(QWidget& dialog) {
    QLayout* layout = dialog.layout();
    if (layout != nullptr && layout->hasHeightForWidth() &&
        dialog.height() < layout->totalHeightForWidth(dialog.width()))
        return false;
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    return std::all_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return !label->isVisible() || !label->wordWrap() ||
               label->height() >= label->heightForWidth(label->width());
    });
}

// As high as its layout needs at its width, every text whole inside it.
inline void expect_texts_whole(QWidget& dialog) {
    QLayout* layout = dialog.layout();
    ASSERT_NE(layout, nullptr);
    if (layout->hasHeightForWidth()) {
        EXPECT_GE(dialog.height(), layout->totalHeightForWidth(dialog.width()));
    }
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        const QRect in_dialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        EXPECT_TRUE(dialog.rect().contains(in_dialog));
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) {
            expect_words_whole(*label);
        }
    }
}

// On the screen's own pixels, each "_" of the last line of `label`'s text
// shows ink below the line's baseline: a window a device pixel lower than
// its texts need loses just that.
inline void expect_last_line_painted_whole(QLabel& label) {
    // Painted now, as it stands: a window just placed may not have been yet.
    label.window()->repaint();
    const auto* document = label.findChild<QTextDocument*>();
    ASSERT_NE(document, nullptr) << "the label's text is not selectable";
    const QTextBlock block = document->lastBlock();
    const QTextLayout* layout = block.layout();
    ASSERT_TRUE(layout != nullptr && layout->lineCount() > 0);
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    const QString text = block.text().mid(line.textStart(), line.textLength());
    SCOPED_TRACE("last line: " + text.toStdString());
    ASSERT_TRUE(text.contains(u'_')) << "no \"_\" in the last line to witness it";

    // Where the label paints its document: at the top of its contents, or
    // centred down them where it is vertically centred.
    const QRect contents = label.contentsRect().marginsRemoved(
        QMargins(label.margin(), label.margin(), label.margin(), label.margin()));
    const qreal height = document->documentLayout()->documentSize().height();
    const qreal down = (label.alignment() & Qt::AlignVCenter)
                           ? std::max<qreal>((contents.height() - height) / 2, 0)
                           : 0;
    QWidget& window = *label.window();
    const QPointF origin = QPointF(label.mapTo(&window, contents.topLeft())) + QPointF(0, down) +
                           document->documentLayout()->blockBoundingRect(block).topLeft();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_EQ(shown.size(), device_rect(window.rect()).size());
    const qreal f = scale_factor();
    const qreal top = (origin.y() + line.y() + line.ascent()) * f;
    const qreal bottom = (origin.y() + line.y() + line.height()) * f;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'_') continue;
        const auto at = static_cast<int>(line.textStart() + i);
        const qreal left = (origin.x() + line.cursorToX(at)) * f;
        const qreal right = (origin.x() + line.cursorToX(at + 1)) * f;
        bool ink = false;
        for (int y = static_cast<int>(top); y < std::min<qreal>(bottom, shown.height()); ++y)
            for (int x = static_cast<int>(left); x < std::min<qreal>(right, shown.width()); ++x)
                ink = ink || qGray(shown.pixel(x, y)) < 128;
        EXPECT_TRUE(ink) << "the \"_\" at " << i << " is not painted";
    }
}

// The whole screen as the user sees it, for people to look at.
inline void save_screen(const QString& name) {
    const QString folder = QStringLiteral(VASPEN_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    QString run = qEnvironmentVariable("VASPEN_WM") + QLatin1Char('_') +
                  qEnvironmentVariable("VASPEN_WM_SCREEN");
    if (scale_factor() != 1) run += QStringLiteral("@") + QString::number(scale_factor());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder + QStringLiteral("/wm_") + name + QLatin1Char('_') + run + QStringLiteral(".png")));
}

// The real boxes, with the file dialogs answered by the test.
class ScriptedFiles : public ui::QtPrompts {
public:
    QString next_file;

protected:
    QString file_name(FileKind, QWidget*, const QString&, const QString&, const QString&) override {
        return next_file;
    }
};

// The program's objects over a data folder of their own. The window is
// opened by each test, after it has prepared the store.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under tests/support/under_window_manager.sh";
        const QString expected = qEnvironmentVariable("VASPEN_WM_SCREEN");
        EXPECT_EQ(rect_text(device_rect(QGuiApplication::primaryScreen()->geometry())),
                  QStringLiteral("0,0 ") + expected);
        ASSERT_NO_FATAL_FAILURE(reserve_panel());
        fs::create_directories(paths.SOURCE_DIRECTORY);
        write_bytes(paths.SOURCE_DIRECTORY / "about.txt", "About Vaspen\n");
        write_bytes(paths.SOURCE_DIRECTORY / "instructions.txt", "How to use Vaspen\n");
        database.initialize();
        unexpected_modals = std::make_unique<UnexpectedModals>();
        announcement_reads = std::make_unique<AnnouncementReads>();
    }

    // An encrypted store, unlocked.
    void unlock_store() {
        make_encrypted_store(paths.DATABASE_PATH);
        security.unlock(FIXTURE_PASSWORD);
    }

    // Built and shown maximised, as the program starts, and placed.
    void open_window() {
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, prompts);
        window->showMaximized();
        // A window manager may show it first at its normal size.
        ASSERT_NO_FATAL_FAILURE(wait_until_placed(
            *window, [&] { return maximised_on_server(*window) && frame_as_qt_has_it(*window); }));
        ASSERT_TRUE(window->isMaximized());
    }

    // Since `from`, one window read the window manager's announcement once,
    // however often its state was checked, and once more at most for each
    // change of the announcement.
    void expect_announcement_read_once(const AnnouncementReads::Tally& from = {}) const {
        const AnnouncementReads::Tally since = announcement_reads->tally() - from;
        EXPECT_GE(since.reads(), 1) << "never read: the count sees none of the program's requests";
        EXPECT_LE(since.reads(), 1 + since.changes)
            << "read " << since.reads() << " times, the announcement changed " << since.changes
            << " times";
    }

    // A folder whose name alone is wider than the widest box.
    fs::path long_folder() const {
        const fs::path folder = temp_path(dir) / "Family Records" /
                                platform::to_path(QString(240, u'N') + QStringLiteral("_XH"));
        fs::create_directories(folder);
        return folder;
    }

    QTemporaryDir dir;
    AppPaths paths = make_app_paths(temp_path(dir) / "bin", temp_path(dir) / "data");
    Database database{paths.DATABASE_PATH};
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen_service{vaspen_repository, security};
    NotesEventsRepository notes_events_repository{database};
    NotesEventsService notes_events_service{notes_events_repository, security};
    ScriptedFiles prompts;
    std::unique_ptr<UnexpectedModals> unexpected_modals;
    // From before any window is made.
    std::unique_ptr<AnnouncementReads> announcement_reads;
    std::unique_ptr<MainWindow> window;

private:
    // A panel along the screen's top or foot where the run asks for one
    // (VASPEN_WM_PANEL: "top" or "foot", a colon and its height in device
    // pixels), as a laptop's desktop has.
    void reserve_panel() {
        const QStringList asked = qEnvironmentVariable("VASPEN_WM_PANEL").split(u':');
        if (asked.size() != 2) return;
        const int height = asked[1].toInt();
        ASSERT_TRUE(height > 0 &&
                    (asked[0] == QStringLiteral("top") || asked[0] == QStringLiteral("foot")))
            << "VASPEN_WM_PANEL: " << asked.join(u':').toStdString();
        const bool top = asked[0] == QStringLiteral("top");
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect whole = device_rect(screen->geometry());
        // Beside the window manager's own panels.
        QRect free = x_work_area().value_or(whole);
        if (top)
            free.setTop(std::max(free.top(), height));
        else
            free.setBottom(std::min(free.bottom(), whole.bottom() - height));
        panel = std::make_unique<ReservedStrip>(
            top ? ReservedStrip::Edge::Top : ReservedStrip::Edge::Foot, height);
        // As the window manager has it, and Qt has learnt it.
        const bool kept = QTest::qWaitFor(
            [&] {
                return x_work_area() == free &&
                       near(device_rect(screen->availableGeometry()), free);
            },
            20000);
        ASSERT_TRUE(kept) << "the window manager kept no room for the panel: "
                          << rect_text(screen->availableGeometry()).toStdString();
    }

    std::unique_ptr<ReservedStrip> panel;
};

}  // namespace vaspen::test
