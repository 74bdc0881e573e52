#pragma once

// The tests' stand-in for the prompts seam: records every box and dialog
// (kind, parent, title, text and the names in it, buttons, default button;
// custom boxes whole; caption, directory, filter) and returns scripted
// answers in order; the file dialogs may be handed on to the real ones.
//
// Every box needs a scripted answer: a box that nobody scripted an answer
// for fails the test and answers what Escape would (Cancel, else No, else the
// only button), so that no question passes silently on its default. A
// scripted answer that the box does not offer, or one left unused when the
// fake is destroyed, fails the test too.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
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
        // The runs of `text` that are names, shown isolated in the real box.
        QList<text::TextSpan> names;

        // The names' texts, in order.
        QStringList named() const {
            QStringList texts;
            for (const text::TextSpan& span : names) texts << text.mid(span.start, span.length);
            return texts;
        }
    };
    struct Custom {
        QWidget* parent;
        ui::CustomBox box;
        // The position of the button the fake answered with, or NO_BUTTON.
        int answer;
    };
    struct FileRequest {
        FileKind kind;
        QWidget* parent;
        QString caption;
        QString directory;
        QString filter;
    };

    FakePrompts() = default;
    FakePrompts(const FakePrompts&) = delete;
    FakePrompts& operator=(const FakePrompts&) = delete;
    ~FakePrompts() override {
        for (const QMessageBox::StandardButton button : message_answers_)
            ADD_FAILURE() << "scripted message answer never asked for: " << button;
        for (const std::optional<QString>& answer : custom_answers_)
            ADD_FAILURE() << "scripted custom-box answer never asked for: "
                          << answer.value_or(QStringLiteral("<escape>")).toStdString();
    }

    // The next answer of a standard message box.
    void answer(QMessageBox::StandardButton button) { message_answers_.push_back(button); }
    // The next answer of a custom box: the button with this text is pressed.
    void answer_custom(const QString& button_text) { custom_answers_.push_back(button_text); }
    // The next custom box is left with Escape: its escape button, or no button.
    void answer_custom_escape() { custom_answers_.push_back(std::nullopt); }
    // Runs `action` when the next custom box opens, before it is answered:
    // what changes while the user reads the box.
    void while_next_custom_box_is_open(std::function<void()> action) {
        custom_box_action_ = std::move(action);
    }
    // The next answer of a file dialog; unscripted dialogs answer "" (cancel).
    void answer_file(const QString& file_name) { file_answers_.push_back(file_name); }
    // From now on the file dialogs are `real`'s, answered by whoever drives
    // them, and still recorded; the boxes stay scripted.
    void show_file_dialogs_with(ui::Prompts& real) { real_file_dialogs_ = &real; }

    const std::vector<Message>& messages() const { return messages_; }
    const std::vector<Custom>& custom_boxes() const { return custom_boxes_; }
    const std::vector<FileRequest>& file_requests() const { return file_requests_; }

    // One recorded box or dialog by position, or the last one. One that was
    // never shown fails the test and reads as an empty record, so that a
    // fault in the code under test fails that test, not the test program.
    const Message& message_at(std::size_t index) const {
        return recorded(messages_, index, "message box");
    }
    const Message& last_message() const { return last_recorded(messages_, "message box"); }
    const Custom& custom_box_at(std::size_t index) const {
        return recorded(custom_boxes_, index, "custom box");
    }
    const FileRequest& file_request_at(std::size_t index) const {
        return recorded(file_requests_, index, "file dialog");
    }
    const FileRequest& last_file_request() const {
        return last_recorded(file_requests_, "file dialog");
    }

protected:
    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title,
                                        const text::NamedText& named,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        const QString& text = named.text;
        messages_.push_back({kind, parent, title, text, buttons, default_button, named.names});
        if (message_answers_.empty()) {
            ADD_FAILURE() << "unscripted message box: " << title.toStdString() << ": "
                          << text.toStdString();
            return escape_answer(buttons);
        }
        const QMessageBox::StandardButton button = message_answers_.front();
        message_answers_.pop_front();
        if (!buttons.testFlag(button))
            ADD_FAILURE() << "scripted answer " << button
                          << " is not offered by: " << title.toStdString();
        return button;
    }

    int custom_box(QWidget* parent, const ui::CustomBox& box) override {
        if (custom_box_action_) std::exchange(custom_box_action_, {})();
        const int answer = custom_answer(box);
        custom_boxes_.push_back({parent, box, answer});
        return answer;
    }

    QString file_name(FileKind kind, QWidget* parent, const QString& caption,
                      const QString& directory, const QString& filter) override {
        file_requests_.push_back({kind, parent, caption, directory, filter});
        if (real_file_dialogs_ != nullptr)
            return kind == FileKind::SaveFileName
                       ? real_file_dialogs_->get_save_file_name(parent, caption, directory, filter)
                       : real_file_dialogs_->get_open_file_name(parent, caption, directory, filter);
        if (file_answers_.empty()) return {};
        const QString answer = file_answers_.front();
        file_answers_.pop_front();
        return answer;
    }

private:
    template <typename Record>
    static const Record& recorded(const std::vector<Record>& list, std::size_t index,
                                  const char* what) {
        if (index < list.size()) return list[index];
        ADD_FAILURE() << "no " << what << " at position " << index << " of " << list.size();
        static const Record none{};
        return none;
    }
    template <typename Record>
    static const Record& last_recorded(const std::vector<Record>& list, const char* what) {
        if (!list.empty()) return list.back();
        ADD_FAILURE() << "no " << what << " shown";
        static const Record none{};
        return none;
    }

    // What Escape answers in a standard box.
    static QMessageBox::StandardButton escape_answer(QMessageBox::StandardButtons buttons) {
        for (const QMessageBox::StandardButton button :
             {QMessageBox::Cancel, QMessageBox::Close, QMessageBox::Abort, QMessageBox::No,
              QMessageBox::Ok}) {
            if (buttons.testFlag(button)) return button;
        }
        return QMessageBox::NoButton;
    }

    int custom_answer(const ui::CustomBox& box) {
        const int escape = box.escape_button.value_or(NO_BUTTON);
        if (custom_answers_.empty()) {
            ADD_FAILURE() << "unscripted custom box: " << box.title.toStdString() << ": "
                          << box.text.toStdString();
            return escape;
        }
        const std::optional<QString> wanted = custom_answers_.front();
        custom_answers_.pop_front();
        if (!wanted) return escape;
        for (std::size_t i = 0; i < box.buttons.size(); ++i)
            if (box.buttons[i].text == *wanted) return static_cast<int>(i);
        ADD_FAILURE() << "custom box " << box.title.toStdString() << " has no button "
                      << wanted->toStdString();
        return escape;
    }

    std::vector<Message> messages_;
    std::vector<Custom> custom_boxes_;
    std::vector<FileRequest> file_requests_;
    std::deque<QMessageBox::StandardButton> message_answers_;
    std::deque<std::optional<QString>> custom_answers_;
    std::deque<QString> file_answers_;
    std::function<void()> custom_box_action_;
    ui::Prompts* real_file_dialogs_ = nullptr;
};

// The names that a path in a recorded text holds: its parts between separators.
inline QStringList path_names(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

}  // namespace vaspen::test
