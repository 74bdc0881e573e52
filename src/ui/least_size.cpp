#include "ui/least_size.h"

#include <QEvent>
#include <algorithm>

namespace vaspen::ui {
namespace {

class LeastSize : public QObject {
public:
    LeastSize(QWidget& widget, Qt::Orientation orientation, int least)
        : QObject(&widget), _orientation(orientation), _least(least) {
        _fit(widget);
    }

    Qt::Orientation orientation() const { return _orientation; }
    // Takes `least` and measures the widget again now.
    void set_least(int least) {
        _least = least;
        _fit(*static_cast<QWidget*>(parent()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) return false;
        switch (event->type()) {
            case QEvent::LayoutRequest:  // its layout changed
            case QEvent::Show:           // polished, with its children, just before
                _fit(*widget);
                break;
            case QEvent::FontChange:
            case QEvent::StyleChange:
                // The widget takes the change after this filter: it is
                // measured once it has. A widget with a layout also asks
                // for a new layout then.
                QMetaObject::invokeMethod(
                    this, [this] { _fit(*static_cast<QWidget*>(parent())); }, Qt::QueuedConnection);
                break;
            default:
                break;
        }
        return false;
    }

private:
    // A widget's minimum size hint is what it needs, whatever minimum it is
    // given: for a widget with a layout, what the layout needs.
    void _fit(QWidget& widget) const {
        const QSize needed = widget.minimumSizeHint();
        if (_orientation == Qt::Vertical) {
            const int height = std::max(_least, needed.height());
            if (widget.minimumHeight() != height) widget.setMinimumHeight(height);
        } else {
            const int width = std::max(_least, needed.width());
            if (widget.minimumWidth() != width) widget.setMinimumWidth(width);
        }
    }

    Qt::Orientation _orientation;
    int _least;
};

void keep_least(QWidget& widget, Qt::Orientation orientation, int least) {
    // A later least replaces an earlier one, measured anew.
    for (QObject* child : widget.children()) {
        auto* earlier = dynamic_cast<LeastSize*>(child);
        if (earlier != nullptr && earlier->orientation() == orientation)
            return earlier->set_least(least);
    }
    widget.installEventFilter(new LeastSize(widget, orientation, least));
}

}  // namespace

void keep_least_height(QWidget& widget, int least) { keep_least(widget, Qt::Vertical, least); }

void keep_least_width(QWidget& widget, int least) { keep_least(widget, Qt::Horizontal, least); }

}  // namespace vaspen::ui
