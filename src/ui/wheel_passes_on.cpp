#include "ui/wheel_passes_on.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace vaspen::ui {
namespace {

// The focus within a field counts as the field's: an editable combo box or a
// spin box may hold it in its own line edit.
bool has_focus_within(const QWidget& field) {
    const QWidget* focused = QApplication::focusWidget();
    return field.hasFocus() ||
           (focused != nullptr && (focused == &field || field.isAncestorOf(focused)));
}

class WheelPassesOn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const auto* field = qobject_cast<const QWidget*>(watched);
        if (field == nullptr || has_focus_within(*field)) return false;
        // Unaccepted, a wheel the system sent goes on to the parents.
        event->ignore();
        return true;
    }
};

void watch(QWidget& field, QObject& watcher) {
    // A wheel no longer gives the focus; a click or a tab still does.
    if (field.focusPolicy() == Qt::WheelFocus) field.setFocusPolicy(Qt::StrongFocus);
    field.installEventFilter(&watcher);
}

}  // namespace

void pass_wheel_on_unfocused_fields(QWidget& content) {
    auto* watcher = new WheelPassesOn(&content);
    // Popups (a combo box's list, a date editor's calendar) are windows of
    // their own and keep their wheel.
    const auto in_content_window = [&content](const QWidget* field) {
        return field->window() == content.window();
    };
    for (QComboBox* combo : content.findChildren<QComboBox*>())
        if (in_content_window(combo)) watch(*combo, *watcher);
    for (QAbstractSpinBox* spin_box : content.findChildren<QAbstractSpinBox*>())
        if (in_content_window(spin_box)) watch(*spin_box, *watcher);
}

}  // namespace vaspen::ui
