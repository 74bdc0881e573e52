// The welcome tab in its three looks (no password, locked, unlocked) on a
// real encrypted store: captions, tooltips, colours, padlock, the database
// rows hidden and emptied unless unlocked, and the refresh of a failing store.
#include "ui/welcome_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app_info.h"
#include "support/unlocked_store.h"
#include "ui/fake_prompts.h"
#include "ui/padlock_indicator.h"

namespace vaspen::ui {
namespace {

using test::FakePrompts;

// The rows read from the store. Every other row, Encryption included, describes the application,
// platform or lock state, and must stay visible and filled in every state.
const QStringList DATABASE_ROWS = {"Database name", "Schema version", "Stored entries",
                                   "Latest Update", "Last Backup"};

// The button's face colour where no text is drawn.
QRgb button_face(QPushButton* button) {
    // Rendering into a transparent image means the pixel read back is what the button itself
    // paints, not whatever lies behind it. x = 10 at mid-height falls past the 1-pixel border and
    // the 7-pixel corner, and before the 24-pixel left padding where a caption could begin.
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button->render(&image);
    return image.pixel(10, button->height() / 2);
}

// Rebuilds the exact style sheet the tab is expected to set for one state. %1 appears twice in the
// base rule, so the background and the border share one colour, as they do for hover and pressed.
QString expected_button_style(const char* background, const char* hover, const char* pressed) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: #FFFFFF; border: 1px solid %1; "
               "border-radius: 7px; font-weight: bold; padding: 10px 24px; }\n"
               "QPushButton:hover { background-color: %2; border-color: %2; }\n"
               "QPushButton:pressed { background-color: %3; border-color: %3; padding-top: 9px; "
               "padding-bottom: 7px; }")
        .arg(QLatin1String(background), QLatin1String(hover), QLatin1String(pressed));
}

// The fixture gives each test its own store, which the tests lock or write to directly; add_entry
// goes around the tab with raw SQL, so the tab's counts are checked against rows it did not
// create.
class WelcomeTabTest : public ::testing::Test {
protected:
    void add_entry() {
        store.database.execute(
            QStringLiteral("INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, "
                           "vp_value, vp_updated) VALUES ('Bank', 'Online', 'user', 'v', "
                           "'2026-12-13 09:05:07')"));
    }

    test::UnlockedStore store;
};

