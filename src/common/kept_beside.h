#pragma once

// What an unlock, a password change or a restore found beside the database
// and kept under a name of its own, so that nothing that lay there is lost.

#include <filesystem>
#include <optional>

namespace vaspen {

struct KeptBeside {
    enum class Kind {
        // A rollback journal: the store never leaves one beside its file, so
        // it is another database's, and was never played into the file.
        journal,
        // A log that the password did not read, or that failed the checks,
        // while the file alone passed them: set aside unread; changes held
        // only in it are not in the database.
        log,
        // A log whose pages stop being readable at a damaged point, with
        // whole changes after it: the file and the log as they were, copied
        // before the readable part was merged.
        damaged_log,
    };
    Kind kind;
    // The file as it lay beside the database.
    std::filesystem::path original;
    // Where its bytes are now.
    std::filesystem::path kept;
    // With a damaged log: the copy of the database file as it was.
    std::optional<std::filesystem::path> kept_database = std::nullopt;
    friend bool operator==(const KeptBeside&, const KeptBeside&) = default;
};

}  // namespace vaspen
