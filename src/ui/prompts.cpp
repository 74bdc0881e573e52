#include "ui/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "ui/centred_placement.h"
#include "ui/device_pixels.h"
#include "ui/exact_copy.h"
#include "ui/title_bar.h"
#include "ui/wrapping_label.h"

namespace vaspen::ui {
namespace {

// A message box that shows its texts as plain, selectable text and keeps a
// path or name that is wider than the box readable whole. Qt sizes the box
// for the screen and wraps its text; it means to break a word that is still
// too long anywhere, but its label sets that back and lets the word run past
// the box's edge, cut off. The box therefore takes its final size and place
// once, from the width Qt gives it or that its title needs in the window
// manager's title bar, before it is first shown, and keeps them:
// sized again later, it would be resized after the window manager placed it,
// and the outcome would hang on the order of the window manager's answers.
class MessageBox : public QMessageBox {
public:
    // The names in `text` are shown isolated; a copy gives `text` itself.
    MessageBox(Icon icon, const QString& title, const text::NamedText& text, QWidget* parent)
        : QMessageBox(icon, title, QString(), NoButton, parent), _text(text) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setText(_text.text());
    }
    void set_informative_text(const QString& text) {
        _informative_text = text::ShownText(text);
        setInformativeText(text);
    }

protected:
    // Once shown, the box keeps its size; Qt would fit it anew on each layout request.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && _sized) return QDialog::event(event);
        return QMessageBox::event(event);
    }
    void showEvent(QShowEvent* event) override {
        // Qt sizes the box for its screen.
        QMessageBox::showEvent(event);
        if (_sized || event->spontaneous()) return;
        _sized = true;
        if (auto* label = findChild<QLabel*>(TEXT_LABEL)) copy_exactly(*label, _text);
        if (auto* label = findChild<QLabel*>(INFORMATIVE_LABEL))
            copy_exactly(*label, _informative_text);
        for (QLabel* label : _texts()) keep_long_words_breaking(*label);
        _fit();
        centre_over_owner(*this);
    }

private:
    std::vector<QLabel*> _texts() const {
        std::vector<QLabel*> texts;
        for (const QLatin1String name : {TEXT_LABEL, INFORMATIVE_LABEL})
            if (auto* label = findChild<QLabel*>(name)) texts.push_back(label);
        return texts;
    }
    // Lets the long words break, widens the box for its title, gives it the
    // height its texts then take at its width, and makes its size one a
    // window manager gives whole.
    void _fit() {
        bool changed = false;
        for (QLabel* label : _texts()) {
            if (!break_long_words(*label)) continue;
            label->updateGeometry();
            changed = true;
        }
        QSize fitting(_width(), height());
        QLayout* box_layout = layout();
        // Only a text that wraps, and has just been set to break, takes a
        // height that hangs on the width.
        if (changed && box_layout != nullptr) {
            box_layout->invalidate();
            box_layout->activate();
            fitting.setHeight(box_layout->hasHeightForWidth()
                                  ? box_layout->totalHeightForWidth(fitting.width())
                                  : box_layout->totalMinimumSize().height());
        }
        // Wider or higher by a pixel or two at most: the texts still fit.
        setFixedSize(whole_device_size(*this, fitting));
    }
    // The width Qt gave the box, or more where the window manager's title bar
    // needs it to show the whole title: Qt allows too little for that, and a
    // title over a short text was cut. Never more than the screen has room for.
    int _width() const {
        const int titled = std::min(title_bar_width(windowTitle(), QApplication::font()),
                                    largest_on_screen(*this).width());
        return std::max(width(), titled);
    }

    static constexpr QLatin1String TEXT_LABEL{"qt_msgbox_label"};
    static constexpr QLatin1String INFORMATIVE_LABEL{"qt_msgbox_informativelabel"};

    text::ShownText _text;
    text::ShownText _informative_text;
    bool _sized = false;
};

}  // namespace

BoxButton BoxButton::standard_button(QMessageBox::StandardButton button) {
    // A throw-away box tells the text and role that Qt gives the button.
    QMessageBox box;
    QAbstractButton* added = box.addButton(button);
    return {added->text(), box.buttonRole(added), button};
}

QMessageBox::StandardButton QtPrompts::message(MessageKind kind, QWidget* parent,
                                               const QString& title, const text::NamedText& text,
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
    MessageBox box(icon, title, text, parent);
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
    MessageBox message_box(box.icon, box.title, box.text, parent);
    if (!box.informative_text.isEmpty()) message_box.set_informative_text(box.informative_text);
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
    // Built as the statics build theirs, which place the dialog by Qt's own
    // guess of its frame instead of centring it as every other dialog.
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    switch (kind) {
        case FileKind::SaveFileName:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            break;
        case FileKind::OpenFileName:
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
    }
    open_centred(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QUrl chosen = dialog.selectedUrls().value(0);
    return chosen.isLocalFile() || chosen.isEmpty() ? chosen.toLocalFile() : chosen.toString();
}

}  // namespace vaspen::ui
