// The main window over a real store in a temporary data directory: its
// frame, the gating by the security state, the footer and health display,
// the help texts and about check, and the naming flow. Boxes go to the fake
// prompts, dialogs to the scripted runner (or, once each, the real exec()).
#include "main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolTip>

#include "ui/footer_lines.h"
#include "ui/main_window_fixture.h"
#include "ui/shown_whole.h"
#include "ui/status_footer.h"
#include "version.h"

namespace vaspen::test {
namespace {

// ---- Frame --------------------------------------------------------------------------

TEST_F(MainWindowTest, FrameMenusTabsAndTimers) {
    // The fixture's open() builds the window without showing it, as the visibility check confirms.
    MainWindow& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vaspen - v260824.0003"));
    // 1280 by 900, as far as the screen holds it: 1280 by 800 here.
    EXPECT_EQ(w.size(), QSize(1280, 900).boundedTo(w.screen()->availableGeometry().size()));
    EXPECT_FALSE(w.isVisible());

    EXPECT_EQ(action_texts(w.menuBar()),
              QStringList(
                  {QStringLiteral("&File"), QStringLiteral("&Security"), QStringLiteral("&Help")}));
    const QList<QAction*> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->menu(), w.file_menu);
    EXPECT_EQ(menus[2]->menu(), w.help_menu);
    // The "---" entry marks the separator. It takes a slot in actions(), and the index arithmetic
    // further down relies on that slot.
    EXPECT_EQ(action_texts(w.file_menu),
              QStringList({"&Backup Database...", "&Restore Database...", "R&eset Database...",
                           "&Name Database...", "---", "E&xit"}));
    // Each item of a menu has a letter of its own: Alt and a letter shared by
    // two would reach the one not meant.
    for (const QMenu* menu : {w.file_menu, menus[1]->menu(), w.help_menu}) {
        // The letter after '&' is lower-cased, so 'E' and 'e' count as a clash. Texts without '&',
        // or with '&' as the last character, are skipped.
        QSet<QChar> letters;
        for (const QAction* action : menu->actions()) {
            const qsizetype mark = action->text().indexOf(u'&');
            if (mark < 0 || mark + 1 >= action->text().size()) continue;
            const QChar letter = action->text()[mark + 1].toLower();
            EXPECT_FALSE(letters.contains(letter)) << action->text().toStdString();
            letters.insert(letter);
        }
    }
    EXPECT_EQ(action_texts(menus[1]->menu()),
              QStringList({"Set &Password...", "&Change Password...", "&Lock"}));
    EXPECT_EQ(action_texts(w.help_menu),
              QStringList({"&How to Use...", "&Features...", "---", "&About..."}));
    // The window's named action members must be the very objects in the menus, in this order. That
    // means the first four File items (the separator at index 4 and Exit are left out), all three
    // Security items, the first two Help items and About at index 3, skipping the separator.
    const QList<QAction*> members = {w.backup_database_action,
                                     w.restore_database_action,
                                     w.reset_database_action,
                                     w.name_database_action,
                                     w.password_action,
                                     w.change_password_action,
                                     w.lock_action,
                                     w.how_to_use_action,
                                     w.changes_action,
                                     w.about_action};
    ASSERT_EQ(w.help_menu->actions().size(), 4);
    QList<QAction*> listed = w.file_menu->actions().mid(0, 4);
    listed << menus[1]->menu()->actions() << w.help_menu->actions().mid(0, 2)
           << w.help_menu->actions().at(3);
    EXPECT_EQ(listed, members);
    // No menu item has a shortcut, status tip, icon or check state.
    for (QAction* action :
         w.file_menu->actions() + menus[1]->menu()->actions() + w.help_menu->actions()) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_TRUE(action->shortcut().isEmpty());
        EXPECT_TRUE(action->statusTip().isEmpty());
        EXPECT_TRUE(action->icon().isNull());
        EXPECT_FALSE(action->isCheckable());
    }

    EXPECT_EQ(w.centralWidget(), w.tabs);
    ASSERT_EQ(w.tabs->count(), 3);
    EXPECT_EQ(w.welcome_tab_index, 0);
    EXPECT_EQ(w.data_tab_index, 1);
    EXPECT_EQ(w.notes_events_tab_index, 2);
    // Each tab in a page that scrolls it where the window is smaller.
    const auto page_content = [&](int index) -> QWidget* {
        auto* page = qobject_cast<QScrollArea*>(w.tabs->widget(index));
        return page != nullptr ? page->widget() : nullptr;
    };
    EXPECT_EQ(page_content(0), w.welcome_tab);
    EXPECT_EQ(page_content(1), w.data_tab);
    EXPECT_EQ(page_content(2), w.notes_events_tab);
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Welcome"));
    EXPECT_EQ(w.tabs->tabText(1), QStringLiteral("Keys and Values"));
    EXPECT_EQ(w.tabs->tabText(2), QStringLiteral("Notes and Events"));
    EXPECT_EQ(w.tabs->currentIndex(), 0);

    // The status message timer and the login transition timer fire once. The health timer repeats
    // and is already running after construction. All three are children of the window, so they go
    // with it.
    EXPECT_TRUE(w.status_message_timer->isSingleShot());
    EXPECT_FALSE(w.status_message_timer->isActive());
    EXPECT_TRUE(w.login_transition_timer->isSingleShot());
    EXPECT_EQ(w.login_transition_timer->interval(), LOGIN_TRANSITION_DELAY_MS);
    EXPECT_FALSE(w.login_transition_timer->isActive());
    EXPECT_FALSE(w.database_health_timer->isSingleShot());
    EXPECT_EQ(w.database_health_timer->interval(), DATABASE_HEALTH_INTERVAL_MS);
    EXPECT_TRUE(w.database_health_timer->isActive());
    for (QTimer* timer :
         {w.status_message_timer, w.login_transition_timer, w.database_health_timer})
        EXPECT_EQ(timer->parent(), &w);
}

