#pragma once

// What the CSV tests of the two record tabs share: the bytes and texts of
// every export and import, and a fixture with a temporary folder that exports
// and imports through the tab's buttons as a user does.

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "support/temp_files.h"
#include "ui/fake_prompts.h"

namespace vaspen::test {

inline const std::string BOM = "\xEF\xBB\xBF";
inline const QString FILTER = QStringLiteral("CSV Files (*.csv);;All Files (*)");

inline std::filesystem::path home() { return *platform::home_folder(); }
inline QString text_of(const std::filesystem::path& path) { return platform::to_qstring(path); }
inline QString native(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(text_of(path));
}

template <typename TabTest>
class RecordCsvTest : public TabTest {
protected:
    // One export through `button`: confirmed and saved under `chosen`; `then`
    // answers the one box that follows the dialog, when one is expected.
    void export_with(QPushButton* button, const std::filesystem::path& chosen,
                     std::optional<QMessageBox::StandardButton> then = std::nullopt) {
        this->prompts.answer(QMessageBox::Yes);
        this->prompts.answer_file(text_of(chosen));
        if (then) this->prompts.answer(*then);
        this->click(button);
    }
    // One import of `file` through `button`, the confirmation answered with
    // the button `answer` and the closing box acknowledged.
    void import_with(QPushButton* button, const std::filesystem::path& file,
                     const QString& answer) {
        this->prompts.answer_file(text_of(file));
        this->prompts.answer_custom(answer);
        this->prompts.answer(QMessageBox::Ok);
        this->click(button);
    }

    // Checks a file dialog of the tab: its kind, parent and caption, the
    // folder or proposed file it opens on, and the CSV filter.
    void expect_file_dialog(const FakePrompts::FileRequest& dialog, ui::Prompts::FileKind kind,
                            const QString& caption, const std::filesystem::path& directory) const {
        EXPECT_EQ(dialog.kind, kind);
        EXPECT_EQ(dialog.parent, &this->tab);
        EXPECT_EQ(dialog.caption, caption);
        EXPECT_EQ(dialog.directory, text_of(directory));
        EXPECT_EQ(dialog.filter, FILTER);
    }

    // Checks the import confirmation's choices: Cancel (the escape button),
    // "Import and Skip Duplicates" (the default) and "Import All Rows".
    static void expect_import_choices(const ui::CustomBox& box) {
        ASSERT_EQ(box.buttons.size(), 3u);
        EXPECT_EQ(box.buttons[0], ui::BoxButton::standard_button(QMessageBox::Cancel));
        EXPECT_EQ(box.buttons[1],
                  ui::BoxButton::custom(QStringLiteral("Import and Skip Duplicates"),
                                        QMessageBox::AcceptRole));
        EXPECT_EQ(box.buttons[2], ui::BoxButton::custom(QStringLiteral("Import All Rows"),
                                                        QMessageBox::ActionRole));
        EXPECT_EQ(box.default_button, 1);
        EXPECT_EQ(box.escape_button, 0);
    }

    // Checks a finished export of `rows` rows: the file went to `written`, not
    // to the `chosen` name, holds `bytes`, is readable by its owner only, and
    // the footer reported it.
    void expect_exported(const std::filesystem::path& chosen, const std::filesystem::path& written,
                         const std::string& bytes, int rows) const {
        namespace fs = std::filesystem;
        EXPECT_FALSE(fs::exists(chosen));
        EXPECT_EQ(read_bytes(written), bytes);
        EXPECT_EQ(fs::status(written).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(this->footer(), QStringList{QStringLiteral("Exported %1 rows to %2.")
                                                  .arg(QString::number(rows), native(written))});
        EXPECT_EQ(this->last_footer_names(), path_names(native(written)));
    }

    QTemporaryDir dir;
    std::filesystem::path folder = temp_path(dir);
};

}  // namespace vaspen::test
