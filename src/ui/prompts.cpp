#include "ui/prompts.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPushButton>
#include <vector>

namespace vaspen::ui {

BoxButton BoxButton::standard_button(QMessageBox::StandardButton button) {
    // A throw-away box tells the text and role that Qt gives the button.
    QMessageBox box;
    QAbstractButton* added = box.addButton(button);
    return {added->text(), box.buttonRole(added), button};
}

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

int QtPrompts::custom_box(QWidget* parent, const CustomBox& box) {
    QMessageBox message_box(box.icon, box.title, box.text, QMessageBox::NoButton, parent);
    if (!box.informative_text.isEmpty()) message_box.setInformativeText(box.informative_text);
    std::vector<QAbstractButton*> buttons;
    for (const BoxButton& button : box.buttons) {
        if (button.standard != QMessageBox::NoButton) {
            buttons.push_back(message_box.addButton(button.standard));
        } else {
            buttons.push_back(message_box.addButton(button.text, button.role));
        }
    }
    const auto at = [&](const std::optional<int>& index) -> QAbstractButton* {
        if (!index || *index < 0 || *index >= static_cast<int>(buttons.size())) return nullptr;
        return buttons[static_cast<std::size_t>(*index)];
    };
    if (auto* button = qobject_cast<QPushButton*>(at(box.default_button)))
        message_box.setDefaultButton(button);
    if (QAbstractButton* button = at(box.escape_button)) message_box.setEscapeButton(button);
    message_box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == message_box.clickedButton()) return static_cast<int>(i);
    return NO_BUTTON;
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
