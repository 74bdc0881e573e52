/*
 * Builds and runs the password dialog. The constructor lays out a message, one password field (two
 * in setup mode), a show-password toggle and OK/Cancel buttons. OK goes through
 * _validate_and_accept, which warns through Prompts and keeps the dialog open on an empty text or,
 * in setup mode, a too-short or unconfirmed password. done runs on every close: it copies an
 * accepted text into _accepted_password and clears the fields, so password() then reads the copy.
 * The destructor wipes whatever remains.
 */
#include "ui/password_dialog.h"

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

PasswordDialog::PasswordDialog(Prompts& prompts, bool setup_mode, QWidget* parent,
                               const Texts& texts)
    : QDialog(parent), _prompts(prompts), _setup_mode(setup_mode) {
    // A given title that is empty falls back to the mode's own title, while a given message is
    // used even when it is empty.
    if (texts.title && !texts.title->isEmpty()) {
        setWindowTitle(*texts.title);
    } else {
        setWindowTitle(setup_mode ? QStringLiteral("Set Encryption Password")
                                  : QStringLiteral("Unlock Encryption"));
    }
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);

    QString message;
    if (texts.message) {
        message = *texts.message;
    } else if (setup_mode) {
        message = QStringLiteral(
            "Set the password used to encrypt future entries. Encrypted data cannot be "
            "recovered if this password is lost.");
    } else {
        message = QStringLiteral("Enter your password to unlock encrypted entries.");
    }
    auto* message_label = new QLabel(message);
    message_label->setWordWrap(true);
    layout->addWidget(message_label);

    auto* form = new QFormLayout();
    _password_edit = new QLineEdit();
    _password_edit->setEchoMode(QLineEdit::Password);
    form->addRow(setup_mode ? QStringLiteral("New password:") : QStringLiteral("Password:"),
                 _password_edit);
    if (setup_mode) {
        _confirm_edit = new QLineEdit();
        _confirm_edit->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Confirm password:"), _confirm_edit);
    }
    layout->addLayout(form);

    auto* show_password = new QCheckBox(QStringLiteral("Show password"));
    connect(show_password, &QCheckBox::toggled, this, &PasswordDialog::_set_password_visible);
    layout->addWidget(show_password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::_validate_and_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    _password_edit->setFocus();
    keep_texts_whole(*this);
    open_centred(*this);
}

PasswordDialog::~PasswordDialog() {
    clear_secret_edit(*_password_edit);
    // _confirm_edit exists only in setup mode, so it is tested before clearing.
    if (_confirm_edit) clear_secret_edit(*_confirm_edit);
    wipe_text(_accepted_password);
}

QString PasswordDialog::password() const {
    // While the dialog is open this reads the live field, which _validate_and_accept relies on.
    // After done the fields are empty, so the copy taken there is returned; that copy is empty
    // after a rejected run.
    return _closed ? _accepted_password : _password_edit->text();
}

void PasswordDialog::done(int result) {
    // The guard keeps a second call from replacing the accepted copy with the already cleared
    // field.
    if (!_closed) {
        _closed = true;
        // The accepted text takes over the field's buffer; the rest is wiped.
        if (result == QDialog::Accepted) _accepted_password = _password_edit->text();
        clear_secret_edit(*_password_edit);
        if (_confirm_edit) clear_secret_edit(*_confirm_edit);
    }
    QDialog::done(result);
}

void PasswordDialog::_set_password_visible(bool visible) {
    // One toggle drives both fields, so they always share an echo mode.
    const QLineEdit::EchoMode mode = visible ? QLineEdit::Normal : QLineEdit::Password;
    _password_edit->setEchoMode(mode);
    if (_confirm_edit) _confirm_edit->setEchoMode(mode);
}

void PasswordDialog::_validate_and_accept() {
    const QString typed = password();
    if (typed.isEmpty()) {
        _prompts.warning(this, QStringLiteral("Password Required"),
                         QStringLiteral("Enter a password."));
        return;
    }
    if (_setup_mode) {
        // Length is counted in code points, not UTF-16 units, so four characters outside the Basic
        // Multilingual Plane count as 4, not 8.
        if (text::code_point_length(typed) < MIN_PASSWORD_LENGTH) {
            _prompts.warning(this, QStringLiteral("Password Too Short"),
                             QStringLiteral("The password must contain at least ") +
                                 QString::number(MIN_PASSWORD_LENGTH) +
                                 QStringLiteral(" characters."));
            return;
        }
        // _confirm_edit is non-null here because the constructor creates it whenever setup mode is
        // set.
        if (_confirm_edit->text() != typed) {
            _prompts.warning(this, QStringLiteral("Passwords Do Not Match"),
                             QStringLiteral("The password confirmation does not match."));
            return;
        }
    }
    // accept() ends in done(Accepted), which takes the copy before the fields are cleared.
    accept();
}

}  // namespace vaspen::ui