// ---- Gating -------------------------------------------------------------------------

TEST_F(MainWindowTest, GatingFollowsTheThreeStates) {
    // A row gives a state name, the expected text of the password action and the expected enabled
    // flags. The record_tabs flag covers both record tabs.
    struct Row {
        const char* state;
        const char* password_text;
        bool password, change, lock, backup, name, record_tabs;
    };
    // Once a password exists, the password action reads "&Unlock Password..." in both states.
    // Naming is enabled with no password and when unlocked, but not when locked.
    const Row rows[] = {
        {"no password", "Set &Password...", true, false, false, false, true, false},
        {"locked", "&Unlock Password...", true, true, false, false, false, false},
        {"unlocked", "&Unlock Password...", false, true, true, true, true, true},
    };
    // The rows run in order, and each state builds on the previous one. configure() sets a
    // password and leaves the store locked, and unlock() then opens it.
    MainWindow& w = open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        if (std::string_view(row.state) == "locked") configure();
        if (std::string_view(row.state) == "unlocked") security.unlock(PASSWORD);
        // A record tab current before the re-evaluation.
        w.tabs->setTabEnabled(w.notes_events_tab_index, true);
        w.tabs->setCurrentIndex(w.notes_events_tab_index);
        Access::refresh_security_actions(w, false);

        EXPECT_EQ(w.password_action->text(), QString::fromLatin1(row.password_text));
        EXPECT_EQ(w.password_action->isEnabled(), row.password);
        EXPECT_EQ(w.change_password_action->isEnabled(), row.change);
        EXPECT_EQ(w.lock_action->isEnabled(), row.lock);
        EXPECT_EQ(w.backup_database_action->isEnabled(), row.backup);
        EXPECT_EQ(w.name_database_action->isEnabled(), row.name);
        EXPECT_EQ(w.tabs->isTabEnabled(w.data_tab_index), row.record_tabs);
        EXPECT_EQ(w.tabs->isTabEnabled(w.notes_events_tab_index), row.record_tabs);
        EXPECT_TRUE(w.tabs->isTabEnabled(w.welcome_tab_index));
        // The current tab is left alone while unlocked, else the Welcome tab.
        EXPECT_EQ(w.tabs->currentIndex(),
                  row.record_tabs ? w.notes_events_tab_index : w.welcome_tab_index);
        ASSERT_FALSE(w.file_menu->actions().isEmpty());
        // Restore, Reset, the last File item and all three Help items stay enabled in every row.
        for (QAction* always :
             {w.restore_database_action, w.reset_database_action, w.file_menu->actions().last(),
              w.how_to_use_action, w.changes_action, w.about_action})
            EXPECT_TRUE(always->isEnabled()) << always->text().toStdString();
    }
    // Locking while the Welcome tab is current leaves it current.
    w.tabs->setCurrentIndex(w.welcome_tab_index);
    // Locks the store while the Welcome tab is current and re-runs the refresh.
    security.lock();
    Access::refresh_security_actions(w, false);
    EXPECT_EQ(w.tabs->currentIndex(), w.welcome_tab_index);
}

TEST_F(MainWindowTest, UnlockedReevaluationReloadsTheRecordTabsWithTheFilterFlag) {
    configure_and_unlock();
    add_entry(QStringLiteral("first"));
    MainWindow& w = open();
    // Right after open, the single entry is loaded and its row is visible.
    ASSERT_EQ(w.data_tab->data_table->rowCount(), 1);
    EXPECT_FALSE(w.data_tab->data_table->isRowHidden(0));

    add_entry(QStringLiteral("second"));
    w.tabs->setCurrentIndex(w.data_tab_index);
    // With the flag true, the reload brings in the new entry and hides every row, old and new,
    // while leaving the Keys tab current.
    Access::refresh_security_actions(w, true);
    ASSERT_EQ(w.data_tab->data_table->rowCount(), 2);
    EXPECT_TRUE(w.data_tab->data_table->isRowHidden(0));
    EXPECT_TRUE(w.data_tab->data_table->isRowHidden(1));
    EXPECT_EQ(w.tabs->currentIndex(), w.data_tab_index);

    // With the flag false, the rows are shown again.
    Access::refresh_security_actions(w, false);
    EXPECT_FALSE(w.data_tab->data_table->isRowHidden(0));
    EXPECT_FALSE(w.data_tab->data_table->isRowHidden(1));
}

// ---- Footer -------------------------------------------------------------------------

