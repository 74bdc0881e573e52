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

struct KillPlan {
    std::optional<std::string> at_step;
    std::optional<std::chrono::microseconds> after;
};

// "none", "step:NAME" or "after:MICROSECONDS"; nothing when malformed.
inline std::optional<KillPlan> parse_kill(const std::string& text) {
    if (text == "none") return KillPlan{};
    if (text.rfind("step:", 0) == 0) return KillPlan{text.substr(5), std::nullopt};
    if (text.rfind("after:", 0) != 0) return std::nullopt;
    try {
        return KillPlan{std::nullopt, std::chrono::microseconds(std::stoll(text.substr(6)))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reports every step and dies at the planned one.
template <std::size_t N>
void arm(const KillPlan& plan, SteadyClock::time_point start,
         const std::pair<Step, const char*> (&names)[N]) {
    Database::set_step_hook_for_testing([plan, start, &names](Step step) {
        const char* name = step_name(names, step);
        say(std::string("step ") + name + ' ' + std::to_string(micros_since(start)));
        if (plan.at_step == name) die_now();
    });
    if (plan.after) {
        std::thread([delay = *plan.after] {
            std::this_thread::sleep_for(delay);
            die_now();
        }).detach();
    }
}

}  // namespace vaspen::test::child
