#pragma once

#include <QWidget>

namespace vaspen::ui {

inline constexpr char KEYHOLE_COLOR[] = "#000000";
// The open shackle: where the left leg ends and the arch begins (and the
// arch ends on the right), the arch's control points, and the end of the
// short right leg above the body.
inline constexpr qreal UNLOCKED_SHACKLE_SHOULDER_Y = 58;
inline constexpr qreal UNLOCKED_SHACKLE_TOP_Y = 12;
inline constexpr qreal UNLOCKED_SHACKLE_END_Y = 78;

// A painted padlock: closed and red while the store is not unlocked, open
// and green while it is. Drawn on a 220 by 250 canvas fitted to the widget.
class PadlockIndicator : public QWidget {
    Q_OBJECT

public:
    explicit PadlockIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    bool is_unlocked() const { return _unlocked; }
    // Repaints, and sets the tooltip and accessible name, only on a change.
    void set_unlocked(bool unlocked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _update_description();

    bool _unlocked = false;
};

}  // namespace vaspen::ui