TEST_F(MainWindowTest, FooterIsOneContainerOfFiveWidgets) {
    MainWindow& w = open();
    // The container is found as the dot's parent and must itself be a direct child of the status
    // bar.
    QWidget* container = w.database_health_dot->parentWidget();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parentWidget(), w.statusBar());
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 6);
    const QList<QWidget*> order = {w.database_health_dot, w.database_status_label,
                                   w.last_backup_label, w.operation_status_label, w.version_label};
    ASSERT_EQ(layout->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(layout->itemAt(i)->widget(), order[i]) << i;
        // Only the operation label at index 3 stretches. The other four keep their natural widths.
        EXPECT_EQ(layout->stretch(i), i == 3 ? 1 : 0) << i;
        EXPECT_TRUE(order[i]->objectName().isEmpty());
        EXPECT_TRUE(order[i]->styleSheet().isEmpty());
    }
    EXPECT_EQ(layout->itemAt(0)->alignment(), Qt::AlignVCenter);
    EXPECT_EQ(w.operation_status_label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(w.operation_status_label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(w.operation_status_label->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(w.version_label->text(), footer_label());
    EXPECT_EQ(w.version_label->toolTip(),
              QStringLiteral("Vaspen copyright and application version"));
    // The status bar's own temporary message is never used; messages go to the operation label.
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    // The container spans the bar.
    w.show();
    // Widths are laid out only after the window is shown.
    settle();
    // The check uses integer arithmetic: width * 9 / 10 is just under 90 percent of the bar's
    // width.
    EXPECT_GT(container->width(), w.statusBar()->width() * 9 / 10);
}

TEST_F(MainWindowTest, FooterShowsEachStateAndTheLastBackup) {
    MainWindow& w = open();
    const QString backup_tooltip = QStringLiteral(
        "Date and time of the last successful backup created with File > Backup Database");
    struct Expected {
        QString line;
        QString message;
        QString last_backup;
    };
    // In every state the dot stays green, the dot and the status label share one tooltip, and the
    // backup label keeps its fixed tooltip.
    const auto check = [&](const Expected& expected) {
        EXPECT_EQ(w.database_status_label->text(), expected.line);
        EXPECT_EQ(w.database_health_dot->color().name(), GREEN);
        EXPECT_EQ(w.database_status_label->toolTip(), footer_tooltip(expected.message));
        EXPECT_EQ(w.database_health_dot->toolTip(), w.database_status_label->toolTip());
        EXPECT_EQ(w.last_backup_label->text(), expected.last_backup);
        EXPECT_EQ(w.last_backup_label->toolTip(), backup_tooltip);
    };
    // No file yet: its resolved path is shown all the same.
    ASSERT_FALSE(fs::exists(database.path()));
    check({"Database: Vaspen | vaspen.db | Password not set | OK",
           "Ready to create an encrypted database.", "Last Backup: Never"});

    configure();
    // Moves the fixture's clock forward before the health timer fires.
    now = now.addSecs(61);
    fire(w.database_health_timer);
    check({"Database: Vaspen | vaspen.db | Locked | OK",
           "SQLCipher database is encrypted and locked.", "Last Backup: Never"});

    security.unlock(PASSWORD);
    // The stored backup time is shown as day/month/two-digit year followed by the time of day.
    database.record_successful_backup(QDateTime(QDate(2026, 8, 24), QTime(15, 30, 0)));
    database.update_identity(QStringLiteral("Family Archive"), false);
    fire(w.database_health_timer);
    check({"Database: Family Archive | vaspen.db | Unlocked | OK",
           "SQLCipher integrity check passed.", "Last Backup: 24/08/26 15:30:00"});

    // A stored time that cannot be read is shown as stored; after a lock the
    // values read while unlocked stay.
    database.execute(QStringLiteral("UPDATE app_metadata SET value = 'soon' WHERE key = ?"),
                     {QStringLiteral("last_backup_at")});
    fire(w.database_health_timer);
    EXPECT_EQ(w.last_backup_label->text(), QStringLiteral("Last Backup: soon"));
    // After locking, the footer keeps the name and backup time read while unlocked; only the state
    // word changes.
    security.lock();
    fire(w.database_health_timer);
    check({"Database: Family Archive | vaspen.db | Locked | OK",
           "SQLCipher database is encrypted and locked.", "Last Backup: soon"});
}

TEST_F(MainWindowTest, FooterOfALegacyDatabase) {
    // A legacy file that is not encrypted shows as Locked, with its own tooltip.
    make_legacy_plaintext(paths.DATABASE_PATH);
    MainWindow& w = open();
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Locked | OK"));
    EXPECT_EQ(w.database_status_label->toolTip(),
              footer_tooltip(QStringLiteral("Legacy database is ready for secure migration.")));
}

TEST_F(MainWindowTest, FailingHealthCheckTurnsTheFooterRedUntilTheNextPassingCheck) {
    configure_and_unlock();
    MainWindow& w = open();
    // Renaming a table makes the health check fail. The expected tooltip text is taken from
    // check_health itself.
    database.execute(QStringLiteral("ALTER TABLE notes_events RENAME TO notes_elsewhere"));
    const HealthResult failed = database.check_health();
    ASSERT_FALSE(failed.ok);

    fire(w.database_health_timer);
    // A failed check turns the dot red and sets the state to "Unavailable | ERROR".
    EXPECT_EQ(w.database_health_dot->color().name(), RED);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Unavailable | ERROR"));
    EXPECT_EQ(w.database_status_label->toolTip(), footer_tooltip(failed.message));
    EXPECT_EQ(w.database_health_dot->toolTip(), footer_tooltip(failed.message));
    // Nothing else changes: no box, no gating.
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(w.lock_action->isEnabled());
    EXPECT_TRUE(w.tabs->isTabEnabled(w.data_tab_index));

    // Restores the table's name and advances the clock 60 s. The next check passes and the footer
    // turns green again.
    database.execute(QStringLiteral("ALTER TABLE notes_elsewhere RENAME TO notes_events"));
    now = now.addSecs(60);
    fire(w.database_health_timer);
    EXPECT_EQ(w.database_health_dot->color().name(), GREEN);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Unlocked | OK"));
    EXPECT_EQ(w.database_status_label->toolTip(),
              footer_tooltip(QStringLiteral("SQLCipher integrity check passed.")));
}

TEST_F(MainWindowTest, MessageTimerRestartsAndClears) {
    MainWindow& w = open();
    QLabel* label = w.operation_status_label;
    QTimer* timer = w.status_message_timer;

    // The default timeout is 5000 ms, and the tooltip mirrors the message.
    Access::show_status_message(w, QStringLiteral("First"));
    EXPECT_EQ(label->text(), QStringLiteral("First"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("First"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);

    // The second message runs its own full time from now.
    Access::show_status_message(w, QStringLiteral("Second"), 8000);
    EXPECT_EQ(label->text(), QStringLiteral("Second"));
    EXPECT_EQ(timer->interval(), 8000);
    // A remaining time above 5000 ms shows that the timer restarted with 8000 ms instead of
    // keeping the first deadline.
    EXPECT_GT(timer->remainingTime(), 5000);

    // When the timer fires, both the text and the tooltip are cleared.
    fire(timer);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(label->toolTip().isEmpty());

    // 0 or less: the message stays and a pending clear is cancelled.
    for (const int timeout : {0, -1}) {
        // The first call starts a pending clear. The second, with 0 or -1, must stop the timer and
        // keep its own message.
        Access::show_status_message(w, QStringLiteral("Pending"));
        Access::show_status_message(w, QStringLiteral("Stays"), timeout);
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(label->text(), QStringLiteral("Stays"));
        EXPECT_EQ(label->toolTip(), QStringLiteral("Stays"));
    }
}

// The tooltip that a widget shows when the pointer rests on it, as a user reads it.
QString shown_tooltip(QWidget& widget) {
    // Sends a real tooltip help event at (1, 1) and reads back what QToolTip shows. QTextDocument
    // renders that as rich text and returns the plain text, so any markup that had been
    // interpreted would vanish from the result.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&widget, &event);
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    // Hides the tooltip so that the next call starts with none shown.
    QToolTip::hideText();
    return shown.toPlainText();
}

// A long message and a long name give way: the version notice stays whole in
// the window, and the tooltips carry the whole texts. Names in the footer are
// text, also in its tooltips.
TEST_F(MainWindowTest, ALongMessageLeavesTheVersionNoticeInViewAndNamesStayText) {
    configure_and_unlock();
    // The name holds markup tags and 80 extra letters; the message holds a heading tag and a
    // 400-character folder name.
    const QString name = QStringLiteral("<b>Smith</b> family ") + QString(80, u'w');
    database.update_identity(name, false, {});
    MainWindow& w = open();
    w.show();
    settle();
    const QString message = QStringLiteral("Database backup saved: <h1>") +
                            path_text(paths.DATA_DIRECTORY / std::string(400, 'x'));
    Access::show_status_message(w, message);
    settle();
    // Long texts must not widen the window beyond 1280.
    EXPECT_EQ(w.width(), 1280);
    // The version label keeps at least its size hint, and its right edge stays inside the window.
    EXPECT_GE(w.version_label->width(), w.version_label->sizeHint().width());
    EXPECT_LE(w.version_label->mapTo(&w, QPoint(w.version_label->width(), 0)).x(), w.width());
    EXPECT_EQ(w.operation_status_label->text(), message);
    EXPECT_EQ(w.operation_status_label->toolTip(), message);

    // All three labels use PlainText, so the tags in the name and message show literally.
    for (QLabel* label : {w.database_status_label, w.last_backup_label, w.operation_status_label})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: ") + name + QStringLiteral(" | vaspen.db | Unlocked | OK"));
    // The displayed tooltip equals the raw message, which proves that its tags were not
    // interpreted.
    EXPECT_EQ(shown_tooltip(*w.operation_status_label), message);
    EXPECT_EQ(shown_tooltip(*w.database_status_label), w.database_status_label->toolTip());
    EXPECT_TRUE(w.database_status_label->toolTip().startsWith(path_text(paths.DATA_DIRECTORY)));
}

// In the smallest window the program is used in, the longest name the name
// dialog allows, without a blank, gives way in the middle: every operation
// message is shown whole, the state words stay in view and so does the
// version notice.
TEST_F(MainWindowTest, ALongNameGivesWayToTheOperationMessage) {
    configure_and_unlock();
    // A name of 100 letters with no blank gives the eliding label no word boundary to break at.
    database.update_identity(QString(100, u'N'), false, {});
    MainWindow& w = open();
    w.show();
    const QStringList messages = {
        QStringLiteral("Entry deleted successfully."),
        QStringLiteral("Note or event updated successfully."),
        QStringLiteral("Imported 100000 rows."),
        QStringLiteral(
            "Database restored successfully. Unlock it using the restored database password."),
    };
    for (const QSize size : {QSize(1280, 800), QSize(1600, 900)}) {
        w.resize(size);
        for (const QString& message : messages) {
            SCOPED_TRACE((QString::number(size.width()) + u' ' + message).toStdString());
            // The messages arrive through the data tab's signal, the way record tabs report.
            emit w.data_tab->status_message(message);
            settle();
            EXPECT_EQ(shown_text(w.operation_status_label), message);
            const QString line = shown_text(w.database_status_label);
            // The line keeps its lead and its state words, and the cut mark shows that only the
            // name between them was shortened.
            EXPECT_TRUE(line.startsWith(QStringLiteral("Database: N"))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral(" | Unlocked | OK"))) << line.toStdString();
            EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
            EXPECT_GE(w.version_label->width(), w.version_label->sizeHint().width());
            EXPECT_LE(w.version_label->mapTo(&w, QPoint(w.version_label->width(), 0)).x(),
                      w.width());
        }
    }
    // Without a message the line takes the room back.
    const int beside_a_message = w.database_status_label->width();
    fire(w.status_message_timer);
    settle();
    EXPECT_GT(w.database_status_label->width(), beside_a_message);
}

// Beside any message, however long, the database line keeps its lead and its
// state words whole and at least a quarter of the width the two lines share;
// only the name and file give way, also in the narrowest window the layout
// allows, where the message may have no room left. From the narrowest window
// the tabs fill without scrolling on, a message of a usual length is shown
// whole, on one line at the footer's height; a longer one is cut at its end.
TEST_F(MainWindowTest, TheDatabaseLineKeepsItsStateWordsBesideAnyMessage) {
    configure_and_unlock();
    database.update_identity(QString(100, u'N'), false, {});
    MainWindow& w = open();
    w.show();
    // A folder of its own, so that no temporary folder's name decides the outcome.
    const QString folder = QStringLiteral("/home/user/Vaspen Data");
    const QString messages[] = {
        QStringLiteral("Database backup saved: ") + folder +
            QStringLiteral("/family_records_archive/") + QString(100, u'N') +
            QStringLiteral("_backup_2026-12-15_140000.db"),
        QStringLiteral("Database name updated: ") + QString(100, u'N'),
        QStringLiteral("Database backup saved: ") + QString(400, u'x'),
        QStringLiteral("Database backup saved: ") + folder + QStringLiteral("/two\nlines/b.db"),
        QStringLiteral("Imported 100000 rows."),
    };
    // The least width at which the tabs need no scrolling.
    constexpr int TABS_WHOLE_WIDTH = 1222;
    // What a message of a usual length leaves free there, so that another
    // font or a slightly longer word does not change the verdict.
    constexpr int ROOM_TO_SPARE = 60;
    settle();
    // The narrowest width is read after layout. It must lie below TABS_WHOLE_WIDTH, or the first
    // two widths would test the same case.
    const int least_width = w.minimumWidth();
    ASSERT_LT(least_width, TABS_WHOLE_WIDTH);
    // The cast gives access to least_width(), the database line's own floor.
    const auto* database_line = dynamic_cast<const ui::ElidingLabel*>(w.database_status_label);
    ASSERT_NE(database_line, nullptr);
    for (const int width : {least_width, TABS_WHOLE_WIDTH, 1280, 1600}) {
        w.resize(width, 800);
        // A short message is shown first, so that the footer height is measured in its usual state
        // at each width.
        Access::show_status_message(w, QStringLiteral("Saved."), 0);
        settle();
        EXPECT_EQ(w.width(), width);
        const int footer_height = w.statusBar()->height();
        for (const QString& message : messages) {
            SCOPED_TRACE((QString::number(width) + u' ' + message).toStdString());
            Access::show_status_message(w, message, 0);
            settle();
            // Checks that the database line's lead and state words are whole and that any cut
            // falls between them.
            expect_cut_between_whole_ends(shown_text(w.database_status_label));
            const int database_width = w.database_status_label->width();
            const int message_width = w.operation_status_label->width();
            // This is database_width >= shared / 4, with 3 added for integer rounding. For
            // example, with 1001 pixels shared and 250 for the database line, 1003 >= 1001 passes,
            // while 1000 >= 1001 would not.
            EXPECT_GE(4 * database_width + 3, database_width + message_width);

            // One line: a line break shows as a mark, and the footer keeps its height.
            const QString shown = shown_text(w.operation_status_label);
            // Builds the expected one-line form, with each line feed replaced by the mark.
            QString one_line = message;
            one_line.replace(u'\n', QChar(0x21B5));
            // Three outcomes are accepted: the whole one-line text, nothing at all when no room is
            // left, or a prefix of the one-line text ending in the cut mark.
            EXPECT_TRUE(shown == one_line || shown.isEmpty() ||
                        (shown.endsWith(QChar(0x2026)) && one_line.startsWith(shown.chopped(1))))
                << shown.toStdString();
            // Messages under 90 UTF-16 units must show whole at every width where the tabs fit.
            // The floor check then requires at least ROOM_TO_SPARE pixels above the larger of
            // least_width() and a quarter of the shared width.
            if (message.size() < 90 && width >= TABS_WHOLE_WIDTH) {
                EXPECT_EQ(shown, one_line);
                // The database line could give up more before its floor.
                const int floor =
                    std::max(database_line->least_width(), (database_width + message_width) / 4);
                EXPECT_GE(database_width - floor, ROOM_TO_SPARE)
                    << "the test's message leaves no room to spare";
            }
            // The status bar keeps its height and both labels are equally tall, so each message
            // stays on one line.
            EXPECT_EQ(w.statusBar()->height(), footer_height);
            EXPECT_EQ(w.operation_status_label->height(), w.database_status_label->height());
            EXPECT_LE(w.version_label->mapTo(&w, QPoint(w.version_label->width(), 0)).x(),
                      w.width());
        }
    }
}

// Each kind of line break in a message shows as one mark on the footer's one
// line (a carriage return and line feed together are one break); the tooltip
// keeps the message with its real breaks.
TEST_F(MainWindowTest, EachLineBreakInAMessageShowsAsOneMark) {
    MainWindow& w = open();
    w.resize(1600, 900);
    w.show();
    const struct {
        QString breaks;
        int marks;
    } cases[] = {
        {QStringLiteral("\n"), 1},     {QStringLiteral("\r"), 1},     {QStringLiteral("\r\n"), 1},
        {QStringLiteral("\u2028"), 1}, {QStringLiteral("\u2029"), 1}, {QStringLiteral("\u0085"), 1},
        {QStringLiteral("\v"), 1},     {QStringLiteral("\f"), 1},     {QStringLiteral("\r\r\n"), 2},
    };
    for (const auto& row : cases) {
        const QString message = QStringLiteral("Database backup saved:") + row.breaks +
                                QStringLiteral("/home/user/backup.db");
        QString breaks;
        // Builds a trace such as "U+000D U+000A " from the break characters, for readable failure
        // messages.
        for (const QChar c : row.breaks)
            breaks += QStringLiteral("U+%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        SCOPED_TRACE(breaks.toStdString());
        Access::show_status_message(w, message, 0);
        settle();
        // The shown text has one mark per break, while the label's text and tooltip keep the raw
        // breaks.
        EXPECT_EQ(shown_text(w.operation_status_label), QStringLiteral("Database backup saved:") +
                                                            QString(row.marks, QChar(0x21B5)) +
                                                            QStringLiteral("/home/user/backup.db"));
        EXPECT_EQ(w.operation_status_label->text(), message);
        EXPECT_EQ(w.operation_status_label->toolTip(), message);
    }
}

// The height of the tooltip that `widget` shows, as a user sees it.
int shown_tooltip_height(QWidget& widget) {
    // Triggers the tooltip with a real help event at (1, 1), then measures the visible top-level
    // QTipLabel. If no tooltip appears, the result stays -1.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&widget, &event);
    int height = -1;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->inherits("QTipLabel") && shown->isVisible()) height = shown->height();
    QToolTip::hideText();
    return height;
}

// A path in a footer tooltip that fits the screen stays on one line, also
// where its folder names hold blanks.
TEST_F(MainWindowTest, AFooterTooltipKeepsAPathOnOneLine) {
    MainWindow& w = open();
    w.show();
    settle();
    const auto tooltip_height = [&](const QString& message) {
        // A timeout of 0 keeps the message, so the tooltip has text to show when it is measured.
        Access::show_status_message(w, message, 0);
        return shown_tooltip_height(*w.operation_status_label);
    };
    // A short message sets the one-line height and must actually show a tooltip.
    const int one_line = tooltip_height(QStringLiteral("Saved."));
    ASSERT_GT(one_line, 0);
    // The long path with blanks must give the same height, so its tooltip is not wrapped at the
    // spaces.
    EXPECT_EQ(tooltip_height(QStringLiteral("Database backup saved: /home/user/My Family "
                                            "Records/Shared Folder/vaspen backup 2026.db")),
              one_line);
}

TEST_F(MainWindowTest, RecordTabMessageRefreshesTheWelcomeTabAndTheFooter) {
    configure_and_unlock();
    MainWindow& w = open();
    QLabel* stored = w.welcome_tab->value_label(QStringLiteral("Stored entries"));
    EXPECT_EQ(stored->text(), QStringLiteral("0"));

    add_entry(QStringLiteral("user"));
    // The clock moves 5 s before the signal. The message then refreshes the Welcome tab's count
    // and the footer's health tooltip.
    now = now.addSecs(5);
    emit w.data_tab->status_message(QStringLiteral("Entry created successfully."));
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Entry created successfully."));
    EXPECT_EQ(w.status_message_timer->interval(), 5000);
    // The stored-entries count goes from 0 to 1 without any explicit reload.
    EXPECT_EQ(stored->text(), QStringLiteral("1"));
    EXPECT_EQ(w.database_status_label->toolTip(),
              footer_tooltip(QStringLiteral("SQLCipher integrity check passed.")));

    // The Notes tab's signal reaches the footer the same way.
    emit w.notes_events_tab->status_message(QStringLiteral("Note or event created successfully."));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Note or event created successfully."));
}

// ---- Help texts and the about check -------------------------------------------------

TEST_F(MainWindowTest, HelpActionsShowTheirTextsAndTheAboutCheckNeedsNoPassword) {
    configure();
    MainWindow& w = open();  // a password is set: no about text
    const struct {
        QAction* action;
        const char* title;
        const char* file;
    } help[] = {{w.how_to_use_action, "Vaspen - How to Use", "instructions.txt"},
                {w.changes_action, "Vaspen - Features", "changes.txt"},
                {w.about_action, "Vaspen - About and Terms", "about.txt"}};
    for (const auto& entry : help) {
        // Each queued close_dialog answers one dialog run. The scripted runner records its title,
        // text file and parent.
        dialogs.then(close_dialog);
        entry.action->trigger();
        ASSERT_FALSE(dialogs.runs().empty());
        const ScriptedDialogs::Run& run = dialogs.last_run();
        EXPECT_EQ(run.title, QString::fromLatin1(entry.title));
        // Each help text is read from the named file in the fixture's source folder.
        EXPECT_EQ(run.text_file, source / entry.file);
        EXPECT_EQ(run.parent, &w);
    }
    // No help action shows a box, and with a password set the window shows no about dialog of its
    // own.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(MainWindowTest, AboutTextThroughTheRealDialog) {
    // The window is built without the scripted runner, so real dialogs run. No password is set,
    // and showing the window alone brings up the About dialog.
    window = std::make_unique<MainWindow>(database, security, vaspen_service, notes_events_service,
                                          paths, prompts, [this] { return now; });
    QString shown;
    ModalDriver driver([&](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Vaspen - About and Terms"));
        EXPECT_EQ(modal.parentWidget(), window.get());
        if (auto* text = modal.findChild<QPlainTextEdit*>()) shown = text->toPlainText();
        click_button(modal, QStringLiteral("Close"));
    });
    window->show();
    // Waits up to 60 s for the driver to act and for the modal dialog to close.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return driver.acted() && QApplication::activeModalWidget() == nullptr; }, 60000));
    // The text shown is the fixture's about file as read.
    EXPECT_EQ(shown, QStringLiteral("About Vaspen\n"));
}

// ---- Naming -----------------------------------------------------------------------------

TEST_F(MainWindowTest, NamingReportsTheNameAndTheRenamedFile) {
    configure_and_unlock();
    MainWindow& w = open();

    // Cancelled: nothing happens.
    dialogs.then(close_dialog);
    w.name_database_action->trigger();
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());

    // The name alone.
    dialogs.then(enter_database_name(QStringLiteral("  Family Archive "), false));
    prompts.answer(QMessageBox::Ok);
    w.name_database_action->trigger();
    ASSERT_EQ(dialogs.last_run().class_name, QStringLiteral("vaspen::ui::DatabaseNameDialog"));
    EXPECT_EQ(dialogs.last_run().parent, &w);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.message_at(0).kind, Kind::Information);
    EXPECT_EQ(prompts.message_at(0).parent, &w);
    EXPECT_EQ(prompts.message_at(0).title, QStringLiteral("Database Name Updated"));
    EXPECT_EQ(prompts.message_at(0).text, QStringLiteral("Database named \"Family Archive\"."));
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database name updated: Family Archive"));
    // Naming messages use an 8000 ms timeout instead of the 5000 ms default.
    EXPECT_EQ(w.status_message_timer->interval(), 8000);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Family Archive | vaspen.db | Unlocked | OK"));
    EXPECT_EQ(w.welcome_tab->value_label(QStringLiteral("Database name"))->text(),
              QStringLiteral("Family Archive"));

    // With the file renamed: the pointer file names it.
    dialogs.then(enter_database_name(QStringLiteral("Tax Papers"), true));
    prompts.answer(QMessageBox::Ok);
    w.name_database_action->trigger();
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.message_at(1).text,
              QStringLiteral("Database named \"Tax Papers\".\n\nDatabase file renamed to:\n"
                             "Tax_Papers.db"));
    EXPECT_EQ(prompts.message_at(1).named(),
              QStringList({QStringLiteral("Tax Papers"), QStringLiteral("Tax_Papers.db")}));
    EXPECT_TRUE(fs::exists(paths.DATA_DIRECTORY / "Tax_Papers.db"));
    EXPECT_FALSE(fs::exists(paths.DATA_DIRECTORY / "vaspen.db"));
    EXPECT_EQ(read_bytes(paths.ACTIVE_DATABASE_POINTER), "Tax_Papers.db\n");
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Tax Papers | Tax_Papers.db | Unlocked | OK"));
    // Naming never touches the gating.
    EXPECT_TRUE(w.lock_action->isEnabled());
}

