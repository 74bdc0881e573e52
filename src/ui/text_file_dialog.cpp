/*
 * Builds a dialog that shows a file's full path above a read-only, unwrapped, fixed-width view of
 * its text, with one Close button. The constructor reads the file once through _read_file. That
 * method turns open, read and TextDecodingError failures into a message that is shown in the view,
 * so the dialog opens either way. The constructor then places the dialog with open_centred.
 */
#include "ui/text_file_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "common/errors.h"
#include "common/text.h"
#include "platform/platform.h"
#include "ui/centred_placement.h"

namespace vaspen::ui {
namespace {

// Universal line ends: CR LF and a lone CR become LF.
QString with_line_feeds(QString text) {
    // CR LF must be replaced first. Replacing lone CRs first would turn "a\r\nb" into "a\n\nb",
    // with one line too many; in this order "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

TextFileDialog::TextFileDialog(const QString& title, const std::filesystem::path& file_path,
                               QWidget* parent)
    : QDialog(parent), _file_path(file_path), _text_panel(new QPlainTextEdit()) {
    setWindowTitle(title);
    resize(900, 650);

    auto* layout = new QVBoxLayout(this);
    // The copy is made preferred, so the label shows the platform's separators while file_path()
    // keeps the path as given.
    auto* path_label =
        new QLabel(platform::to_qstring(std::filesystem::path(_file_path).make_preferred()));
    // A path containing "<" or "&" is shown as it is, not read as rich text.
    path_label->setTextFormat(Qt::PlainText);
    path_label->setWordWrap(true);
    layout->addWidget(path_label);

    _text_panel->setReadOnly(true);
    _text_panel->setLineWrapMode(QPlainTextEdit::NoWrap);
    _text_panel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    _text_panel->setPlainText(_read_file());
    // With stretch 1, the text takes all height the label and buttons leave.
    layout->addWidget(_text_panel, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    open_centred(*this);
}

QString TextFileDialog::_read_file() const {
    const QString name = platform::to_qstring(_file_path.filename());
    const auto failure = [&](const QString& description) {
        // The message names only the file name; the label above already shows the full path.
        return QStringLiteral("Unable to open ") + name + QStringLiteral(".\n\n") + description;
    };
    const QString path = platform::to_qstring(_file_path);
    // Qt's own words for this case read oddly beside the system's.
    if (QFileInfo(path).isDir()) return failure(QStringLiteral("Is a directory"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return failure(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever bytes it got, so the device's error is checked after it to tell a
    // partial read from a whole one.
    if (file.error() != QFileDevice::NoError) return failure(file.errorString());
    try {
        return with_line_feeds(text::decode_utf8_strict(bytes));
    } catch (const TextDecodingError& error) {
        return failure(error.message());
    }
}

}  // namespace vaspen::ui
