#pragma once

// A non-shared byte buffer for secrets (the held password, key literals,
// derived key material). Every byte of its storage is overwritten with
// OPENSSL_cleanse before the storage is released or reused: in `clear`, in the
// destructor, on move assignment and whenever it grows.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace vaspen {

class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { clear(); }

    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;

    // The UTF-8 encoding of `text`, written straight into secret storage
    // (no intermediate QByteArray). A lone surrogate is encoded as U+FFFD.
    static SecretBytes from_utf8(QStringView text);
    // `size` zero bytes in secret storage, for a routine that writes its
    // output in place (no copy of the secret outside this storage).
    static SecretBytes zeros(std::size_t size);

    const unsigned char* data() const noexcept { return data_.get(); }
    unsigned char* data() noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::span<const unsigned char> bytes() const noexcept { return {data_.get(), size_}; }
    std::string_view view() const noexcept {
        return {reinterpret_cast<const char*>(data_.get()), size_};
    }

    // Makes room for `capacity` bytes in total; growing copies into new
    // storage and wipes the old one.
    void reserve(std::size_t capacity);
    void append(unsigned char byte);
    void append(std::string_view bytes);
    void append(const SecretBytes& bytes) { append(bytes.view()); }
    // Appends the UTF-8 encoding of one code point.
    void append_code_point(char32_t code_point);

    // A copy in new secret storage; copies are never made implicitly.
    SecretBytes copy() const;

    // Decodes the bytes as UTF-8 (the caller owns the returned copy).
    QString to_qstring() const;

    // Overwrites every byte of the storage with zero and releases it.
    void clear() noexcept;

    // Test seam: called by `clear` with the storage after it has been
    // overwritten and before it is released, so that a test can see that
    // released secret bytes are zero. Not for production use.
    using ReleaseObserver = std::function<void(std::span<const unsigned char> wiped_storage)>;
    static void set_release_observer_for_testing(ReleaseObserver observer);

private:
    std::unique_ptr<unsigned char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vaspen
