#include "ui/prompts.h"

#include <QFileDialog>

namespace vaspen::ui {

QMessageBox::StandardButton QtPrompts::message(MessageKind kind, QWidget* parent,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
    switch (kind) {
        case MessageKind::Information:
            return QMessageBox::information(parent, title, text, buttons, default_button);
        case MessageKind::Warning:
            return QMessageBox::warning(parent, title, text, buttons, default_button);
        case MessageKind::Critical:
            return QMessageBox::critical(parent, title, text, buttons, default_button);
        case MessageKind::Question:
            return QMessageBox::question(parent, title, text, buttons, default_button);
    }
    return QMessageBox::NoButton;
}

QString QtPrompts::file_name(FileKind kind, QWidget* parent, const QString& caption,
                             const QString& directory, const QString& filter) {
    switch (kind) {
        case FileKind::SaveFileName:
            return QFileDialog::getSaveFileName(parent, caption, directory, filter);
        case FileKind::OpenFileName:
            return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    }
    return {};
}

}  // namespace vaspen::ui
