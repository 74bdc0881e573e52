#pragma once

// Path texts for the store: the text shown to the user and the name handed to
// sqlite3_open_v2.

#include <QString>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace vaspen {

// The path's text as it would be shown to the user (native text, decoded as the file system does).
inline QString path_text(const std::filesystem::path& path) { return platform::to_qstring(path); }

// The path as the SQLite library expects it in sqlite3_open_v2 (UTF-8 on
// Windows, the native bytes elsewhere).
inline std::string sqlite_path(const std::filesystem::path& path) {
#ifdef _WIN32
    const auto utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.native();
#endif
}

}  // namespace vaspen
