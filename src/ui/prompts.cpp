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
    // Built as the QMessageBox statics build theirs, which offer no way to
    // keep a name or path that looks like markup from being rendered as such.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
        case MessageKind::Information:
            icon = QMessageBox::Information;
            break;
        case MessageKind::Warning:
            icon = QMessageBox::Warning;
            break;
        case MessageKind::Critical:
            icon = QMessageBox::Critical;
            break;
        case MessageKind::Question:
            icon = QMessageBox::Question;
            break;
    }
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // In the standard order; the default is the one asked for, else the
    // first button that accepts. Qt picks the escape button itself.
    for (unsigned mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const auto standard = static_cast<QMessageBox::StandardButton>(buttons.toInt() & mask);
        if (standard == QMessageBox::NoButton) continue;
        QPushButton* added = box.addButton(standard);
        if (box.defaultButton() != nullptr) continue;
        if (default_button == QMessageBox::NoButton
                ? box.buttonRole(added) == QMessageBox::AcceptRole
                : standard == default_button)
            box.setDefaultButton(added);
    }
    if (box.exec() == -1) return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

int QtPrompts::custom_box(QWidget* parent, const CustomBox& box) {
    QMessageBox message_box(box.icon, box.title, box.text, QMessageBox::NoButton, parent);
    message_box.setTextFormat(Qt::PlainText);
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
