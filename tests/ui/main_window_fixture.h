#pragma once

// The main window over a real store in a fresh temporary data directory, as
// start-up builds it, with the fake prompts, the scripted dialog runner and a
// fixed clock; and helpers to read what it shows.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "app_info.h"
#include "common/path_text.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "ui/data_tab.h"
#include "ui/fake_prompts.h"
#include "ui/health_indicator.h"
#include "ui/main_window_access.h"
#include "ui/modal_driver.h"
#include "ui/notes_events_tab.h"
#include "ui/scripted_dialogs.h"
#include "ui/welcome_tab.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"
#include "version.h"

namespace vaspen::test {

namespace fs = std::filesystem;
using Access = MainWindowTestAccess;
using Kind = ui::Prompts::MessageKind;

inline const QString PASSWORD = FIXTURE_PASSWORD;
inline const QString GREEN = QStringLiteral("#00c853");
inline const QString RED = QStringLiteral("#dc3545");

// Fires a timer's timeout through its connections, without waiting for it.
inline void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

inline void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Lets each layout, nested ones after the ones around them, act on its request.
inline void settle_layouts() {
    for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

inline QStringList action_texts(const QWidget* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// One recorded box, field by field; a box with only OK unless told otherwise.
inline void expect_box(const FakePrompts::Message& box, QWidget* parent, Kind kind,
                       const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                       QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    EXPECT_EQ(box.kind, kind) << title.toStdString();
    EXPECT_EQ(box.parent, parent) << title.toStdString();
    EXPECT_EQ(box.title, title);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.buttons, buttons) << title.toStdString();
    EXPECT_EQ(box.default_button, default_button) << title.toStdString();
}

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        fs::create_directories(source);
        write_bytes(source / "about.txt", "About Vaspen\n");
        write_bytes(source / "instructions.txt", "How to use Vaspen\n");
        write_bytes(source / "changes.txt", "What Vaspen does\n");
        database.initialize();
    }

    // Builds the window and lets the event loop run its deferred about check,
    // which shows the about text (closed here) exactly when no password is set.
    MainWindow& open() {
        const bool about_expected = !security.is_configured();
        if (about_expected) dialogs.then(close_dialog);
        const std::size_t runs_before = dialogs.runs().size();
        window = std::make_unique<MainWindow>(
            database, security, vaspen_service, notes_events_service, paths, prompts,
            [this] { return now; }, dialogs.runner());
        settle();
        EXPECT_EQ(dialogs.runs().size(), runs_before + (about_expected ? 1 : 0));
        if (about_expected && dialogs.runs().size() > runs_before) {
            const ScriptedDialogs::Run& about = dialogs.runs().back();
            EXPECT_EQ(about.class_name, QStringLiteral("vaspen::ui::TextFileDialog"));
            EXPECT_EQ(about.title, QStringLiteral("Vaspen - About and Terms"));
            EXPECT_EQ(about.text_file, source / "about.txt");
            EXPECT_EQ(about.parent, window.get());
        }
        return *window;
    }

    void configure() { make_encrypted_store(paths.DATABASE_PATH); }
    void configure_and_unlock() {
        configure();
        security.unlock(PASSWORD);
    }
    std::int64_t add_entry(const QString& key) {
        return vaspen_service.create_entry({.main_category = QStringLiteral("Bank"),
                                            .subcategory1 = QStringLiteral("Online"),
                                            .subcategory2 = {},
                                            .subcategory3 = {},
                                            .key = key,
                                            .value = QStringLiteral("v"),
                                            .notes = {},
                                            .status = {}});
    }

    // Makes the backup reminder due: a record updated a day before the clock, no backup.
    void make_backup_due() {
        add_entry(QStringLiteral("recent"));
        database.execute(QStringLiteral("UPDATE vaspen SET vp_updated = ?"),
                         {now.addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }

    // The last box shown; fails when there is none.
    const FakePrompts::Message& last_box() const {
        EXPECT_FALSE(prompts.messages().empty());
        static const FakePrompts::Message none{};
        return prompts.messages().empty() ? none : prompts.messages().back();
    }

    QString footer_tooltip(const QString& health_message) const {
        return path_text(platform::resolve_path(database.path())) + QLatin1Char('\n') +
               health_message + QStringLiteral("\nLast checked: ") +
               now.toString(QStringLiteral("HH:mm:ss"));
    }

    QTemporaryDir dir;
    fs::path source = temp_path(dir) / "bin";
    AppPaths paths = make_app_paths(source, temp_path(dir) / "data");
    QDateTime now{QDate(2026, 12, 13), QTime(9, 5, 7)};
    Database database{paths.DATABASE_PATH, [this] { return now; }};
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen_service{vaspen_repository, security};
    NotesEventsRepository notes_events_repository{database};
    NotesEventsService notes_events_service{notes_events_repository, security};
    FakePrompts prompts;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

}  // namespace vaspen::test