TEST_F(MainWindowTest, NamingWithoutPasswordMovesNoFileButReportsTheNewName) {
    MainWindow& w = open();
    // No password is set and no file exists, so only the database's path changes; the box still
    // reports the new file name.
    dialogs.then(enter_database_name(QStringLiteral("Household"), true));
    prompts.answer(QMessageBox::Ok);
    w.name_database_action->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.message_at(0).text,
              QStringLiteral("Database named \"Household\".\n\nDatabase file renamed to:\n"
                             "Household.db"));
    EXPECT_EQ(database.path(), paths.DATA_DIRECTORY / "Household.db");
    EXPECT_FALSE(fs::exists(database.path()));
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Household | Household.db | Password not set | OK"));
}

TEST_F(MainWindowTest, NamingOntoAnotherDatabaseFails) {
    configure_and_unlock();
    // A store named Taken.db already exists, so the rename is refused.
    make_encrypted_store(paths.DATA_DIRECTORY / "Taken.db");
    MainWindow& w = open();
    const QString line_before = w.database_status_label->text();
    dialogs.then(enter_database_name(QStringLiteral("Taken"), true));
    prompts.answer(QMessageBox::Ok);
    w.name_database_action->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.message_at(0).kind, Kind::Critical);
    EXPECT_EQ(prompts.message_at(0).parent, &w);
    EXPECT_EQ(prompts.message_at(0).title, QStringLiteral("Database Naming Failed"));
    EXPECT_EQ(prompts.message_at(0).text,
              QStringLiteral("The database name could not be changed.\n\n"
                             "A database named Taken.db already exists."));
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
    // A refused rename leaves the footer line, the status message and the old file as they were.
    EXPECT_EQ(w.database_status_label->text(), line_before);
    EXPECT_TRUE(fs::exists(paths.DATA_DIRECTORY / "vaspen.db"));
}

