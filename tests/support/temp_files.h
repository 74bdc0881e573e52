#pragma once

// Temporary folders and whole-file bytes for the tests of the file layer.

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace vaspen::test {

inline std::filesystem::path temp_path(const QTemporaryDir& dir) {
    return platform::to_path(dir.path());
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vaspen::test
