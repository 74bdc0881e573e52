/*
 * Implements SecretBytes, a move-only byte buffer whose storage is wiped with OPENSSL_cleanse
 * before it is freed or replaced. Bytes enter through append, append_code_point and the from_utf8
 * and zeros factories. reserve grows by copying into new storage and wiping the old. clear and
 * move assignment wipe and drop the current storage. A process-wide release observer, set through
 * set_release_observer_for_testing, is shown each wiped block before it is freed.
 */
#include "common/secret_bytes.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vaspen {
namespace {

// A function-local static, so it exists before any buffer needs it; it is empty until a test sets
// one.
SecretBytes::ReleaseObserver& release_observer() {
    static SecretBytes::ReleaseObserver observer;
    return observer;
}

}  // namespace

// The source is left with a null pointer and zero sizes, so its destructor's clear has nothing to
// wipe.
SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The current storage is wiped and released before the other's is taken over, so no held
        // bytes are dropped unwiped.
        clear();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecretBytes SecretBytes::from_utf8(QStringView text) {
    SecretBytes out;
    // Each UTF-16 unit gives at most three bytes (a surrogate pair gives four for two units).
    out.reserve(static_cast<std::size_t>(text.size()) * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        char32_t code_point = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            code_point = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // A high surrogate without a low one after it, or a lone low surrogate, becomes
            // U+FFFD, which is encoded in three bytes.
            code_point = 0xFFFD;
        }
        out.append_code_point(code_point);
    }
    return out;
}

SecretBytes SecretBytes::zeros(std::size_t size) {
    SecretBytes out;
    out.reserve(size);
    // With size zero, reserve does nothing and data_ stays null, so the memset must be skipped.
    if (size > 0) std::memset(out.data_.get(), 0, size);
    out.size_ = size;
    return out;
}

void SecretBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    if (data_) {
        // The whole old capacity is wiped, not only the size_ bytes in use.
        OPENSSL_cleanse(data_.get(), capacity_);
        if (const auto& observer = release_observer()) observer({data_.get(), capacity_});
    }
    data_ = std::move(grown);
    capacity_ = capacity;
}

void SecretBytes::append(unsigned char byte) {
    // Doubling with a floor of 16: an empty buffer gets 16 bytes, then 32, then 64. Each growth
    // copies the bytes and wipes the old storage.
    if (size_ == capacity_) reserve(std::max<std::size_t>(16, capacity_ * 2));
    data_[size_++] = byte;
}

void SecretBytes::append(std::string_view bytes) {
    if (bytes.empty()) return;
    // Example: with size 10 and capacity 16, appending 20 bytes reserves max(30, 32) = 32.
    if (size_ + bytes.size() > capacity_) reserve(std::max(size_ + bytes.size(), capacity_ * 2));
    std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void SecretBytes::append_code_point(char32_t c) {
    // The branches follow UTF-8 lengths of one, two, three and four bytes. For example, U+00E9
    // gives 0xC3 then 0xA9.
    if (c < 0x80) {
        append(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        append(static_cast<unsigned char>(0xC0 | (c >> 6)));
        append(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        append(static_cast<unsigned char>(0xE0 | (c >> 12)));
        append(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        append(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        append(static_cast<unsigned char>(0xF0 | (c >> 18)));
        append(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        append(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        append(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

SecretBytes SecretBytes::copy() const {
    SecretBytes out;
    // On an empty buffer, appending the view reserves exactly size_ bytes. An empty source leaves
    // the copy with no storage.
    out.append(view());
    return out;
}

QString SecretBytes::to_qstring() const {
    // The result lives in ordinary QString storage, which this class does not wipe.
    return QString::fromUtf8(reinterpret_cast<const char*>(data_.get()),
                             static_cast<qsizetype>(size_));
}

void SecretBytes::clear() noexcept {
    if (data_) {
        OPENSSL_cleanse(data_.get(), capacity_);
        if (const auto& observer = release_observer()) {
            // clear is noexcept and runs in the destructor, so an exception from the observer is
            // swallowed here.
            try {
                observer({data_.get(), capacity_});
            } catch (...) {
            }
        }
    }
    // After the wipe the pointer is dropped and the sizes are zeroed, so a second clear does
    // nothing.
    data_.reset();
    size_ = 0;
    capacity_ = 0;
}

void SecretBytes::set_release_observer_for_testing(ReleaseObserver observer) {
    // Replaces the observer for every later wipe in the process; an empty function turns it off.
    release_observer() = std::move(observer);
}

}  // namespace vaspen
