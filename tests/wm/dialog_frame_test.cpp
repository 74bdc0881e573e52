// Dialogs as the window manager frames them: a help text, as high as the
// screen allows, lies wholly on its free area with the frame a dialog is
// given, which has borders that the maximised window under it lacks; and the
// file choosers open centred over the window as every other dialog does.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/data_tab.h"
#include "ui/notes_events_tab.h"
#include "wm/window_manager_fixture.h"

namespace vaspen::test {
namespace {

// How many times each dialog opens: the first over a window that has shown
// no dialog yet.
constexpr int OPENINGS = 3;

// A help text of many long lines, more than any screen shows at once.
std::string long_help_text(const std::string& title) {
    std::string text = title + "\n\n";
    for (int line = 1; line <= 300; ++line)
        text += std::to_string(line) + ". " + std::string(140, 'x') + "\n";
    return text;
}

// Whether the server has `window` at the size Qt has it, to the device
// pixel: a window manager may carry out a move and a resize one after the
// other, and the two may differ by less than rounding allows for.
bool sized_as_qt_has_it(const QWidget& window) {
    const std::optional<XPlacement> placed = x_placement(window);
    return placed &&
           placed->client.size() == device_rect(QRect(QPoint(0, 0), window.size())).size();
}

// Opens, through `open`, a modal dialog, checks it with `check` once the
// window manager has placed it, and closes it with Escape.
void expect_opens(const std::function<void()>& open, const std::function<void(QWidget&)>& check) {
    ModalDriver driver([&](QWidget& modal) {
        SCOPED_TRACE(modal.windowTitle().toStdString());
        wait_until_placed(modal, [&] { return sized_as_qt_has_it(modal); });
        check(modal);
        press_key(modal, Qt::Key_Escape);
    });
    open();
}

class HelpTextTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        for (const char* name : {"instructions.txt", "changes.txt", "about.txt"})
            write_bytes(paths.SOURCE_DIRECTORY / name, long_help_text(name));
        ASSERT_NO_FATAL_FAILURE(unlock_store());
        ASSERT_NO_FATAL_FAILURE(open_window());
    }
};

// Over the maximised window, each help text lies wholly on the free area
// with its own frame, bottom border included, centred over the window; where
// the free area is lower than the text's 650 pixels and its frame, it is as
// high as the free area allows.
TEST_F(HelpTextTest, HelpTextsOpenWhollyOnTheFreeAreaWithTheirOwnFrame) {
    struct Help {
        QAction* action;
        QString title;
        QString screen;
    };
    const std::vector<Help> helps = {
        {window->how_to_use_action, QStringLiteral("Vaspen - How to Use"),
         QStringLiteral("help_how_to_use")},
        {window->changes_action, QStringLiteral("Vaspen - Features"),
         QStringLiteral("help_features")},
        {window->about_action, QStringLiteral("Vaspen - About and Terms"),
         QStringLiteral("help_about")},
    };
    const QRect free = free_area();
    const int wanted_height = device_rect(QRect(0, 0, 900, 650)).height();
    for (int opening = 0; opening < OPENINGS; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        for (const Help& help : helps) {
            expect_opens(
                [&] { help.action->trigger(); },
                [&](QWidget& dialog) {
                    EXPECT_EQ(dialog.windowTitle(), help.title);
                    expect_placed_whole(dialog);
                    const std::optional<XPlacement> placed = x_placement(dialog);
                    ASSERT_TRUE(placed.has_value());
                    if (wanted_height + placed->extents.top() + placed->extents.bottom() >
                        free.height()) {
                        EXPECT_GE(placed->frame().height(), free.height() - 2 * rounding_slack())
                            << "lower than the free area allows";
                    }
                    if (opening == 0) save_screen(help.screen);
                });
        }
    }
}