TEST_F(WelcomeTabTest, EachStateHasItsButtonPadlockAndRows) {
    QTemporaryDir empty_dir;
    // A second database in an empty folder gives the no-password state next to the fixture's
    // configured store.
    Database no_password(std::filesystem::path(empty_dir.path().toStdString()) / "vaspen.db");
    SecurityService no_password_security(no_password);
    // Written before the loop, while the fixture store still has a session to take the insert.
    add_entry();

    // Holds references, so each case drives a tab over the real database and security service.
    // `lock` says whether to lock the store before that case's tab is built, and `colors` holds
    // the normal, hover and pressed colours in that order.
    struct Case {
        const char* name;
        Database& database;
        SecurityService& security;
        bool lock;
        const char* caption;
        const char* tooltip;
        const char* colors[3];
        bool unlocked;
        const char* encryption;
    } cases[] = {
        {"no password",
         no_password,
         no_password_security,
         false,
         "SET NEW PASSWORD",
         "Set the database encryption password",
         {"#0D6EFD", "#0B5ED7", "#0A58CA"},
         false,
         "Password not configured"},
        {"unlocked",
         store.database,
         store.security,
         false,
         "LOCK",
         "Lock the encrypted database",
         {"#DC3545", "#BB2D3B", "#B02A37"},
         true,
         "Configured and unlocked"},
        // Locked last: no session is left, so any query would raise.
        {"locked",
         store.database,
         store.security,
         true,
         "UNLOCK",
         "Unlock the encrypted database",
         {"#198754", "#157347", "#146C43"},
         false,
         "Configured and locked"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock) store.lock();
        // A fresh tab for each case, built after any lock, so its construction reads the state of
        // that moment.
        WelcomeTab tab(c.database, c.security);
        // Shown so that isVisible reflects the tab's own hiding of rows; in an unshown tab it
        // would be false for every widget.
        tab.show();
        QPushButton* button = tab.security_button();
        EXPECT_EQ(button->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(button->styleSheet(),
                  expected_button_style(c.colors[0], c.colors[1], c.colors[2]));
        // Checks that the style is applied and not merely stored: the painted face must match the
        // normal colour at full opacity.
        EXPECT_EQ(button_face(button), QColor(QString::fromLatin1(c.colors[0])).rgba());
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(tab.padlock_indicator()->is_unlocked(), c.unlocked);

        EXPECT_EQ(tab.value_label(QStringLiteral("Encryption"))->text(),
                  QString::fromLatin1(c.encryption));
        // Rows outside DATABASE_ROWS are visible and filled in every state. Database rows are
        // visible only while unlocked and are emptied otherwise, so no stored value stays in a
        // hidden label.
        for (const QString& label : tab.row_labels()) {
            const bool database_row = DATABASE_ROWS.contains(label);
            const auto [name_label, value_label] = tab.information_row(label);
            EXPECT_EQ(name_label->isVisible(), c.unlocked || !database_row) << label.toStdString();
            EXPECT_EQ(value_label->isVisible(), c.unlocked || !database_row) << label.toStdString();
            EXPECT_EQ(value_label->text().isEmpty(), database_row && !c.unlocked)
                << label.toStdString();
        }
        // The divider stays visible in every state, whether or not the database rows under it are
        // hidden.
        const auto* divider = tab.findChild<QFrame*>(QStringLiteral("informationSectionDivider"));
        ASSERT_NE(divider, nullptr);
        EXPECT_TRUE(divider->isVisible());
    }
}

// Nothing read from the database stays in a widget while the store is locked;
// every refresh reads every value again.
TEST_F(WelcomeTabTest, LockingEmptiesTheDatabaseRowsAndUnlockingReadsThemAfresh) {
    WelcomeTab tab(store.database, store.security);
    tab.show();
    // Counted once so the end of the test can check that refreshes reuse the row widgets rather
    // than add new ones.
    const qsizetype widgets = tab.findChildren<QWidget*>().size();
    // The fixture store starts with no entries, so the count reads 0 and the latest-update row
    // shows a placeholder instead of a time.
    EXPECT_EQ(tab.value_label(QStringLiteral("Stored entries"))->text(), QStringLiteral("0"));
    EXPECT_EQ(tab.value_label(QStringLiteral("Latest Update"))->text(),
              QStringLiteral("No entries yet"));

    // refresh re-reads the count and the newest vp_updated value, which comes back reformatted
    // rather than in the stored text.
    add_entry();
    tab.refresh();
    EXPECT_EQ(tab.value_label(QStringLiteral("Stored entries"))->text(), QStringLiteral("1"));
    EXPECT_EQ(tab.value_label(QStringLiteral("Latest Update"))->text(),
              QStringLiteral("13/12/26 09:05:07"));
    EXPECT_EQ(tab.value_label(QStringLiteral("Database name"))->text(), QStringLiteral("Vaspen"));

    // After the lock, refresh must blank and hide every database row and switch the padlock and
    // button to the locked look.
    store.lock();
    tab.refresh();
    for (const QString& label : DATABASE_ROWS) {
        EXPECT_TRUE(tab.value_label(label)->text().isEmpty()) << label.toStdString();
        EXPECT_FALSE(tab.information_row(label).first->isVisible()) << label.toStdString();
    }
    EXPECT_FALSE(tab.padlock_indicator()->is_unlocked());
    EXPECT_EQ(tab.security_button()->text(), QStringLiteral("UNLOCK"));

    // Restores a session directly on the database. The next refresh reads every row again: the
    // count is 2, the earlier entry plus this one, and Last Backup shows its placeholder because
    // no backup exists.
    DatabaseTestAccess::hold_session(store.database);
    add_entry();
    tab.refresh();
    EXPECT_EQ(tab.value_label(QStringLiteral("Stored entries"))->text(), QStringLiteral("2"));
    EXPECT_TRUE(tab.information_row(QStringLiteral("Last Backup")).first->isVisible());
    EXPECT_EQ(tab.value_label(QStringLiteral("Last Backup"))->text(),
              QStringLiteral("No backup recorded"));
    EXPECT_EQ(tab.findChildren<QWidget*>().size(), widgets);  // rows built once
}

// Checks the tab as built, without showing it; no parent is passed, so the tab has none.
TEST_F(WelcomeTabTest, BuiltAsLaidOut) {
    WelcomeTab tab(store.database, store.security);
    EXPECT_EQ(tab.parentWidget(), nullptr);
    auto* layout = qobject_cast<QVBoxLayout*>(tab.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(40, 40, 40, 40));
    EXPECT_EQ(layout->spacing(), 24);

    auto* brand = tab.findChild<QFrame*>(QStringLiteral("brandPanel"));
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->minimumHeight(), 190);
    EXPECT_EQ(brand->styleSheet(),
              QStringLiteral("QFrame#brandPanel { background-color: palette(alternate-base); "
                             "border: 2px solid palette(highlight); border-radius: 14px; }"));
    // Index 0 is expected to be the name and index 1 the trademark sign, which sits lower by its
    // 15-pixel top margin.
    const QList<QLabel*> brand_labels = brand->findChildren<QLabel*>();
    ASSERT_EQ(brand_labels.size(), 2);
    EXPECT_EQ(brand_labels[0]->text(), QStringLiteral("Vaspen"));
    EXPECT_EQ(brand_labels[0]->font().pointSize(), 48);
    EXPECT_TRUE(brand_labels[0]->font().bold());
    EXPECT_EQ(brand_labels[1]->text(), QStringLiteral("\u2122"));
    EXPECT_EQ(brand_labels[1]->font().pointSize(), 18);
    EXPECT_EQ(brand_labels[1]->contentsMargins(), QMargins(0, 15, 0, 0));

    // The padlock and the security button share one parent, the padlockArea widget.
    auto* area = tab.findChild<QWidget*>(QStringLiteral("padlockArea"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(tab.padlock_indicator()->parentWidget(), area);
    EXPECT_EQ(tab.security_button()->parentWidget(), area);
    EXPECT_EQ(tab.security_button()->minimumSize(), QSize(260, 54));
    EXPECT_EQ(tab.security_button()->font().pointSize(), 14);
    EXPECT_TRUE(tab.security_button()->font().bold());

    auto* card = tab.findChild<QFrame*>(QStringLiteral("informationCard"));
    ASSERT_NE(card, nullptr);
    // The card's width is held between the two shared constants; the long-name test below relies
    // on the maximum.
    EXPECT_EQ(card->minimumWidth(), INFORMATION_CARD_MINIMUM_WIDTH);
    EXPECT_EQ(card->maximumWidth(), INFORMATION_CARD_MAXIMUM_WIDTH);
    auto* grid = qobject_cast<QGridLayout*>(card->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(24, 14, 24, 14));
    EXPECT_EQ(grid->columnStretch(1), 1);
    // Row 0 holds the heading, so the i-th label sits in grid row i+1 up to Architecture in row 6.
    // The divider takes row 7, and Database name starts again at row 8.
    auto* heading = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Application Information"));
    EXPECT_EQ(heading->font().pointSize(), 16);
    EXPECT_EQ(heading->alignment(), Qt::AlignRight | Qt::AlignVCenter);

    // Twelve rows in order, the divider right above "Database name".
    QStringList labels;
    for (const QString& label : tab.row_labels()) labels << label;
    EXPECT_EQ(labels, (QStringList{"Application version", "Qt version", "SQLite version",
                                   "SQLCipher version", "Operating system", "Architecture",
                                   "Database name", "Schema version", "Stored entries",
                                   "Encryption", "Latest Update", "Last Backup"}));
    auto* divider = qobject_cast<QFrame*>(grid->itemAtPosition(7, 0)->widget());
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->objectName(), QStringLiteral("informationSectionDivider"));
    EXPECT_EQ(divider->frameShape(), QFrame::HLine);
    EXPECT_EQ(divider->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(grid->itemAtPosition(8, 0)->widget(),
              tab.information_row(QStringLiteral("Database name")).first);
    // Values sit in column 1, the stretched column, so they take the spare width of the card.
    QLabel* value = tab.value_label(QStringLiteral("Qt version"));
    EXPECT_EQ(grid->itemAtPosition(2, 1)->widget(), value);
    EXPECT_TRUE(value->wordWrap());
    EXPECT_EQ(value->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_TRUE(tab.information_row(QStringLiteral("Qt version")).first->font().bold());
}

// The panel and card take fixed light colours under a light palette at
// construction, palette roles otherwise; the brand panel is the same in both.
TEST_F(WelcomeTabTest, PanelStylesFollowTheThemeAtConstruction) {
    // The application palette is restored right after each construction, before any assertion can
    // return early and leave the changed palette to later tests.
    const QPalette original = QApplication::palette();
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        QPalette palette = original;
        // Window colours on either side of mid-grey, 128 taken as light and 127 as dark, pin the
        // point at which the tab tells the two themes apart.
        palette.setColor(QPalette::Window, light ? QColor(128, 128, 128) : QColor(127, 127, 127));
        QApplication::setPalette(palette);
        // Only construction sees the changed palette, so the style chosen is fixed when the tab is
        // built.
        WelcomeTab tab(store.database, store.security);
        QApplication::setPalette(original);
        const auto* panel = tab.findChild<QFrame*>(QStringLiteral("informationPanel"));
        const auto* card = tab.findChild<QFrame*>(QStringLiteral("informationCard"));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(panel->styleSheet(),
                  light ? QStringLiteral("QFrame#informationPanel { border: 1px solid #6F8798; "
                                         "border-radius: 10px; background-color: #D9E6EF; }")
                        : QStringLiteral("QFrame#informationPanel { border: 1px solid "
                                         "palette(mid); border-radius: 10px; background-color: "
                                         "palette(base); }"));
        EXPECT_EQ(card->styleSheet(),
                  light ? QStringLiteral("QFrame#informationCard { border: 1px solid #5F7789; "
                                         "border-radius: 8px; background-color: #BDD2E1; }")
                        : QStringLiteral("QFrame#informationCard { border: 1px solid "
                                         "palette(midlight); border-radius: 8px; "
                                         "background-color: palette(button); }"));
    }
}

// Texts from the database are shown as text, whatever they look like.
TEST_F(WelcomeTabTest, AMarkupNameIsShownAsPlainText) {
    // Markup-like text stored as the database name, which the tab then reads like any stored
    // value.
    const QString name = QStringLiteral("<h1>Smith</h1> family");
    store.database.update_identity(name, false, {});
    WelcomeTab tab(store.database, store.security);
    // Every value label, not just this one, must be plain text, so no value is parsed as rich
    // text.
    for (const QString& label : tab.row_labels()) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(tab.value_label(label)->textFormat(), Qt::PlainText);
    }
    QLabel* shown = tab.value_label(QStringLiteral("Database name"));
    EXPECT_EQ(shown->text(), name);
    // One line of ordinary text, tags and all: no heading.
    EXPECT_LT(shown->heightForWidth(INFORMATION_CARD_MAXIMUM_WIDTH),
              2 * shown->fontMetrics().height());
}

// A long value without a place to break wraps inside the card instead of
// running past it; what is copied from it is the value itself.
TEST_F(WelcomeTabTest, ALongNameWithoutBreakPointsWrapsInsideTheCard) {
    // A hundred W's with no space or hyphen give the label no natural break, so it can wrap only
    // at break points the tab adds.
    const QString name = QString(100, u'W');
    store.database.update_identity(name, false, {});
    WelcomeTab tab(store.database, store.security);
    tab.resize(1600, 1000);
    tab.show();
    QApplication::processEvents();

    QLabel* shown = tab.value_label(QStringLiteral("Database name"));
    // The shown text may carry zero-width spaces (U+200B) as break points; removing them must give
    // back the stored name exactly.
    EXPECT_EQ(QString(shown->text()).remove(QChar(0x200B)), name);
    auto* card = tab.findChild<QFrame*>(QStringLiteral("informationCard"));
    ASSERT_NE(card, nullptr);
    // The card stays within its maximum, the label is at least its least width, and the label's
    // right edge, mapped into the card, does not pass the card's right edge.
    EXPECT_LE(card->width(), INFORMATION_CARD_MAXIMUM_WIDTH);
    EXPECT_LE(shown->minimumSizeHint().width(), shown->width());
    EXPECT_LE(shown->mapTo(card, QPoint(shown->width(), 0)).x(), card->width());
    EXPECT_GE(shown->height(), 2 * shown->fontMetrics().height());  // on several lines

    // Selects the whole shown text, break marks included; Ctrl+C must still put only the stored
    // name on the clipboard.
    shown->setSelection(0, static_cast<int>(shown->text().size()));
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), name);
    // What others put there is left as it is, even the same marked text.
    QGuiApplication::clipboard()->setText(shown->selectedText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown->selectedText());

    // A value with places to break is shown exactly as stored.
    store.database.update_identity(QStringLiteral("Smith family accounts"), false, {});
    // The same label object shows the new name after refresh, with no marks added, because it has
    // spaces to break at.
    tab.refresh();
    EXPECT_EQ(shown->text(), QStringLiteral("Smith family accounts"));
}

