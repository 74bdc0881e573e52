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

// A plain-text label, selectable with the mouse, that wraps as
// break_long_words makes it wrap and takes whatever width its layout gives.
// The selected text is the label's text exactly: no character is added to
// make room for a break.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(const QString& text = QString());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _settle() const;
    int _horizontal_extra() const;
};

}  // namespace vaspen::ui
