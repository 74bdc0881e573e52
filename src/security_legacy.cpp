// The legacy plaintext format's password scheme: checking a password against
// a legacy file, deriving its key material and deciphering one stored text.
// Every secret lives in SecretBytes, and every OpenSSL context in a
// unique_ptr, so that both are wiped and freed on every path.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/text.h"
#include "schema.h"
#include "security_service.h"
#include "sqlite_helper.h"

namespace vaspen {
namespace {

const QString UNREADABLE_CONFIGURATION =
    QStringLiteral("The legacy password configuration could not be read.");
const QString INCOMPLETE_CONFIGURATION =
    QStringLiteral("The legacy database has no complete password configuration.");
const QString INVALID_CONFIGURATION =
    QStringLiteral("The legacy password configuration is invalid.");
const QString WRONG_PASSWORD = QStringLiteral("The password is incorrect.");
const QString INVALID_ENCODING =
    QStringLiteral("The encrypted value contains invalid encoded data.");
const QString INVALID_PAYLOAD = QStringLiteral("A legacy encrypted value is invalid.");
const QString UNDECIPHERABLE_VALUE =
    QStringLiteral("A legacy value could not be decrypted with this password.");

// The largest count that the PBKDF2 interface takes (a C int).
constexpr std::int64_t MAX_ITERATIONS = std::numeric_limits<int>::max();

const std::string VERIFIER_MESSAGE =
    std::string(ASSOCIATED_DATA) + std::string(VERIFIER_MESSAGE_SUFFIX);

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// ---- Lenient base64 -------------------------------------------------------------

// The value of one character of either base64 alphabet, or -1.
int sextet(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+' || c == u'-') return 62;
    if (c == u'/' || c == u'_') return 63;
    return -1;
}

void require_ascii(QStringView value) {
    for (qsizetype i = 0; i < value.size(); ++i)
        if (value[i].unicode() > 0x7F)
            throw InvalidValueError(
                QStringLiteral("The text holds a character outside ASCII at position %1.").arg(i));
}

// Decodes base64 of either alphabet. Other characters are skipped, and the
// first padding that completes a group ends the data; padding where no group
// can end is skipped too. Raises when the data characters leave a group open.
QByteArray decode_lenient_base64(QStringView ascii) {
    QByteArray out;
    out.reserve(ascii.size() / 4 * 3 + 3);
    int position = 0;  // data characters of the current group seen so far
    int pads = 0;      // padding characters met since the last data character
    unsigned left = 0;
    for (const QChar ch : ascii) {
        const char16_t c = ch.unicode();
        if (c == u'=') {
            if (position >= 2 && position + ++pads >= 4) return out;
            continue;
        }
        const int value = sextet(c);
        if (value < 0) continue;
        pads = 0;
        const auto bits = static_cast<unsigned>(value);
        switch (position) {
            case 0:
                left = bits;
                break;
            case 1:
                out.append(static_cast<char>((left << 2) | (bits >> 4)));
                left = bits & 0x0F;
                break;
            case 2:
                out.append(static_cast<char>((left << 4) | (bits >> 2)));
                left = bits & 0x03;
                break;
            default:
                out.append(static_cast<char>((left << 6) | bits));
                break;
        }
        position = (position + 1) % 4;
    }
    if (position != 0)
        throw InvalidValueError(
            QStringLiteral("The base64 data characters do not make up whole groups of four."));
    return out;
}

// ---- Password configuration ---------------------------------------------------------

using StoredKeys = std::map<QString, Value>;

// One read of the three password rows; every library failure means unreadable.
StoredKeys read_password_rows(const std::filesystem::path& database_path) {
    try {
        LegacyConnection connection = Database::_open_legacy(database_path);
        const auto rows = connection.query(
            QStringLiteral("SELECT key, value FROM app_metadata WHERE key IN (?, ?, ?)"),
            {SALT_KEY, VERIFIER_KEY, ITERATIONS_KEY});
        connection.close();
        StoredKeys keys;
        for (const auto& row : rows)
            keys.emplace(row[QStringLiteral("key")].text(), row[QStringLiteral("value")]);
        return keys;
    } catch (const LegacySqliteError&) {
        throw SecurityError(UNREADABLE_CONFIGURATION, std::current_exception());
    }
}

const Value& stored(const StoredKeys& keys, QStringView key) { return keys.at(key.toString()); }

QString stored_text(const Value& value) {
    if (value.is_null()) throw InvalidValueError(QStringLiteral("The stored value is null."));
    return value.text();
}

// The count under the decimal-integer rule of stored schema versions.
std::int64_t iteration_count(const Value& value) {
    const auto number = parse_schema_version(value);
    if (!number)
        throw InvalidValueError(QStringLiteral("The iteration count is not a decimal integer."));
    // Beyond 64 bits the count is far outside what the derivation accepts; it refuses the bound.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (number->compare(highest) > 0) return highest;
    if (number->compare(lowest) < 0) return lowest;
    return number->to_string().toLongLong();
}

struct DerivedConfiguration {
    QByteArray expected_verifier;
    SecretBytes key_material;
};

// Everything that can make a complete configuration invalid, checked before the password.
DerivedConfiguration derive(const QString& password, const StoredKeys& keys) {
    try {
        const QByteArray salt = SecurityService::_decode(stored_text(stored(keys, SALT_KEY)));
        QByteArray verifier = SecurityService::_decode(stored_text(stored(keys, VERIFIER_KEY)));
        const std::int64_t iterations = iteration_count(stored(keys, ITERATIONS_KEY));
        return {std::move(verifier),
                SecurityService::_derive_key_material(password, salt, iterations)};
    } catch (const InvalidValueError&) {
        throw SecurityError(INVALID_CONFIGURATION, std::current_exception());
    }
}

// Constant time for equal lengths; different lengths are simply unequal.
bool same_bytes(const QByteArray& left, const QByteArray& right) {
    return left.size() == right.size() && CRYPTO_memcmp(left.constData(), right.constData(),
                                                        static_cast<size_t>(left.size())) == 0;
}

// ---- Value decryption ------------------------------------------------------------------

[[noreturn]] void fail_authentication(const char* reason) {
    throw SecurityError(UNDECIPHERABLE_VALUE,
                        std::make_exception_ptr(Error(QString::fromLatin1(reason))));
}

void require_cipher(bool ok) {
    if (!ok) throw RuntimeError(QStringLiteral("The legacy value cipher could not be set up."));
}

const unsigned char* bytes_of(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

int int_size(std::size_t size) { return static_cast<int>(size); }

// AES-256-GCM: nonce, then ciphertext followed by its tag; the plaintext stays in secret storage.
SecretBytes open_payload(QByteArrayView payload, std::span<const unsigned char> key) {
    const QByteArrayView nonce = payload.first(LEGACY_NONCE_SIZE);
    const QByteArrayView sealed = payload.sliced(LEGACY_NONCE_SIZE);
    if (sealed.size() < static_cast<qsizetype>(LEGACY_TAG_SIZE))
        fail_authentication("The value is shorter than its authentication tag.");
    const QByteArrayView ciphertext = sealed.first(sealed.size() - LEGACY_TAG_SIZE);
    std::array<unsigned char, LEGACY_TAG_SIZE> tag{};
    std::copy_n(bytes_of(sealed.last(LEGACY_TAG_SIZE)), tag.size(), tag.begin());

    const CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    EVP_CIPHER_CTX* const ctx = context.get();
    int length = 0;
    require_cipher(ctx != nullptr &&
                   EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                   EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int_size(LEGACY_NONCE_SIZE),
                                       nullptr) == 1 &&
                   EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), bytes_of(nonce)) == 1 &&
                   EVP_DecryptUpdate(ctx, nullptr, &length,
                                     reinterpret_cast<const unsigned char*>(ASSOCIATED_DATA.data()),
                                     int_size(ASSOCIATED_DATA.size())) == 1);
    SecretBytes plaintext = SecretBytes::zeros(static_cast<std::size_t>(ciphertext.size()));
    if (!ciphertext.isEmpty())
        require_cipher(EVP_DecryptUpdate(ctx, plaintext.data(), &length, bytes_of(ciphertext),
                                         static_cast<int>(ciphertext.size())) == 1);
    require_cipher(
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int_size(tag.size()), tag.data()) == 1);
    std::array<unsigned char, 16> tail{};  // GCM writes nothing here
    if (EVP_DecryptFinal_ex(ctx, tail.data(), &length) != 1)
        fail_authentication("The authentication tag does not match.");
    return plaintext;
}

