#pragma once

// The names in a folder, as the tests of file operations compare them.

#include <QString>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vaspen::test {

// Every name in `folder` but the session's side files (-wal, -shm); hidden
// temporary files included.
inline std::set<QString> names_without_side_files(const std::filesystem::path& folder) {
    std::set<QString> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const QString name = platform::to_qstring(entry.path().filename());
        if (!name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-shm")))
            found.insert(name);
    }
    return found;
}

// Endings that make a name that is otherwise one of the program's own
// temporaries another file: a final line feed (which "$" in a pattern would
// let through), a carriage return and other control characters.
inline const std::vector<std::string> FOREIGN_NAME_ENDINGS = {"\n", "\r",   "\r\n",
                                                              "\t", "\x01", "\x1f"};

}  // namespace vaspen::test
