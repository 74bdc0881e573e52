#pragma once

// Path texts for the store: the text shown to the user and the name handed to
// sqlite3_open_v2.

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

// The absolute path as an SQLite "file:" URI without parameters: every byte
// that a URI could read otherwise ("?", "#", "%", spaces, non-ASCII) encoded.
inline std::string sqlite_uri(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
#ifdef _WIN32
    const auto utf8 = absolute.generic_u8string();
    const std::string bytes(utf8.begin(), utf8.end());
    std::string uri = "file:///";
#else
    const std::string& bytes = absolute.native();
    std::string uri = "file://";
#endif
    static constexpr std::string_view kept = "-._~/:";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || kept.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        }
    }
    return uri;
}

}  // namespace vaspen