QString decode_plaintext(const SecretBytes& plaintext) {
    // A view, not a copy: the bytes stay only in secret storage.
    const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(plaintext.data()),
                                                    static_cast<qsizetype>(plaintext.size()));
    try {
        return text::decode_utf8_strict(view);
    } catch (const TextDecodingError&) {
        throw InvalidValueError(
            QStringLiteral("A deciphered legacy value is not valid UTF-8 text."),
            std::current_exception());
    }
}

// ---- Key material of one migration or restore -------------------------------------

// The verified key material and the AES key copied out of it. Both buffers
// are wiped when the migration or restore that needs them ends, however it
// ends; the decrypt callback refers to the AES key and copies nothing.
class LegacyKey {
public:
    explicit LegacyKey(SecretBytes key_material) : key_material_(std::move(key_material)) {
        aes_key_.append(key_material_.view().substr(0, LEGACY_AES_KEY_SIZE));
    }
    ~LegacyKey() {
        aes_key_.clear();
        key_material_.clear();
    }
    LegacyKey(const LegacyKey&) = delete;
    LegacyKey& operator=(const LegacyKey&) = delete;

    Database::DecryptValue decrypt_callback() const {
        return [this](const QString& value) {
            return SecurityService::_decrypt_legacy_value(value, aes_key_.bytes());
        };
    }

private:
    SecretBytes key_material_;
    SecretBytes aes_key_;
};

}  // namespace

