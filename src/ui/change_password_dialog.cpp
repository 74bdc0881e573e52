/*
 * Builds the modal password-change dialog: three masked fields in a form, a checkbox that switches
 * all three between masked and plain echo, and OK and Cancel buttons. OK runs
 * _validate_and_accept, which checks the typed texts in a fixed order and accepts only when all
 * checks pass. done then copies the current and new passwords on acceptance and clears every field
 * on any close. From then on current_password and new_password read those copies. The destructor
 * clears the fields again and wipes the copies.
 */
#include "ui/change_password_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/text.h"
#include "security_service.h"
#include "ui/centred_placement.h"
#include "ui/prompts.h"
#include "ui/secret_text.h"
#include "ui/wrapping_label.h"

namespace vaspen::ui {

// The three edits exist before the body runs, and each becomes a child of the dialog once the form
// layout places it.
ChangePasswordDialog::ChangePasswordDialog(Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      _prompts(prompts),
      _current_password_edit(_password_edit()),
      _new_password_edit(_password_edit()),
      _confirm_password_edit(_password_edit()) {
    setWindowTitle(QStringLiteral("Change Encryption Password"));
    setMinimumWidth(440);

    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(QStringLiteral(
        "Enter the current password and choose a new password. All encrypted entries will be "
        "re-encrypted."));
    message->setWordWrap(true);
    layout->addWidget(message);

    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Current password:"), _current_password_edit);
    form->addRow(QStringLiteral("New password:"), _new_password_edit);
    form->addRow(QStringLiteral("Confirm password:"), _confirm_password_edit);
    layout->addLayout(form);

    auto* show_passwords = new QCheckBox(QStringLiteral("Show passwords"));
    connect(show_passwords, &QCheckBox::toggled, this,
            &ChangePasswordDialog::_set_passwords_visible);
    layout->addWidget(show_passwords);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this,
            &ChangePasswordDialog::_validate_and_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The focus is set while the dialog is still hidden, so the current-password field holds it
    // when the dialog first shows.
    _current_password_edit->setFocus();
    keep_texts_whole(*this);
    // Centring is hooked in after the whole layout is built and runs on each show; the dialog owns
    // the watcher, so nothing here removes it.
    open_centred(*this);
}

// This also clears the fields of a dialog that is destroyed without done ever having run.
ChangePasswordDialog::~ChangePasswordDialog() {
    for (QLineEdit* edit : {_current_password_edit, _new_password_edit, _confirm_password_edit})
        clear_secret_edit(*edit);
    wipe_text(_accepted_current_password);
    wipe_text(_accepted_new_password);
}

QLineEdit* ChangePasswordDialog::_password_edit() {
    auto* edit = new QLineEdit();
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QString ChangePasswordDialog::current_password() const {
    // _closed switches the source: before done it is the live field, afterwards the copy taken on
    // acceptance, which stays empty after a rejected close.
    return _closed ? _accepted_current_password : _current_password_edit->text();
}

QString ChangePasswordDialog::new_password() const {
    return _closed ? _accepted_new_password : _new_password_edit->text();
}

void ChangePasswordDialog::done(int result) {
    // Only the first call copies and clears; a later done, with the fields already empty, must not
    // overwrite the accepted copies with empty texts.
    if (!_closed) {
        _closed = true;
        // The accepted texts take over the fields' buffers; the rest is wiped.
        if (result == QDialog::Accepted) {
            _accepted_current_password = _current_password_edit->text();
            _accepted_new_password = _new_password_edit->text();
        }
        for (QLineEdit* edit : {_current_password_edit, _new_password_edit, _confirm_password_edit})
            clear_secret_edit(*edit);
    }
    QDialog::done(result);
}

void ChangePasswordDialog::_set_passwords_visible(bool visible) {
    const QLineEdit::EchoMode mode = visible ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* edit : {_current_password_edit, _new_password_edit, _confirm_password_edit})
        edit->setEchoMode(mode);
}

// The checks stop at the first failure and leave the dialog open with the typed texts: empty
// current password, then a new one that is too short, then a mismatched confirmation, then a new
// password equal to the current one.
void ChangePasswordDialog::_validate_and_accept() {
    const QString current = current_password();
    const QString replacement = new_password();
    if (current.isEmpty()) {
        _prompts.warning(this, QStringLiteral("Current Password Required"),
                         QStringLiteral("Enter the current password."));
        return;
    }
    // The length is counted in code points, not UTF-16 units: four emoji count as 4, though their
    // QString size is 8.
    if (text::code_point_length(replacement) < MIN_PASSWORD_LENGTH) {
        _prompts.warning(this, QStringLiteral("Password Too Short"),
                         QStringLiteral("The new password must contain at least ") +
                             QString::number(MIN_PASSWORD_LENGTH) + QStringLiteral(" characters."));
        return;
    }
    if (_confirm_password_edit->text() != replacement) {
        _prompts.warning(this, QStringLiteral("Passwords Do Not Match"),
                         QStringLiteral("The new password confirmation does not match."));
        return;
    }
    if (replacement == current) {
        _prompts.warning(
            this, QStringLiteral("Choose a New Password"),
            QStringLiteral("The new password must be different from the current one."));
        return;
    }
    accept();
}

}  // namespace vaspen::ui
