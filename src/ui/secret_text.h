#pragma once

// Passwords typed into line edits outlive their use in as few places as Qt
// allows: the buffers that our code comes to own alone are overwritten
// before they are released.

#include <QString>
#include <QStringView>
#include <functional>

class QLineEdit;

namespace vaspen::ui {

// Overwrites the text's buffer when this QString is its only owner, then
// empties it. A buffer still shared with another QString is only let go:
// overwriting it would change that other text too.
void wipe_text(QString& text) noexcept;

// Empties the line edit and overwrites the buffer it held, which its own
// QString shared with the edit until then. Returns nothing of the text.
void clear_secret_edit(QLineEdit& edit);

// Test seam: called by `wipe_text` with each buffer after it has been
// overwritten and before it is released. Not for production use.
using WipeObserver = std::function<void(QStringView wiped)>;
void set_wipe_observer_for_testing(WipeObserver observer);

}  // namespace vaspen::ui
