// The read-only text viewer: strict UTF-8, universal line ends, a kept
// byte-order mark, and a message in the view for every file it cannot show.
#include "ui/text_file_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include "platform/platform.h"
#include "support/temp_files.h"
#include "ui/modal_driver.h"
#include "ui/user_input.h"

namespace vaspen::ui {
namespace {

namespace fs = std::filesystem;

// Builds a viewer over `path` without showing it and returns what its text panel holds, so the
// file is already read, or its message already written, by the time the constructor returns.
QString shown(const fs::path& path) {
    TextFileDialog dialog(QStringLiteral("Viewer"), path);
    return dialog.text_panel()->toPlainText();
}

// Each case rewrites the same file and opens a fresh dialog, so no case sees the text of the one
// before it. In the mixed case "\r\n\r" becomes two line ends and "\n\r\n" two more, giving
// "a\n\nb\n\nc": a CR LF pair always counts as one line end, and only a lone CR counts by itself.
TEST(TextFileDialog, ShowsStrictUtf8WithEveryLineEndAsOne) {
    QTemporaryDir dir;
    const fs::path file = test::temp_path(dir) / "about.txt";
    const struct {
        const char* name;
        std::string bytes;
        QString text;
    } cases[] = {
        {"empty", "", ""},
        {"LF", "one\ntwo\n", "one\ntwo\n"},
        {"CR LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"CR only", "one\rtwo\r", "one\ntwo\n"},
        {"mixed", "a\r\n\rb\n\r\nc", "a\n\nb\n\nc"},
        {"byte-order mark", "\xEF\xBB\xBFTerms\r\n", QStringLiteral("\uFEFFTerms\n")},
        {"outside the BMP", "\xF0\x9F\x98\x80 ok", QStringLiteral("\U0001F600 ok")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_bytes(file, c.bytes);
        EXPECT_EQ(shown(file), c.text);
    }
}

// Each message names the file alone, not its folder, then a blank line and the reason. A missing
// parent folder reads the same as a missing file, and both malformed files give the same UTF-8
// message.
TEST(TextFileDialog, FilesThatCannotBeShownGiveTheMessageInTheView) {
    QTemporaryDir dir;
    const fs::path folder = test::temp_path(dir);
    test::write_bytes(folder / "bad.txt", "ok\xFF\xFE");
    test::write_bytes(folder / "cut.txt", "cut \xE2\x82");
    // A folder under a text file's name, so opening it fails for a reason other than the file
    // being absent.
    fs::create_directory(folder / "help.txt");
    const struct {
        fs::path path;
        QString expected;
    } cases[] = {
        {folder / "about.txt", "Unable to open about.txt.\n\nNo such file or directory"},
        {folder / "missing" / "changes.txt",
         "Unable to open changes.txt.\n\nNo such file or directory"},
        {folder / "bad.txt", "Unable to open bad.txt.\n\nThe text is not valid UTF-8."},
        {folder / "cut.txt", "Unable to open cut.txt.\n\nThe text is not valid UTF-8."},
        {folder / "help.txt", "Unable to open help.txt.\n\nIs a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(shown(c.path), c.expected);
    }
}

TEST(TextFileDialog, LayoutOfTheViewer) {
    QTemporaryDir dir;
    const fs::path file = test::temp_path(dir) / "instructions.txt";
    // A 2000-character line, far wider than the 900-pixel dialog, so with wrapping off the panel
    // must gain a horizontal scroll range; the short line after it keeps the file ending in a
    // normal line.
    test::write_bytes(file, std::string(2000, 'w') + "\nshort\n");
    QWidget window;
    TextFileDialog dialog(QStringLiteral("Vaspen - How to Use"), file, &window);
    EXPECT_EQ(dialog.parentWidget(), &window);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vaspen - How to Use"));
    EXPECT_EQ(dialog.size(), QSize(900, 650));
    EXPECT_EQ(dialog.minimumSize(), QSize(0, 0));
    EXPECT_EQ(dialog.file_path(), file);

    auto* label = dialog.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), platform::to_qstring(file));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());

    QPlainTextEdit* panel = dialog.text_panel();
    EXPECT_TRUE(panel->isReadOnly());
    EXPECT_EQ(panel->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(panel->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The scroll range is checked only after show, once the panel has its real width inside the
    // dialog.
    dialog.show();
    EXPECT_GT(panel->horizontalScrollBar()->maximum(), 0);  // the long line scrolls sideways
}

// The viewer does not wrap: the shipped help texts keep within 78 columns.
TEST(TextFileDialog, TheShippedHelpTextsFitTheViewer) {
    // Reads the texts from the source tree's resources folder; each line is measured in code
    // points through toUcs4, so a character outside the BMP counts as one column rather than the
    // two UTF-16 units that size() would count.
    for (const char* name : {"about.txt", "changes.txt", "instructions.txt"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(VASPEN_SOURCE_DIR "/resources/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int number = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            ++number;
            EXPECT_LE(line.toUcs4().size(), 78) << "line " << number;
        }
    }
}

// Both dialogs are built over a missing file, so closing is checked while the view holds only its
// message. The first dialog and its driver live in their own scope, so both are gone before the
// second exec starts.
TEST(TextFileDialog, CloseAndEscapeBothReject) {
    QTemporaryDir dir;
    const fs::path missing = test::temp_path(dir) / "about.txt";
    {
        TextFileDialog dialog(QStringLiteral("Vaspen - About and Terms"), missing);
        test::ModalDriver driver(
            [](QWidget& modal) { test::click(modal, QDialogButtonBox::Close); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
    TextFileDialog dialog(QStringLiteral("Vaspen - About and Terms"), missing);
    test::ModalDriver driver([](QWidget& modal) { test::press_key(modal, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace vaspen::ui
