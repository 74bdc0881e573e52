/*
 * Turns caught exceptions into dialog text and shows failures as critical boxes through Prompts.
 * run_guarded wraps an action so that nothing escapes it. A non-standard throw gets a fixed text,
 * and a failure of the prompt itself is swallowed.
 */
#include "ui/operation_errors.h"

#include <QWidget>

namespace vaspen::ui {

QString error_text(const std::exception& error) {
    // The project's own errors carry a ready QString sentence, so only other exceptions need
    // what() converted from UTF-8.
    if (const auto* own = dynamic_cast<const Error*>(&error)) return own->message();
    return QString::fromUtf8(error.what());
}

void show_failed_operation(Prompts& prompts, QWidget* parent, const QString& title,
                           const text::NamedText& text) {
    prompts.critical(parent, title, QStringLiteral("The operation failed:\n\n") + text);
}

void run_guarded(Prompts& prompts, QWidget* parent, const QString& title,
                 const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (const std::exception& error) {
        try {
            show_failed_operation(prompts, parent, title, error_text(error));
        } catch (...) {  // nothing more can be shown
        }
    } catch (...) {
        try {
            show_failed_operation(prompts, parent, title, QStringLiteral("Unknown error."));
        } catch (...) {  // nothing more can be shown
        }
    }
}

}  // namespace vaspen::ui
