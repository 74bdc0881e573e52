#pragma once

// The one replaceable seam for message boxes and file dialogs. Production
// code asks a Prompts object instead of calling the QMessageBox and
// QFileDialog statics itself; QtPrompts calls those statics with exactly the
// parent, buttons and default button given, and tests use a fake that records
// what was asked and returns scripted answers (tests/ui/fake_prompts.h).

#include <QMessageBox>
#include <QString>

class QWidget;

namespace vaspen::ui {

class Prompts {
public:
    enum class MessageKind { Information, Warning, Critical, Question };
    enum class FileKind { SaveFileName, OpenFileName };

    virtual ~Prompts() = default;

    // The standard message boxes; each returns the button chosen.
    QMessageBox::StandardButton information(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Information, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton warning(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Warning, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton critical(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Critical, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Question, parent, title, text, buttons, default_button);
    }

    // The file dialogs; each returns the chosen file name, or the empty text
    // when the user cancelled.
    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter) {
        return file_name(FileKind::SaveFileName, parent, caption, directory, filter);
    }
    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter) {
        return file_name(FileKind::OpenFileName, parent, caption, directory, filter);
    }

protected:
    // The two points that an implementation provides.
    virtual QMessageBox::StandardButton message(MessageKind kind, QWidget* parent,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) = 0;
    virtual QString file_name(FileKind kind, QWidget* parent, const QString& caption,
                              const QString& directory, const QString& filter) = 0;
};

// The real boxes and dialogs: the Qt statics.
class QtPrompts : public Prompts {
protected:
    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QString file_name(FileKind kind, QWidget* parent, const QString& caption,
                      const QString& directory, const QString& filter) override;
};

}  // namespace vaspen::ui