// A refresh that fails while unlocked must not leave the slot that called it:
// the box is shown and the flow goes on.
TEST_F(WelcomeTabTest, SafeRefreshShowsTheErrorAndLetsTheFlowGoOn) {
    // Locked first, so the tab is built in the locked state with nothing read.
    store.lock();
    WelcomeTab tab(store.database, store.security);
    QWidget window;
    FakePrompts prompts;
    // A password without a session: unlocked to the security service, while
    // every query fails.
    DatabaseTestAccess::hold_password_only(store.database, test::FIXTURE_PASSWORD);
    // Primed with Ok, so the critical box is answered at once and no user is waited for.
    prompts.answer(QMessageBox::Ok);
    // A failed refresh returns false instead of throwing, after one critical box parented to the
    // given window.
    EXPECT_FALSE(refresh_welcome_tab_safely(tab, prompts, &window));
    ASSERT_EQ(prompts.messages().size(), 1u);
    const FakePrompts::Message& box = prompts.message_at(0);
    EXPECT_EQ(box.kind, Prompts::MessageKind::Critical);
    EXPECT_EQ(box.parent, &window);
    EXPECT_EQ(box.title, QStringLiteral("Application Information Error"));
    EXPECT_EQ(box.text, QStringLiteral("The application information could not be refreshed:\n\n"
                                       "The encrypted database session is not available."));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The failed refresh leaves Stored entries empty rather than filled with stale or partial
    // data.
    EXPECT_TRUE(tab.value_label(QStringLiteral("Stored entries"))->text().isEmpty());
    // The button already follows the state: a click on it now locks.
    EXPECT_EQ(tab.security_button()->text(), QStringLiteral("LOCK"));
    EXPECT_EQ(tab.security_button()->toolTip(), QStringLiteral("Lock the encrypted database"));

    // With the session back, the same call succeeds and shows no further box, so the message count
    // stays at 1.
    DatabaseTestAccess::hold_session(store.database);
    EXPECT_TRUE(refresh_welcome_tab_safely(tab, prompts, &window));
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(tab.security_button()->text(), QStringLiteral("LOCK"));
}

}  // namespace
}  // namespace vaspen::ui
