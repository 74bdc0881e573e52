#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;

namespace vaspen::ui {

class Prompts;

// The modal dialog that asks for a new password twice (setup mode) or for a
// password once (unlock mode). It checks only the form of what was typed.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    // A title or message that is given replaces the mode's own; an empty
    // title counts as not given, an empty message does not.
    struct Texts {
        std::optional<QString> title;
        std::optional<QString> message;
    };

    PasswordDialog(Prompts& prompts, bool setup_mode, QWidget* parent = nullptr,
                   const Texts& texts = {});
    ~PasswordDialog() override;

    bool setup_mode() const { return _setup_mode; }
    // The password as typed, untrimmed. Once the dialog has closed the fields
    // are empty, and after an accepted run this is the text accepted.
    QString password() const;

    QLineEdit* password_edit() const { return _password_edit; }
    // The confirmation field; null in unlock mode.
    QLineEdit* confirm_edit() const { return _confirm_edit; }

    // Clears the fields whenever the dialog closes, keeping the accepted password.
    void done(int result) override;

private slots:
    void _set_password_visible(bool visible);
    void _validate_and_accept();

private:
    Prompts& _prompts;
    const bool _setup_mode;
    QLineEdit* _password_edit = nullptr;
    QLineEdit* _confirm_edit = nullptr;
    bool _closed = false;
    QString _accepted_password;
};

}  // namespace vaspen::ui
