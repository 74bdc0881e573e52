#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace vaspen::ui {

class Prompts;

// The modal dialog that asks for the current password and a new one, twice.
// It checks only the form of what was typed.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit ChangePasswordDialog(Prompts& prompts, QWidget* parent = nullptr);
    ~ChangePasswordDialog() override;

    // The passwords as typed, untrimmed. Once the dialog has closed the
    // fields are empty, and after an accepted run these are the texts accepted.
    QString current_password() const;
    QString new_password() const;

    QLineEdit* current_password_edit() const { return _current_password_edit; }
    QLineEdit* new_password_edit() const { return _new_password_edit; }
    QLineEdit* confirm_password_edit() const { return _confirm_password_edit; }

    // Clears the fields whenever the dialog closes, keeping the accepted passwords.
    void done(int result) override;

private slots:
    void _set_passwords_visible(bool visible);
    void _validate_and_accept();

private:
    static QLineEdit* _password_edit();

    Prompts& _prompts;
    QLineEdit* _current_password_edit;
    QLineEdit* _new_password_edit;
    QLineEdit* _confirm_password_edit;
    bool _closed = false;
    QString _accepted_current_password;
    QString _accepted_new_password;
};

}  // namespace vaspen::ui
