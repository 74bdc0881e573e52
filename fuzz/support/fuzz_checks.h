#pragma once

// What the fuzz targets share: a check that stops the run on a broken
// property, and the input read as UTF-16 text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QString>

namespace vaspen::fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// The bytes read as UTF-16 units, lone surrogates included.
inline QString utf16_units(const std::uint8_t* data, std::size_t size) {
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    return text;
}

}  // namespace vaspen::fuzz
