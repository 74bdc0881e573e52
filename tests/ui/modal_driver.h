#pragma once

// Drives the few real modal runs (exec()) that tests go through: an action
// waits for the next modal widget to become active and then acts on it as a
// user would (types, clicks a button by its text, presses Escape). A modal
// that never appears, or that the action leaves open, fails the test; one
// left open is then closed so that exec() returns instead of hanging.
//
//     ModalDriver driver([](QWidget& modal) { click_button(modal, "Cancel"); });
//     dialog.exec();

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vaspen::test {

// The modals a test expects: the drivers still waiting for one (with the
// modal each found already open, which is not the one it waits for), and
// the modals they took. What no one waits for is unexpected.
class ExpectedModals {
public:
    static ExpectedModals& instance() {
        static ExpectedModals expected;
        return expected;
    }
    void wait_begins(const void* waiter, QWidget* already_open) {
        _waiting.push_back({waiter, already_open});
    }
    void wait_ends(const void* waiter) {
        std::erase_if(_waiting, [&](const Waiting& waiting) { return waiting.waiter == waiter; });
    }
    static void take(QWidget& modal) { modal.setProperty(TAKEN, true); }
    // Taken by no one, and no one waiting would take it.
    bool unexpected(const QWidget& modal) const {
        return !modal.property(TAKEN).toBool() &&
               std::all_of(_waiting.begin(), _waiting.end(),
                           [&](const Waiting& waiting) { return waiting.already_open == &modal; });
    }

private:
    struct Waiting {
        const void* waiter;
        QPointer<QWidget> already_open;
    };
    static constexpr char TAKEN[] = "vaspen_expected_modal";
    std::vector<Waiting> _waiting;
};

class ModalDriver {
public:
    using Action = std::function<void(QWidget& modal)>;

    explicit ModalDriver(Action action,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60))
        : action_(std::move(action)),
          timeout_(timeout),
          already_open_(QApplication::activeModalWidget()) {
        ExpectedModals::instance().wait_begins(this, already_open_);
        elapsed_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    ~ModalDriver() {
        timer_.stop();
        ExpectedModals::instance().wait_ends(this);
        if (!acted_) ADD_FAILURE() << "no modal widget appeared for the driver";
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Whether the action has run.
    bool acted() const { return acted_; }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!acted_) {
            if (modal != nullptr && modal != already_open_) {
                acted_ = true;
                driven_ = modal;
                ExpectedModals::take(*modal);
                ExpectedModals::instance().wait_ends(this);
                elapsed_.restart();
                action_(*modal);
            } else if (elapsed_.hasExpired(timeout_.count())) {
                timer_.stop();
                ADD_FAILURE() << "no modal widget appeared within " << timeout_.count() << " ms";
                acted_ = true;  // reported once
                ExpectedModals::instance().wait_ends(this);
            }
            return;
        }
        // The action should have closed its modal; one left open is closed here.
        if (driven_.isNull() || !driven_->isVisible()) {
            timer_.stop();
        } else if (elapsed_.hasExpired(timeout_.count())) {
            timer_.stop();
            ADD_FAILURE() << "the driven modal widget stayed open";
            if (auto* dialog = qobject_cast<QDialog*>(driven_.data())) {
                dialog->reject();
            } else {
                driven_->close();
            }
        }
    }

    Action action_;
    std::chrono::milliseconds timeout_;
    QPointer<QWidget> already_open_;
    QPointer<QWidget> driven_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    bool acted_ = false;
};

// The visible button of `modal` whose text, without its "&" mnemonic marks, is `text`.
inline QAbstractButton* find_button(QWidget& modal, const QString& text) {
    for (QAbstractButton* button : modal.findChildren<QAbstractButton*>()) {
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        if (shown == text && button->isVisible()) return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Clicks the button with `text` as a user would.
inline void click_button(QWidget& modal, const QString& text) {
    if (QAbstractButton* button = find_button(modal, text))
        QTest::mouseClick(button, Qt::LeftButton);
}

// Presses a key on the modal's focused widget (or the modal itself).
inline void press_key(QWidget& modal, Qt::Key key) {
    QWidget* target = modal.focusWidget() != nullptr ? modal.focusWidget() : &modal;
    QTest::keyClick(target, key);
}

}  // namespace vaspen::test
