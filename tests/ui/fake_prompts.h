#pragma once

// The tests' stand-in for the prompts seam: records every box and dialog
// (kind, parent, title, text, buttons, default button; caption, directory,
// filter) and returns scripted answers in order.

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <vector>

#include "ui/prompts.h"

namespace vaspen::test {

class FakePrompts : public ui::Prompts {
public:
    struct Message {
        MessageKind kind;
        QWidget* parent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
    };
    struct FileRequest {
        FileKind kind;
        QWidget* parent;
        QString caption;
        QString directory;
        QString filter;
    };

    // The next answer of a message box. Unscripted boxes answer Ok when they
    // offer it; an unscripted question fails the test and answers NoButton.
    void answer(QMessageBox::StandardButton button) { message_answers_.push_back(button); }
    // The next answer of a file dialog; unscripted dialogs answer "" (cancel).
    void answer_file(const QString& file_name) { file_answers_.push_back(file_name); }

    const std::vector<Message>& messages() const { return messages_; }
    const std::vector<FileRequest>& file_requests() const { return file_requests_; }

protected:
    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        messages_.push_back({kind, parent, title, text, buttons, default_button});
        if (!message_answers_.empty()) {
            const QMessageBox::StandardButton button = message_answers_.front();
            message_answers_.pop_front();
            return button;
        }
        if (kind == MessageKind::Question) {
            ADD_FAILURE() << "unscripted question: " << title.toStdString();
            return QMessageBox::NoButton;
        }
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : default_button;
    }

    QString file_name(FileKind kind, QWidget* parent, const QString& caption,
                      const QString& directory, const QString& filter) override {
        file_requests_.push_back({kind, parent, caption, directory, filter});
        if (file_answers_.empty()) return {};
        const QString answer = file_answers_.front();
        file_answers_.pop_front();
        return answer;
    }

private:
    std::vector<Message> messages_;
    std::vector<FileRequest> file_requests_;
    std::deque<QMessageBox::StandardButton> message_answers_;
    std::deque<QString> file_answers_;
};

}  // namespace vaspen::test
