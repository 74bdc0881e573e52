#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>

class QPlainTextEdit;

namespace vaspen::ui {

// The modal read-only viewer of a plain-text file (the help texts). The file
// is read once, while the dialog is built; a file that cannot be read shows
// a message in the view instead. Every way of closing rejects.
class TextFileDialog : public QDialog {
    Q_OBJECT

public:
    TextFileDialog(const QString& title, const std::filesystem::path& file_path,
                   QWidget* parent = nullptr);

    const std::filesystem::path& file_path() const { return _file_path; }
    QPlainTextEdit* text_panel() const { return _text_panel; }

private:
    // The file's text as strict UTF-8 with CR LF, CR and LF each ending one
    // line; or "Unable to open <name>." and the reason. Never raises for a
    // file that cannot be opened, read or decoded.
    QString _read_file() const;

    std::filesystem::path _file_path;
    QPlainTextEdit* _text_panel;
};

}  // namespace vaspen::ui
