#pragma once

// Copies out of selectable labels that give the label's own characters.

#include <QString>

#include "common/named_text.h"

class QLabel;

namespace vaspen::ui {

// The selected part of the label's text, exactly as it stands in the text.
// The label's text document holds a carriage return (alone or before a line
// feed) as a paragraph break, and its copy writes a line feed for that and
// for U+2028 and a plain space for a no-break space.
QString exact_selected_text(const QLabel& label);

// The same for a label that shows `shown`: the part of the source text that
// the selection stands for, without the marks added to show its names.
// A label that shows another text gives its own selected text.
QString exact_selected_text(const QLabel& label, const text::ShownText& shown);

// Makes every copy out of the selectable `label` (Ctrl+C, and the selection
// that a mouse drag, a double click or Ctrl+A makes) put exact_selected_text
// on the clipboard. The label owns what watches it. It hands the events it
// watches to the label itself, so a filter installed on the label before it
// does not see them: install others after it.
void copy_exactly(QLabel& label);

// The same for a label that shows `shown`: a copy gives the source text's
// characters (see exact_selected_text above).
void copy_exactly(QLabel& label, text::ShownText shown);

}  // namespace vaspen::ui
