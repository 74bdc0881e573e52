#pragma once

// Sets or unsets environment variables for one scope and restores the old
// values afterwards, so that tests sharing one process do not leak settings.

#include <QByteArray>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vaspen::test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                qputenv(it->first.c_str(), *it->second);
            } else {
                qunsetenv(it->first.c_str());
            }
        }
    }

    // Sets `name`; std::nullopt unsets it.
    ScopedEnv& set(const std::string& name, const std::optional<QByteArray>& value) {
        save(name);
        if (value) {
            qputenv(name.c_str(), *value);
        } else {
            qunsetenv(name.c_str());
        }
        return *this;
    }
    ScopedEnv& unset(const std::string& name) { return set(name, std::nullopt); }

private:
    void save(const std::string& name) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name.c_str())) old = qgetenv(name.c_str());
        saved_.emplace_back(name, std::move(old));
    }

    std::vector<std::pair<std::string, std::optional<QByteArray>>> saved_;
};

}  // namespace vaspen::test
