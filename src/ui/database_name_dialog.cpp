#include "ui/database_name_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

#include "common/errors.h"
#include "common/text.h"
#include "sqlite_helper.h"
#include "ui/centred_placement.h"
#include "ui/prompts.h"
#include "ui/wrapping_label.h"

namespace vaspen::ui {
namespace {

// The field cuts a longer text at its maximum length in UTF-16 units, the
// current name as well as a typed or pasted one, and may split a surrogate
// pair there; the first half of a character that it leaves is dropped.
class WholeCharacters : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            if (input.at(i).isHighSurrogate() &&
                (i + 1 == input.size() || !input.at(i + 1).isLowSurrogate())) {
                input.remove(i, 1);
                if (position > i) --position;
            }
        }
        return Acceptable;
    }
};

}  // namespace

DatabaseNameDialog::DatabaseNameDialog(Prompts& prompts, const QString& current_name,
                                       const QString& current_filename, QWidget* parent)
    : QDialog(parent),
      _prompts(prompts),
      _name_edit(new QLineEdit(current_name)),
      _rename_file_check(
          new QCheckBox(QStringLiteral("Rename the database file to match this name"))),
      _filename_preview(new WrappingLabel()) {
    setWindowTitle(QStringLiteral("Name Database"));
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(QStringLiteral(
        "Set the friendly name shown by Vaspen. You can also rename the database file to match."));
    message->setWordWrap(true);
    layout->addWidget(message);

    auto* form = new QFormLayout();
    _name_edit->setValidator(new WholeCharacters(_name_edit));
    _name_edit->setMaxLength(NAME_FIELD_MAX_LENGTH);
    _name_edit->setClearButtonEnabled(true);
    form->addRow(QStringLiteral("Database name:"), _name_edit);
    // Plain texts selectable with the mouse; a name too long for the dialog
    // is broken across lines.
    form->addRow(QStringLiteral("Current filename:"), new WrappingLabel(current_filename));
    form->addRow(QString(), _rename_file_check);
    form->addRow(QStringLiteral("New filename:"), _filename_preview);
    layout->addLayout(form);

    auto* note = new QLabel(QStringLiteral(
        "The database remains in the same application data folder. Existing records, "
        "encryption, and backups are not changed."));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &DatabaseNameDialog::_validate_and_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(_name_edit, &QLineEdit::textChanged, this, &DatabaseNameDialog::_refresh_preview);
    connect(_rename_file_check, &QCheckBox::toggled, this, &DatabaseNameDialog::_refresh_preview);
    _refresh_preview();

    // A preview that takes more lines than before makes the dialog taller.
    keep_texts_whole(*this);
    open_centred(*this);

    _name_edit->selectAll();
    _name_edit->setFocus();
}

QString DatabaseNameDialog::database_name() const { return text::trim(_name_edit->text()); }

bool DatabaseNameDialog::rename_file() const { return _rename_file_check->isChecked(); }

void DatabaseNameDialog::_refresh_preview() {
    if (!rename_file()) {
        _filename_preview->setText(QStringLiteral("Filename unchanged"));
        return;
    }
    QString filename;
    try {
        filename = Database::filename_for_display_name(database_name());
    } catch (const InvalidValueError&) {
        // The rule's sentence waits for Save; the preview just stays empty.
    } catch (const std::exception& error) {
        _show_unexpected_error(error);
    }
    _filename_preview->setText(filename);
}

void DatabaseNameDialog::_validate_and_accept() {
    try {
        // The name is checked even when the file keeps its name.
        Database::filename_for_display_name(database_name());
    } catch (const InvalidValueError& error) {
        _prompts.warning(this, QStringLiteral("Database Name Required"), error.message());
        return;
    } catch (const std::exception& error) {
        _show_unexpected_error(error);
        return;
    }
    accept();
}

void DatabaseNameDialog::_show_unexpected_error(const std::exception& error) {
    const auto* own = dynamic_cast<const Error*>(&error);
    _prompts.critical(this, windowTitle(),
                      QStringLiteral("The operation failed:\n\n") +
                          (own ? own->message() : QString::fromUtf8(error.what())));
}

}  // namespace vaspen::ui
