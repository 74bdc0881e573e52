#pragma once

// The one replaceable seam for message boxes and file dialogs. Production
// code asks a Prompts object instead of calling the QMessageBox and
// QFileDialog statics itself; QtPrompts shows the boxes with exactly the
// parent, buttons and default button given, and tests use a fake that records
// what was asked and returns scripted answers (tests/ui/fake_prompts.h).

#include <QMessageBox>
#include <QString>
#include <optional>
#include <vector>

#include "common/named_text.h"

class QWidget;

namespace vaspen::ui {

// One button of a custom box: a button of our own (its text and role), or a
// standard button, which Qt labels and gives its role itself.
struct BoxButton {
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::InvalidRole;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;

    static BoxButton custom(const QString& text, QMessageBox::ButtonRole role) {
        return {text, role, QMessageBox::NoButton};
    }
    // The text and role recorded here are the ones Qt gives the button.
    static BoxButton standard_button(QMessageBox::StandardButton button);

    friend bool operator==(const BoxButton&, const BoxButton&) = default;
};

// A message box with buttons of its own. The buttons are added in the order
// given; the default and escape buttons are positions in that list.
struct CustomBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informative_text;
    std::vector<BoxButton> buttons;
    std::optional<int> default_button;
    std::optional<int> escape_button;
};

class Prompts {
public:
    enum class MessageKind { Information, Warning, Critical, Question };
    enum class FileKind { SaveFileName, OpenFileName };

    // The answer of a custom box that no button closed.
    static constexpr int NO_BUTTON = -1;

    virtual ~Prompts() = default;

    // The standard message boxes; each returns the button chosen. A name or
    // path in the text is shown so that its directional marks turn only it.
    QMessageBox::StandardButton information(
        QWidget* parent, const QString& title, const text::NamedText& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Information, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton warning(
        QWidget* parent, const QString& title, const text::NamedText& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Warning, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton critical(
        QWidget* parent, const QString& title, const text::NamedText& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Critical, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const text::NamedText& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message(MessageKind::Question, parent, title, text, buttons, default_button);
    }

    // A custom box, run modally; returns the position of the button pressed
    // in `box.buttons`, or NO_BUTTON.
    int custom(QWidget* parent, const CustomBox& box) { return custom_box(parent, box); }

    // The file dialogs; each returns the chosen file name, or the empty text
    // when the user cancelled.
    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter) {
        return file_name(FileKind::SaveFileName, parent, caption, directory, filter);
    }
    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter) {
        return file_name(FileKind::OpenFileName, parent, caption, directory, filter);
    }

protected:
    // The two points that an implementation provides.
    virtual QMessageBox::StandardButton message(MessageKind kind, QWidget* parent,
                                                const QString& title, const text::NamedText& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) = 0;
    virtual int custom_box(QWidget* parent, const CustomBox& box) = 0;
    virtual QString file_name(FileKind kind, QWidget* parent, const QString& caption,
                              const QString& directory, const QString& filter) = 0;
};

// The real boxes and dialogs. The message boxes are built as the QMessageBox
// statics build theirs (parent, title, buttons, default and escape button),
// with their texts shown as plain text, selectable, each name in them
// isolated, and a path or name wider than the box broken across lines; a copy
// gives the text's own characters. The file dialogs are built as the statics
// build theirs, native where the platform has its own, and open centred.
class QtPrompts : public Prompts {
protected:
    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title,
                                        const text::NamedText& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    // A QMessageBox built with addButton, setDefaultButton and setEscapeButton.
    int custom_box(QWidget* parent, const CustomBox& box) override;
    QString file_name(FileKind kind, QWidget* parent, const QString& caption,
                      const QString& directory, const QString& filter) override;
};

}  // namespace vaspen::ui
