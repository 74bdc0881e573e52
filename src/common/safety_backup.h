#pragma once

// The copy of the previous database that a restore leaves beside the active
// file before the backup takes its place.

#include <filesystem>
#include <optional>

namespace vaspen {

struct SafetyBackup {
    std::filesystem::path path;
    // The file's bytes as they were, which nothing could verify (a file found
    // damaged, or one that was not unlocked). Otherwise a checked copy.
    bool unverified = false;
    // The log that lay beside an unverified copy's file, kept unread under a
    // name of its own: where the library would read it beside the copy, a
    // log of another database would keep the copy from being restored.
    std::optional<std::filesystem::path> log = std::nullopt;
    friend bool operator==(const SafetyBackup&, const SafetyBackup&) = default;
};

// Whether a restore over a configured store that is locked, and was not
// found damaged, may keep its file's bytes as they are, unverified, in place
// of the verified safety backup that an unlock allows.
enum class UnverifiedCopy { refused, allowed };

}  // namespace vaspen
