#pragma once

// Selectable texts that wrap a word longer than their line (a path or a name
// without blanks) anywhere within it, where QLabel lets it run past the edge.

#include <QLabel>
#include <QString>

namespace vaspen::ui {

// Makes the word-wrapped, selectable `label` break a word that is longer than
// its line, and wrap at word boundaries elsewhere. QLabel sets its own wrap
// mode back whenever its text, size or font changes, so this is asked again
// before each use of the label's layout. Returns whether it had been set back.
// A label without a selectable text, or not word-wrapped, is left alone.
bool break_long_words(QLabel& label);

// Asks break_long_words again before each paint of `label` and each mouse
// event in it (where its layout is used to select). The label owns what
// watches it; install it after copy_exactly, which hands the events it
// watches to the label itself.
void keep_long_words_breaking(QLabel& label);

// A plain-text label, selectable with the mouse, that wraps as
// break_long_words makes it wrap and takes whatever width its layout gives.
// A copy of its selection is the label's text exactly (see copy_exactly): no
// character is added to make room for a break, none is changed.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(const QString& text = QString());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    void _settle() const;
    int _horizontal_extra() const;
};

// Keeps `window` as high as its layout needs at its width, whenever a text in
// it takes more lines (or its width changes): Qt gives a window the height
// its wrapping texts take on one line, and a longer text is then cut. The
// least height is one a window manager gives whole at a fractional scale
// (see device_pixels.h). The window owns what watches it.
void keep_texts_whole(QWidget& window);

}  // namespace vaspen::ui
