#pragma once

// Looks through this process's own writable memory (heap, anonymous
// mappings, stacks) for a byte string, to find copies of a secret that were
// released without being wiped. The string is given masked (every byte XOR
// MEMORY_SCAN_MASK), so that the scan itself never puts the plain bytes in
// memory. Linux only (/proc/self/maps and /proc/self/mem).

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vaspen::test {

inline constexpr unsigned char MEMORY_SCAN_MASK = 0x5A;

// Whether `masked` (unmasked) lies anywhere in `data`.
inline bool holds_masked(const unsigned char* data, std::size_t size, const QByteArray& masked) {
    const auto length = static_cast<std::size_t>(masked.size());
    if (length == 0 || size < length) return false;
    const auto first = static_cast<unsigned char>(masked[0]) ^ MEMORY_SCAN_MASK;
    for (std::size_t i = 0; i + length <= size; ++i) {
        const void* hit = std::memchr(data + i, first, size - length + 1 - i);
        if (!hit) return false;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
        std::size_t j = 1;
        while (j < length &&
               (data[i + j] ^ MEMORY_SCAN_MASK) == static_cast<unsigned char>(masked[j]))
            ++j;
        if (j == length) return true;
    }
    return false;
}

// Whether any writable private mapping of this process holds `masked`
// unmasked. Mappings larger than 1 GiB (a sanitizer's shadow memory) are
// skipped; they hold no program data.
inline bool process_memory_holds(const QByteArray& masked) {
    constexpr std::uint64_t MAX_MAPPING = std::uint64_t{1} << 30;
    constexpr std::size_t CHUNK = std::size_t{1} << 20;
    const auto overlap = static_cast<std::size_t>(masked.size());
    const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0) return false;
    std::vector<unsigned char> buffer(CHUNK + overlap);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool found = false;
    while (!found && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        if (permissions.size() < 4 || permissions[0] != 'r' || permissions[1] != 'w' ||
            permissions[3] != 'p')
            continue;
        const auto dash = range.find('-');
        const std::uint64_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end - begin > MAX_MAPPING) continue;
        for (std::uint64_t at = begin; !found && at < end; at += CHUNK) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK + overlap, end - at));
            const ssize_t got = pread(memory, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0) continue;
            found = holds_masked(buffer.data(), static_cast<std::size_t>(got), masked);
        }
    }
    std::memset(buffer.data(), 0, buffer.size());
    close(memory);
    return found;
}

// `masked` (ASCII, every byte XOR MEMORY_SCAN_MASK) as a QString made in one
// allocation, so that no partial copy of it is left in released memory.
inline QString unmasked_text(const QByteArray& masked) {
    QString text(masked.size(), Qt::Uninitialized);
    QChar* units = text.data();
    for (qsizetype i = 0; i < masked.size(); ++i)
        units[i] =
            QChar(static_cast<char16_t>(static_cast<unsigned char>(masked[i]) ^ MEMORY_SCAN_MASK));
    return text;
}

// The masked form of the UTF-16 units of that text, as QString stores them
// on a little-endian machine.
inline QByteArray masked_utf16(const QByteArray& masked_ascii) {
    QByteArray units;
    for (const char byte : masked_ascii) {
        units.append(byte);
        units.append(static_cast<char>(MEMORY_SCAN_MASK));  // the high byte 0, masked
    }
    return units;
}

// Overwrites the units of `text` (which must not be shared) with zeros.
inline void wipe(QString& text) {
    QChar* units = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) units[i] = QChar(u'\0');
}

}  // namespace vaspen::test
