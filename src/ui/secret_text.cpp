#include "ui/secret_text.h"

#include <openssl/crypto.h>

#include <QLineEdit>

namespace vaspen::ui {
namespace {

WipeObserver& wipe_observer() {
    static WipeObserver observer;
    return observer;
}

}  // namespace

void set_wipe_observer_for_testing(WipeObserver observer) { wipe_observer() = std::move(observer); }

void wipe_text(QString& text) noexcept {
    if (!text.isEmpty() && text.isDetached()) {
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
        if (const WipeObserver& observer = wipe_observer()) observer(text);
    }
    text = QString();
}

void clear_secret_edit(QLineEdit& edit) {
    // `held` shares the edit's buffer; once the edit has let go, it is ours alone.
    QString held = edit.text();
    edit.setText(QString());
    wipe_text(held);
}

}  // namespace vaspen::ui
