#pragma once

// The entry form's texts: what a field was loaded with from a stored record,
// and editors that hold and read back a stored text as it is.

#include <QString>
#include <optional>

class QComboBox;
class QTextEdit;

namespace vaspen::ui {

// The text that one form field was loaded with from a stored record. An
// editor cannot always show a stored text as it is (a text editor reads CR
// LF, a lone CR and a no-break space back differently; a date editor cannot
// hold every stored deadline), so while the editor shows what it showed
// right after loading, the field sends the stored text instead of what the
// editor reads back. An edit taken back thus changes nothing, unless the
// editor showed something in place of a stored text it could not show.
class LoadedText {
public:
    // Whether an edit that the user takes back is still an edit.
    enum class TakenBack { unedited, edited };

    // The editor has just been given `stored` and now shows `shown`.
    void load(const QString& stored, const QString& shown,
              TakenBack taken_back = TakenBack::unedited) {
        loaded_ = Loaded{stored, shown, taken_back};
    }
    // The form was emptied: the field no longer stands for a stored record.
    void forget() { loaded_.reset(); }
    // The user changed the editor. Where a taken-back edit is still an edit,
    // the field sends what the editor shows from now on.
    void changed() {
        if (loaded_ && loaded_->taken_back == TakenBack::edited) loaded_.reset();
    }
    // The field's text: the stored one while the editor shows what it showed
    // when loaded, else `shown`.
    QString value(const QString& shown) const {
        return loaded_ && shown == loaded_->shown ? loaded_->stored : shown;
    }

private:
    struct Loaded {
        QString stored;
        QString shown;
        TakenBack taken_back;
    };
    std::optional<Loaded> loaded_;
};

// The plain text that a text editor holds. Only the breaks between its
// paragraphs (and frames) become line feeds; unlike toPlainText, a no-break
// space and a line separator stay what they are.
QString editor_text(const QTextEdit& editor);

// `combo`, an editable combo box of the entry form, holds a stored text of
// any length: its line edit would cut one at 32 767 characters.
void hold_whole_texts(QComboBox& combo);

// Shift+Enter in `editor` breaks the line as Enter does: the editor would put
// a line separator there, which editor_text keeps as it is.
void break_lines_as_paragraphs(QTextEdit& editor);

}  // namespace vaspen::ui