TEST_F(MainWindowTest, NamingThroughTheRealDialog) {
    configure_and_unlock();
    window = std::make_unique<MainWindow>(database, security, vaspen_service, notes_events_service,
                                          paths, prompts, [this] { return now; });
    prompts.answer(QMessageBox::Ok);
    ModalDriver driver([](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Name Database"));
        auto& naming = dynamic_cast<ui::DatabaseNameDialog&>(modal);
        // selectAll() makes the typed text replace the current name instead of adding to it.
        naming.name_edit()->selectAll();
        type_text(naming.name_edit(), QStringLiteral("Garden"));
        click_button(modal, QStringLiteral("Save"));
    });
    window->name_database_action->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.message_at(0).text, QStringLiteral("Database named \"Garden\"."));
}

// A name's directional marks turn only the name in the report: the box reads
// as the name's visual form would, between the report's words in their
// order, and a copy of the box gives the report with the name as it is, the
// pops that the isolation left out included.
TEST_F(MainWindowTest, TheNamingReportKeepsANamesMarksInsideTheName) {
    configure_and_unlock();
    // QtPrompts shows a real message box, while the dialog runner still scripts the naming dialog.
    ui::QtPrompts real_prompts;
    window = std::make_unique<MainWindow>(
        database, security, vaspen_service, notes_events_service, paths, real_prompts,
        [this] { return now; }, dialogs.runner());
    settle();
    // The second name puts further marks before the override mark.
    const QString names[] = {QStringLiteral("Family \u202ERecords"),
                             QStringLiteral("Family \u2069\u2069\u202ERecords")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        dialogs.then(enter_database_name(name, false));
        ModalDriver driver([&](QWidget& modal) {
            auto* label = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // Only the first name's box is saved as an image, in the screens folder.
            if (&name == &names[0]) {
                ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
                EXPECT_TRUE(modal.grab().save(
                    QStringLiteral(VASPEN_SCREENS_DIR "/name_updated_box_direction_marks.png")));
            }
            // Copying from the label must give the report with the name exactly as entered.
            expect_copies_exactly(
                *label, QStringLiteral("Database named \"") + name + QStringLiteral("\"."));
            // Painted as the name's visual form without its marks would be.
            label->setSelection(0, 0);
            label->setFont(whole_pixel_font());
            const QImage shown = label->grab().toImage();
            label->setText(QStringLiteral("Database named \"Family sdroceR\"."));
            EXPECT_EQ(label->grab().toImage(), shown);
            // Return closes the box so that the trigger call can come back.
            press_key(modal, Qt::Key_Return);
        });
        window->name_database_action->trigger();
        EXPECT_TRUE(driver.acted());
    }
    window.reset();  // before the prompts it holds
}

