#include "store/write_ahead_log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/path_text.h"

namespace vaspen::store {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t LOG_HEADER_SIZE = 32;
constexpr std::size_t FRAME_HEADER_SIZE = 24;
constexpr std::size_t SALT_SIZE = 16;
constexpr std::uint32_t LOG_MAGIC = 0x377f0682;

std::uint32_t big_endian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint32_t little_endian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[1]} << 8) | std::uint32_t{bytes[0]};
}

template <std::size_t N>
bool read_exactly(std::ifstream& file, std::array<unsigned char, N>& bytes) {
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(N));
    return file.gcount() == static_cast<std::streamsize>(N);
}

bool read_exactly(std::ifstream& file, std::vector<unsigned char>& bytes) {
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.gcount() == static_cast<std::streamsize>(bytes.size());
}

// SQLite's log checksum: pairs of 32-bit words, in the byte order the log's
// magic number names, summed on from `sums`.
struct Checksum {
    bool big_endian_words = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    void add(const unsigned char* bytes, std::size_t size) {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            first += word(bytes + at) + second;
            second += word(bytes + at + 4) + first;
        }
    }
    std::uint32_t word(const unsigned char* bytes) const {
        return big_endian_words ? big_endian(bytes) : little_endian(bytes);
    }
    bool matches(const unsigned char* stored) const {
        return first == big_endian(stored) && second == big_endian(stored + 4);
    }
};

// One frame of the log as read from disk.
struct Frame {
    bool current = false;   // carries the log's salt
    bool readable = false;  // its checksum holds, summed on from the frame before it
    bool commit = false;    // ends a transaction
};

// The frames of the log after its header, each checked on its own: its
// checksum summed on from the one stored with the frame before it, so that a
// damaged frame does not hide whether the later ones are whole.
std::vector<Frame> frames_of(std::ifstream& log,
                             const std::array<unsigned char, LOG_HEADER_SIZE>& header,
                             std::uint32_t page_size) {
    std::vector<Frame> frames;
    Checksum sums{(big_endian(&header[0]) & 1) != 0, big_endian(&header[24]),
                  big_endian(&header[28])};
    std::array<unsigned char, FRAME_HEADER_SIZE> frame_header{};
    std::vector<unsigned char> page(page_size);
    while (read_exactly(log, frame_header) && read_exactly(log, page)) {
        Checksum check = sums;
        check.add(frame_header.data(), 8);
        check.add(page.data(), page.size());
        frames.push_back({std::equal(&frame_header[8], &frame_header[16], &header[16]),
                          check.matches(&frame_header[16]), big_endian(&frame_header[4]) != 0});
        sums.first = big_endian(&frame_header[16]);
        sums.second = big_endian(&frame_header[20]);
    }
    return frames;
}

}  // namespace

fs::path log_path(const fs::path& database) {
    fs::path log = database;
    log += "-wal";
    return log;
}

fs::path index_path(const fs::path& database) {
    fs::path index = database;
    index += "-shm";
    return index;
}

bool log_exists(const fs::path& database) {
    std::error_code error;
    return fs::exists(fs::symlink_status(log_path(database), error));
}

bool index_exists(const fs::path& database) {
    std::error_code error;
    return fs::exists(fs::symlink_status(index_path(database), error));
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

bool log_damaged_before_a_commit(const fs::path& database) {
    std::ifstream log(log_path(database), std::ios::binary);
    std::array<unsigned char, LOG_HEADER_SIZE> header{};
    if (!read_exactly(log, header) || (big_endian(&header[0]) & ~1u) != LOG_MAGIC) return false;
    const std::uint32_t page_size = big_endian(&header[8]);
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return false;
    Checksum header_sums{(big_endian(&header[0]) & 1) != 0};
    header_sums.add(header.data(), 24);
    const std::vector<Frame> frames = frames_of(log, header, page_size);

    // SQLite reads nothing of a log whose header fails its checksum, and
    // stops at the first frame of the current part that fails its own.
    std::size_t unread = 0;
    if (header_sums.matches(&header[24]))
        while (unread < frames.size() && frames[unread].current && frames[unread].readable)
            ++unread;
    if (unread < frames.size() && !frames[unread].current) return false;  // an older part follows
    // The transaction that holds the damaged frame ends at the first commit
    // from there; a whole commit after that one is a change SQLite drops.
    std::size_t at = unread;
    while (at < frames.size() && !frames[at].commit) ++at;
    for (++at; at < frames.size() && frames[at].current && frames[at].readable; ++at)
        if (frames[at].commit) return true;
    return false;
}

QString log_failure_message(const fs::path& database) {
    return QStringLiteral("The database's log file is damaged or belongs to another database: ") +
           path_text(log_path(database));
}

}  // namespace vaspen::store