// The window over a store with a record of each kind, its file dialogs the
// real ones.
class FileChooserTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(unlock_store());
        vaspen_service.create_entry({.main_category = QStringLiteral("Bank"),
                                     .subcategory1 = QStringLiteral("Online"),
                                     .subcategory2 = {},
                                     .subcategory3 = {},
                                     .key = QStringLiteral("login"),
                                     .value = QStringLiteral("v"),
                                     .notes = {},
                                     .status = {}});
        notes_events_service.create_entry({.main_category = QStringLiteral("Home"),
                                           .subcategory = QStringLiteral("Repairs"),
                                           .event_note = QStringLiteral("Roof"),
                                           .deadline = {},
                                           .status = {}});
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, real_prompts);
        window->showMaximized();
        ASSERT_NO_FATAL_FAILURE(
            wait_until_placed(*window, [&] { return maximised_on_server(*window); }));
    }
    // The window goes before the prompts it asks.
    void TearDown() override { window.reset(); }

    // The button `button` of the tab `page`, clicked as a user does.
    void click_on_tab(QWidget* page, QPushButton* button) {
        window->tabs->setCurrentWidget(page);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    ui::QtPrompts real_prompts;
};

// Backup, restore, and each tab's import and export: the file chooser opens
// centred over the maximised window, wholly on the free area, with the
// caption and kind its flow asks for.
TEST_F(FileChooserTest, FileChoosersOpenCentredOverTheWindow) {
    struct Chooser {
        QString title;
        QFileDialog::AcceptMode mode;
        std::function<void()> open;
        bool confirmed_first;  // an export asks before it offers a file
    };
    ui::DataTab* data = window->data_tab;
    ui::NotesEventsTab* notes = window->notes_events_tab;
    const std::vector<Chooser> choosers = {
        {QStringLiteral("Backup Database"), QFileDialog::AcceptSave,
         [&] { window->backup_database_action->trigger(); }, false},
        {QStringLiteral("Restore Database"), QFileDialog::AcceptOpen,
         [&] { window->restore_database_action->trigger(); }, false},
        {QStringLiteral("Import Data"), QFileDialog::AcceptOpen,
         [&] { click_on_tab(data, data->import_data_button); }, false},
        {QStringLiteral("Export All Data"), QFileDialog::AcceptSave,
         [&] { click_on_tab(data, data->export_all_button); }, true},
        {QStringLiteral("Import Notes and Events"), QFileDialog::AcceptOpen,
         [&] { click_on_tab(notes, notes->import_button); }, false},
        {QStringLiteral("Export Notes and Events"), QFileDialog::AcceptSave,
         [&] { click_on_tab(notes, notes->export_all_button); }, true},
    };
    for (int opening = 0; opening < OPENINGS; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        for (const Chooser& chooser : choosers) {
            SCOPED_TRACE(chooser.title.toStdString());
            const auto check = [&](QWidget& modal) {
                auto* dialog = qobject_cast<QFileDialog*>(&modal);
                ASSERT_NE(dialog, nullptr) << "not a file chooser";
                EXPECT_EQ(dialog->windowTitle(), chooser.title);
                EXPECT_EQ(dialog->acceptMode(), chooser.mode);
                expect_placed_whole(*dialog);
                if (opening == 0 && chooser.title == QStringLiteral("Backup Database"))
                    save_screen(QStringLiteral("file_chooser"));
            };
            if (!chooser.confirmed_first) {
                expect_opens(chooser.open, check);
                continue;
            }
            std::unique_ptr<ModalDriver> file;
            ModalDriver question([&](QWidget& box) {
                file = std::make_unique<ModalDriver>([&](QWidget& modal) {
                    wait_until_placed(modal, [&] { return sized_as_qt_has_it(modal); });
                    check(modal);
                    press_key(modal, Qt::Key_Escape);
                });
                wait_until_placed(box);
                click_button(box, QStringLiteral("Yes"));
            });
            chooser.open();
        }
    }
}

}  // namespace
}  // namespace vaspen::test
