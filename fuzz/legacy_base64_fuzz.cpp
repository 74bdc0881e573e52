// The legacy base64 decoder on any text: it decodes or raises the
// invalid-value error, and any bytes encoded in either alphabet decode back.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QString>

#include "common/errors.h"
#include "security_service.h"
#include "support/fuzz_checks.h"

namespace {

using vaspen::fuzz::check;
using vaspen::fuzz::utf16_units;

std::optional<QByteArray> decode(const QString& text) {
    try {
        return vaspen::SecurityService::_decode(text);
    } catch (const vaspen::InvalidValueError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    decode(QString::fromUtf8(bytes));
    decode(utf16_units(data, size));
    for (const auto alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        check(decode(QString::fromLatin1(bytes.toBase64(alphabet))) == bytes);
        // Without padding only whole groups decode.
        const auto bare =
            decode(QString::fromLatin1(bytes.toBase64(alphabet | QByteArray::OmitTrailingEquals)));
        check(size % 3 == 0 ? bare == bytes : !bare.has_value());
    }
    return 0;
}
