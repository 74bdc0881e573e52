#pragma once

// How a record tab or the window shows a refused or failed operation, and
// the guard that keeps every exception out of Qt's event loop.

#include <QString>
#include <exception>
#include <functional>

#include "common/errors.h"
#include "ui/prompts.h"

class QWidget;

namespace vaspen::ui {

// The text shown for a caught error: our errors' sentence, else what() as UTF-8.
QString error_text(const std::exception& error);

// A critical box: "The operation failed:", an empty line and `text`.
void show_failed_operation(Prompts& prompts, QWidget* parent, const QString& title,
                           const text::NamedText& text);

// Refused input (a `Refused` error or any SecurityError) as a warning with
// the error's own text; anything else as a failed operation.
template <typename Refused>
void show_operation_error(Prompts& prompts, QWidget* parent, const QString& operation,
                          const std::exception& error) {
    const bool refused = dynamic_cast<const Refused*>(&error) != nullptr ||
                         dynamic_cast<const SecurityError*>(&error) != nullptr;
    if (refused)
        prompts.warning(parent, operation, error_text(error));
    else
        show_failed_operation(prompts, parent, operation, error_text(error));
}

// Runs `action`; whatever escapes it is shown as a failed operation titled
// `title` and goes no further, so no exception reaches Qt's event loop.
void run_guarded(Prompts& prompts, QWidget* parent, const QString& title,
                 const std::function<void()>& action) noexcept;

}  // namespace vaspen::ui
