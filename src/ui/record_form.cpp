/*
 * Reads a rich-text editor back as plain text in which only paragraph and frame breaks become line
 * feeds, lets an editable combo box's line edit hold texts of any length, and makes Shift+Enter in
 * a text editor act as plain Enter through an event filter that the editor owns.
 */
#include "ui/record_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <limits>

namespace vaspen::ui {

QString editor_text(const QTextEdit& editor) {
    // Each mark below is replaced by one line feed in place, so the text keeps its length and
    // every other character.
    QString text = editor.document()->toRawText();
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        // A paragraph break, and the marks around a frame (such as a pasted table).
        if (unit == QChar::ParagraphSeparator || unit == 0xFDD0 || unit == 0xFDD1) c = u'\n';
    }
    return text;
}

namespace {

class ParagraphBreaks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            !key->modifiers().testFlag(Qt::ShiftModifier))
            return false;
        // The copy keeps the other modifiers, text, repeat flag and count. Sent at once to the
        // same editor, it passes through this filter again but, without Shift, goes on to the
        // editor; returning true drops the original.
        QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier,
                        key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

}  // namespace

void hold_whole_texts(QComboBox& combo) {
    combo.lineEdit()->setMaxLength(std::numeric_limits<int>::max());
}

void break_lines_as_paragraphs(QTextEdit& editor) {
    // The filter's parent is the editor, so it is deleted with it.
    editor.installEventFilter(new ParagraphBreaks(&editor));
}

}  // namespace vaspen::ui