// A pasted name of direction marks or other invisible characters alone
// shows nothing: the dialog refuses it as a blank name, and nothing is
// renamed.
TEST_F(MainWindowTest, NamingRefusesANameThatShowsNothing) {
    configure_and_unlock();
    MainWindow& w = open();
    const QString line_before = w.database_status_label->text();
    const QString name_before = database.display_name();
    const struct {
        QString pasted;
        // From 300 pasted isolate marks, the field keeps only the first 100, so "Records" is cut
        // off. The second case is kept whole.
        QString field;  // what the field keeps of it
    } cases[] = {
        {QString(300, QChar(0x2066)) + QStringLiteral("Records"), QString(100, QChar(0x2066))},
        {QStringLiteral("\u200B \u2060\uFEFF\u200C\u200D\u00AD\u3164\u200E"),
         QStringLiteral("\u200B \u2060\uFEFF\u200C\u200D\u00AD\u3164\u200E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        prompts.answer(QMessageBox::Ok);
        dialogs.then([&](QDialog& dialog) {
            auto& naming = dynamic_cast<ui::DatabaseNameDialog&>(dialog);
            // The click lands near the left edge, on the check box itself, ticking the rename
            // option. Even so, the file name preview stays empty.
            QTest::mouseClick(naming.rename_file_check(), Qt::LeftButton, {},
                              QPoint(4, naming.rename_file_check()->height() / 2));
            naming.name_edit()->selectAll();
            QGuiApplication::clipboard()->setText(c.pasted);
            QTest::keyClick(naming.name_edit(), Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(naming.name_edit()->text(), c.field);
            EXPECT_TRUE(naming.filename_preview()->text().isEmpty());
            // Save with a name that shows nothing keeps the dialog open and shows a warning. The
            // run ends Rejected.
            click(dialog, QDialogButtonBox::Save);
            EXPECT_TRUE(dialog.isVisible());
        });
        // Boxes accumulate over the loop, so the new box is found after the earlier count.
        const std::size_t boxes_before = prompts.messages().size();
        w.name_database_action->trigger();
        EXPECT_EQ(dialogs.last_run().result, QDialog::Rejected);
        ASSERT_EQ(prompts.messages().size(), boxes_before + 1);
        const auto& box = prompts.message_at(boxes_before);
        EXPECT_EQ(box.kind, Kind::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Database Name Required"));
        EXPECT_EQ(box.text, QStringLiteral("Enter a database name."));
        // Neither the file, the path, the name nor the footer changes.
        EXPECT_TRUE(fs::exists(paths.DATA_DIRECTORY / "vaspen.db"));
        EXPECT_EQ(database.path(), paths.DATA_DIRECTORY / "vaspen.db");
        EXPECT_EQ(database.display_name(), name_before);
        EXPECT_EQ(w.database_status_label->text(), line_before);
        EXPECT_TRUE(w.operation_status_label->text().isEmpty());
    }
}

}  // namespace
}  // namespace vaspen::test