void SecurityService::_unlock_legacy(const QString& password) {
    const LegacyKey key(_verified_legacy_key_material(password, _database.path()));
    _last_migration_backup = _database.migrate_legacy_active(password, key.decrypt_callback());
}

std::optional<SafetyBackup> SecurityService::_restore_legacy_backup(
    const std::filesystem::path& backup, const QString& source_password,
    UnverifiedCopy unverified_copy) {
    // Proven before anything is written, the safety backup included.
    const LegacyKey key(_verified_legacy_key_material(source_password, backup));
    return _database.restore_legacy(
        backup, source_password, key.decrypt_callback(),
        [&](const std::filesystem::path& path) {
            // The same check again; its key material is wiped at once.
            _verified_legacy_key_material(source_password, path);
        },
        unverified_copy);
}

SecretBytes SecurityService::_verified_legacy_key_material(
    const QString& password, const std::filesystem::path& database_path) {
    const StoredKeys keys = read_password_rows(database_path);
    if (keys.size() != SECURITY_METADATA_KEYS.size())
        throw PasswordNotConfiguredError(INCOMPLETE_CONFIGURATION);
    // It has no UTF-8 form: passwords differing only there would derive one key.
    if (text::has_unpaired_surrogate(password))
        throw InvalidValueError(
            QStringLiteral("The password cannot contain an unpaired surrogate character."));
    DerivedConfiguration derived = derive(password, keys);
    if (!same_bytes(_password_verifier(derived.key_material.bytes()), derived.expected_verifier))
        throw InvalidPasswordError(WRONG_PASSWORD);
    return std::move(derived.key_material);
}

QString SecurityService::_decrypt_legacy_value(const QString& value,
                                               std::span<const unsigned char> key) {
    if (key.size() != LEGACY_AES_KEY_SIZE)
        throw std::invalid_argument("a legacy AES key must have 32 bytes");
    if (value.isEmpty() || !value.startsWith(ENCRYPTED_VALUE_PREFIX)) return value;
    const QByteArray payload = _decode(QStringView(value).sliced(ENCRYPTED_VALUE_PREFIX.size()));
    if (payload.size() <= static_cast<qsizetype>(LEGACY_NONCE_SIZE))
        throw SecurityError(INVALID_PAYLOAD);
    return decode_plaintext(open_payload(payload, key));
}

QByteArray SecurityService::_password_verifier(std::span<const unsigned char> key_material) {
    if (key_material.size() != LEGACY_KEY_MATERIAL_SIZE)
        throw std::invalid_argument("legacy key material must have 64 bytes");
    const auto key = key_material.subspan(LEGACY_VERIFIER_KEY_OFFSET);
    QByteArray digest(static_cast<qsizetype>(LEGACY_VERIFIER_SIZE), Qt::Uninitialized);
    unsigned int length = 0;
    const unsigned char* done =
        HMAC(EVP_sha256(), key.data(), int_size(key.size()),
             reinterpret_cast<const unsigned char*>(VERIFIER_MESSAGE.data()),
             VERIFIER_MESSAGE.size(), reinterpret_cast<unsigned char*>(digest.data()), &length);
    if (done == nullptr || length != LEGACY_VERIFIER_SIZE)
        throw RuntimeError(QStringLiteral("The legacy password verifier could not be computed."));
    return digest;
}

SecretBytes SecurityService::_derive_key_material(const QString& password, QByteArrayView salt,
                                                  std::int64_t iterations) {
    if (iterations < 1)
        throw InvalidValueError(QStringLiteral("The iteration count must be at least 1."));
    // Refused rather than narrowed: a narrowed count would derive another key.
    if (iterations > MAX_ITERATIONS)
        throw InvalidValueError(
            QStringLiteral("The iteration count is larger than the key derivation accepts."));
    if (salt.size() > std::numeric_limits<int>::max())
        throw InvalidValueError(
            QStringLiteral("The salt is larger than the key derivation accepts."));
    const SecretBytes utf8 = SecretBytes::from_utf8(password);
    SecretBytes material = SecretBytes::zeros(LEGACY_KEY_MATERIAL_SIZE);
    static constexpr char empty[] = "";
    const char* pass = utf8.empty() ? empty : reinterpret_cast<const char*>(utf8.data());
    const unsigned char* salt_bytes =
        salt.isEmpty() ? reinterpret_cast<const unsigned char*>(empty) : bytes_of(salt);
    if (PKCS5_PBKDF2_HMAC(pass, int_size(utf8.size()), salt_bytes, static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(),
                          int_size(LEGACY_KEY_MATERIAL_SIZE), material.data()) != 1)
        throw RuntimeError(QStringLiteral("The legacy key material could not be derived."));
    return material;
}

QByteArray SecurityService::_decode(QStringView value) {
    try {
        require_ascii(value);
        return decode_lenient_base64(value);
    } catch (const InvalidValueError&) {
        throw InvalidValueError(INVALID_ENCODING, std::current_exception());
    }
}

}  // namespace vaspen
