#include "startup_recovery.h"

#include <system_error>

#include "common/errors.h"
#include "platform/platform.h"
#include "store/working_files.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The file a rename that was cut off left the database under, when the
// pointer could not be made to name it; nothing otherwise.
std::optional<fs::path> complete_pending_rename(const fs::path& data_directory) {
    const std::optional<PendingRename> pending = read_pending_rename(data_directory);
    if (pending) {
        const bool at_old = is_file(pending->from);
        const bool at_new = is_file(pending->to);
        if (at_old != at_new) {
            const fs::path& found = at_new ? pending->to : pending->from;
            try {
                remember_active_database(data_directory, found);
            } catch (const Error&) {
                return found;  // the record stays, for the next start
            }
        }
    }
    try {
        clear_pending_rename(data_directory);
    } catch (const Error&) {
        // A record the next start reads again points at the same file.
    }
    return std::nullopt;
}

void remove_leftover_temporaries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_entry& entry : entries) {
        const QString name = platform::to_qstring(entry.path().filename());
        if (!store::is_temporary_database_name(name) && !is_temporary_pointer_name(name)) continue;
        if (entry.is_directory(error)) continue;
        fs::remove(entry.path(), error);
    }
}

}  // namespace

AppPaths recover_data_directory(const AppPaths& paths) {
    AppPaths recovered = paths;
    const std::optional<fs::path> found = complete_pending_rename(paths.DATA_DIRECTORY);
    recovered.DATABASE_PATH = found ? *found : get_active_database_path(paths.DATA_DIRECTORY);
    remove_leftover_temporaries(recovered.DATABASE_PATH.parent_path());
    return recovered;
}

}  // namespace vaspen
