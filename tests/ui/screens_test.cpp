// Renders every dialog and the welcome tab in its three looks to PNG files
// under the build folder (tests/screens), so that anyone can see what a user
// sees.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "support/temp_files.h"
#include "support/unlocked_store.h"
#include "ui/change_password_dialog.h"
#include "ui/database_name_dialog.h"
#include "ui/fake_prompts.h"
#include "ui/health_indicator.h"
#include "ui/password_dialog.h"
#include "ui/text_file_dialog.h"
#include "ui/user_input.h"
#include "ui/welcome_tab.h"

namespace vaspen::ui {
namespace {

void save(QWidget& widget, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
    widget.show();
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(VASPEN_SCREENS_DIR "/") + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(Screens, Dialogs) {
    test::FakePrompts prompts;
    {
        PasswordDialog dialog(prompts, true);
        test::type_text(dialog.password_edit(), QStringLiteral("secret"));
        save(dialog, QStringLiteral("password_dialog_setup"));
    }
    {
        PasswordDialog dialog(prompts, false);
        save(dialog, QStringLiteral("password_dialog_unlock"));
    }
    {
        PasswordDialog dialog(
            prompts, false, nullptr,
            {.title = QStringLiteral("Backup Password"),
             .message = QStringLiteral("Enter the password belonging to the selected backup. "
                                       "Vaspen will validate it before replacing any data.")});
        save(dialog, QStringLiteral("password_dialog_backup"));
    }
    {
        ChangePasswordDialog dialog(prompts);
        save(dialog, QStringLiteral("change_password_dialog"));
    }
    {
        DatabaseNameDialog dialog(prompts, QStringLiteral("Family Archive"),
                                  QStringLiteral("vaspen.db"));
        dialog.rename_file_check()->setChecked(true);
        save(dialog, QStringLiteral("database_name_dialog"));
    }
    QTemporaryDir dir;
    const std::filesystem::path help = test::temp_path(dir) / "about.txt";
    test::write_bytes(help, "Vaspen\r\n\r\nA secure data manager.\r\n" + std::string(200, '-'));
    {
        TextFileDialog dialog(QStringLiteral("Vaspen - About and Terms"), help);
        save(dialog, QStringLiteral("text_file_dialog"));
    }
    {
        TextFileDialog dialog(QStringLiteral("Vaspen - How to Use"),
                              test::temp_path(dir) / "instructions.txt");
        save(dialog, QStringLiteral("text_file_dialog_missing"));
    }
}

TEST(Screens, WelcomeTabInItsThreeLooks) {
    QTemporaryDir empty_dir;
    Database no_password(test::temp_path(empty_dir) / "vaspen.db");
    SecurityService no_password_security(no_password);
    {
        WelcomeTab tab(no_password, no_password_security);
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_no_password"));
    }
    test::UnlockedStore store;
    store.database.execute(QStringLiteral(
        "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value, "
        "vp_updated) VALUES ('Bank', 'Online', 'user', 'v', '2026-12-13 09:05:07')"));
    {
        WelcomeTab tab(store.database, store.security);
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_unlocked"));
    }
    store.lock();
    {
        WelcomeTab tab(store.database, store.security);
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_locked"));
    }
}

}  // namespace
}  // namespace vaspen::ui
