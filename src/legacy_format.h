#pragma once

// The fixed parts of the legacy plaintext format's password scheme: where the
// password configuration is stored and the texts that the verifier and the
// enciphered values are built with. The program only reads this format; the
// test fixture generator writes it from these same constants.

#include <QStringView>
#include <cstddef>
#include <string_view>

namespace vaspen {

// app_metadata key of the salt (URL-safe base64, any length).
inline constexpr QStringView SALT_KEY{u"security_password_salt"};
// app_metadata key of the password verifier (URL-safe base64 of 32 bytes).
inline constexpr QStringView VERIFIER_KEY{u"security_password_verifier"};
// app_metadata key of the PBKDF2 iteration count (decimal text).
inline constexpr QStringView ITERATIONS_KEY{u"security_kdf_iterations"};

// AES-GCM associated data of every enciphered value; also the start of the verifier's message.
inline constexpr std::string_view ASSOCIATED_DATA{"vaspen-v1"};
// Appended to ASSOCIATED_DATA to make the message that the verifier authenticates.
inline constexpr std::string_view VERIFIER_MESSAGE_SUFFIX{"|password-verifier"};
// The tag that starts every enciphered value (letter case matters); the payload follows it.
inline constexpr QStringView ENCRYPTED_VALUE_PREFIX{u"vaspenenc:"};

static_assert(ASSOCIATED_DATA.size() == 9);
static_assert(VERIFIER_MESSAGE_SUFFIX.size() == 18);
static_assert(ENCRYPTED_VALUE_PREFIX.size() == 10);

// PBKDF2-HMAC-SHA256 output: the AES key, then the verifier's HMAC key.
inline constexpr std::size_t LEGACY_KEY_MATERIAL_SIZE = 64;
// Bytes 0 to 31 of the key material: the AES-256-GCM key of the values.
inline constexpr std::size_t LEGACY_AES_KEY_SIZE = 32;
// Bytes 32 to 63 of the key material: the HMAC-SHA256 key of the verifier.
inline constexpr std::size_t LEGACY_VERIFIER_KEY_OFFSET = 32;
// The verifier is one HMAC-SHA256 digest.
inline constexpr std::size_t LEGACY_VERIFIER_SIZE = 32;
// The payload of an enciphered value: nonce, ciphertext, authentication tag.
inline constexpr std::size_t LEGACY_NONCE_SIZE = 12;
inline constexpr std::size_t LEGACY_TAG_SIZE = 16;

}  // namespace vaspen
