#pragma once

// Test seam into the main window's private members (a friend of MainWindow).

#include <QString>

#include "main_window.h"

namespace vaspen {

class MainWindowTestAccess {
public:
    static SecurityService& security(MainWindow& window) { return window.security; }
    static void refresh_security_actions(MainWindow& window, bool require_data_filter) {
        window._refresh_security_actions(require_data_filter);
    }
    static void show_status_message(MainWindow& window, const QString& message) {
        window._show_status_message(message);
    }
    static void show_status_message(MainWindow& window, const QString& message, int timeout_ms) {
        window._show_status_message(message, timeout_ms);
    }
};

}  // namespace vaspen
