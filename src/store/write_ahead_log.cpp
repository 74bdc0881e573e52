#include "store/write_ahead_log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "common/path_text.h"

namespace vaspen::store {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t LOG_HEADER_SIZE = 32;
constexpr std::size_t FRAME_HEADER_SIZE = 24;
constexpr std::size_t SALT_SIZE = 16;

std::uint32_t big_endian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

template <std::size_t N>
bool read_exactly(std::ifstream& file, std::array<unsigned char, N>& bytes) {
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(N));
    return file.gcount() == static_cast<std::streamsize>(N);
}

}  // namespace

fs::path log_path(const fs::path& database) {
    fs::path log = database;
    log += "-wal";
    return log;
}

bool log_holds_frames(const fs::path& database) {
    std::error_code error;
    const auto size = fs::file_size(log_path(database), error);
    return !error && size > LOG_HEADER_SIZE;
}

bool log_belongs_to(const fs::path& database) {
    std::ifstream file_itself(database, std::ios::binary);
    std::array<unsigned char, SALT_SIZE> salt{};
    std::ifstream log(log_path(database), std::ios::binary);
    std::array<unsigned char, LOG_HEADER_SIZE> header{};
    if (!read_exactly(file_itself, salt) || !read_exactly(log, header)) return true;
    const std::uint32_t page_size = big_endian(&header[8]);
    if (page_size < 512 || page_size > 65536) return true;
    // Frames of the log's current generation carry its two salt words; older
    // ones, which SQLite no longer reads, do not.
    std::array<unsigned char, FRAME_HEADER_SIZE> frame{};
    std::array<unsigned char, SALT_SIZE> first_bytes{};
    while (read_exactly(log, frame)) {
        const bool current = std::equal(&frame[8], &frame[16], &header[16]);
        if (current && big_endian(&frame[0]) == 1) {
            if (!read_exactly(log, first_bytes)) return true;
            if (first_bytes != salt) return false;
            log.seekg(static_cast<std::streamoff>(page_size - SALT_SIZE), std::ios::cur);
        } else {
            log.seekg(static_cast<std::streamoff>(page_size), std::ios::cur);
        }
    }
    return true;
}

IndexLeftAsFound::IndexLeftAsFound(const fs::path& database) {
    fs::path index = database;
    index += "-shm";
    std::error_code error;
    if (!fs::exists(fs::symlink_status(index, error))) _index = std::move(index);
}

IndexLeftAsFound::~IndexLeftAsFound() {
    if (_index.empty()) return;
    std::error_code error;
    fs::remove(_index, error);
}

QString log_failure_message(const fs::path& database) {
    return QStringLiteral("The database's log file is damaged or belongs to another database: ") +
           path_text(log_path(database));
}

}  // namespace vaspen::store
