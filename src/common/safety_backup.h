#pragma once

// The copy of the previous database that a restore leaves beside the active
// file before the backup takes its place.

#include <filesystem>

namespace vaspen {

struct SafetyBackup {
    std::filesystem::path path;
    // The bytes of a file found damaged, kept as they were (with a log left
    // beside it): nothing could verify them. Otherwise a checked copy.
    bool damaged = false;
    friend bool operator==(const SafetyBackup&, const SafetyBackup&) = default;
};

}  // namespace vaspen
