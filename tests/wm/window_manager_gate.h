#pragma once

// The window manager held at the very request that matters, where the run
// passes its requests through tests/support/bin/x_request_gate
// (under_window_manager.sh --gate): a window manager takes several steps for
// one change, and a program that meets it between two of them does so only
// now and then.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QString>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vaspen::test {

class WindowManagerGate {
public:
    // The run's gate; nothing where the window manager reaches the X server
    // directly.
    static std::unique_ptr<WindowManagerGate> of_run() {
        const QString folder = qEnvironmentVariable("VASPEN_WM_GATE");
        if (folder.isEmpty()) return nullptr;
        return std::unique_ptr<WindowManagerGate>(new WindowManagerGate(folder));
    }

    // A window manager held when a test ends is let go: its run goes on.
    ~WindowManagerGate() { _tell("end"); }
    WindowManagerGate(const WindowManagerGate&) = delete;
    WindowManagerGate& operator=(const WindowManagerGate&) = delete;

    // Holds the window manager once it has sent a request `opcode` for
    // `window` whose next field (a property's atom, a configuration's value
    // mask) is `value` where given; and lets it go on from where it is held.
    void hold_after(std::uint8_t opcode, xcb_window_t window,
                    std::optional<std::uint32_t> value = std::nullopt) {
        std::string command = "hold-after " + std::to_string(opcode) + ' ' + std::to_string(window);
        if (value) command += ' ' + std::to_string(*value);
        _tell(command);
    }
    void go() { _tell("go"); }

    // Waits until the window manager is held by the hold asked for last;
    // the limit only keeps a broken run from hanging.
    bool wait_until_held() {
        const int wanted = _holds + 1;
        if (!QTest::qWaitFor([&] { return _held_by(wanted); }, 60000)) return false;
        _holds = wanted;
        return true;
    }

private:
    explicit WindowManagerGate(QString folder) : _folder(std::move(folder)) {}

    // Whether the gate holds the window manager now by its `hold`th hold.
    bool _held_by(int hold) const {
        QFile state(_folder + QStringLiteral("/state"));
        return state.open(QIODevice::ReadOnly) &&
               state.readAll().trimmed() == "held " + QByteArray::number(hold);
    }

    // One write of a line to the gate's FIFO, which the gate keeps open.
    void _tell(const std::string& command) const {
        const std::string line = command + '\n';
        const int fd = ::open(QFile::encodeName(_folder + QStringLiteral("/control")).constData(),
                              O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "the gate's control is gone";
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }

    QString _folder;
    // The holds taken so far.
    int _holds = 0;
};

}  // namespace vaspen::test
