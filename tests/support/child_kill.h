#pragma once

// The side of a crash-test helper program that reports its progress and
// kills itself with SIGKILL at a named step or after a delay. Header-only,
// because the helper programs link only the library.

#include <signal.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "sqlite_helper.h"

namespace vaspen::test::child {

using Step = Database::Step;
using SteadyClock = std::chrono::steady_clock;

// The name of `step` in `names`, or "other" when missing there.
template <std::size_t N>
const char* step_name(const std::pair<Step, const char*> (&names)[N], Step step) {
    for (const auto& [known, name] : names)
        if (known == step) return name;
    return "other";
}

// One line of standard output, written unbuffered so that it survives the kill.
inline void say(const std::string& line) {
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
}

inline long long micros_since(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start)
        .count();
}

inline void die_now() { kill(getpid(), SIGKILL); }

// One line of standard input, read straight from the descriptor.
inline QString read_line() {
    std::string line;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line.push_back(c);
    return QString::fromStdString(line);
}

// Dies at a step, a delay after a step, or a delay after the start.
struct KillPlan {
    std::optional<std::string> at_step;
    std::optional<std::chrono::microseconds> after;  // from the step when there is one
};

inline std::optional<std::chrono::microseconds> parse_micros(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used != text.size() || value < 0) return std::nullopt;
        return std::chrono::microseconds(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "none", "step:NAME", "step:NAME+MICROSECONDS" or "after:MICROSECONDS";
// nothing when malformed.
inline std::optional<KillPlan> parse_kill(const std::string& text) {
    if (text == "none") return KillPlan{};
    if (text.rfind("step:", 0) == 0) {
        const std::string rest = text.substr(5);
        const auto plus = rest.find('+');
        if (plus == std::string::npos) return KillPlan{rest, std::nullopt};
        const auto delay = parse_micros(rest.substr(plus + 1));
        if (!delay) return std::nullopt;
        return KillPlan{rest.substr(0, plus), delay};
    }
    if (text.rfind("after:", 0) != 0) return std::nullopt;
    const auto delay = parse_micros(text.substr(6));
    if (!delay) return std::nullopt;
    return KillPlan{std::nullopt, delay};
}

inline void die_after(std::chrono::microseconds delay) {
    std::thread([delay] {
        std::this_thread::sleep_for(delay);
        die_now();
    }).detach();
}

// Reports every step and dies as planned.
template <std::size_t N>
void arm(const KillPlan& plan, SteadyClock::time_point start,
         const std::pair<Step, const char*> (&names)[N]) {
    Database::set_step_hook_for_testing([plan, start, &names, armed = true](Step step) mutable {
        const char* name = step_name(names, step);
        say(std::string("step ") + name + ' ' + std::to_string(micros_since(start)));
        if (!armed || plan.at_step != name) return;
        armed = false;
        if (plan.after)
            die_after(*plan.after);
        else
            die_now();
    });
    if (plan.after && !plan.at_step) die_after(*plan.after);
}

}  // namespace vaspen::test::child
