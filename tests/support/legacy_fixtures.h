#pragma once

// Fixture generator for legacy plaintext files: schema 4, 5 or 6 layouts,
// the password configuration (complete, missing keys or broken values),
// plain and enciphered keys-and-values texts, notes and events and further
// metadata rows. The cryptography is done here with OpenSSL from the legacy
// format constants alone, never through the code under test, so that a
// mistake there cannot hide itself in the fixtures.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "support/store_fixtures.h"

namespace vaspen::test {

// A derivation cost that keeps tests fast.
inline constexpr int LEGACY_FIXTURE_ITERATIONS = 1000;

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes: the 64 bytes of key material.
QByteArray legacy_key_material(const QString& password, const QByteArray& salt, int iterations);
// The 32-byte verifier stored for `key_material`.
QByteArray legacy_verifier(const QByteArray& key_material);

// URL-safe base64 with padding, as the format stores salts, verifiers and payloads.
QString url_safe_base64(const QByteArray& bytes);
// ENCRYPTED_VALUE_PREFIX followed by the base64 of `payload`, whatever it holds.
QString legacy_value_of_payload(const QByteArray& payload);
// The payload of an enciphered value (its text after the prefix, decoded).
QByteArray legacy_payload_of(const QString& value);
// `plaintext` enciphered under `aes_key` (32 bytes) with a random nonce, in its stored form.
QString encipher_legacy_bytes(const QByteArray& plaintext, const QByteArray& aes_key);
QString encipher_legacy_value(const QString& plaintext, const QByteArray& aes_key);

// One keys-and-values row; any column may be null. The defaults pass the
// required-field rules, so callers name only what differs (designated
// initializers: every member has an initializer).
struct LegacyRow {
    std::optional<std::int64_t> id{};  // nothing: the next id
    std::optional<QString> main_category = QStringLiteral("Bank");
    std::optional<QString> sub_category1 = QStringLiteral("Main");
    std::optional<QString> sub_category2{};
    std::optional<QString> sub_category3{};
    std::optional<QString> key = QStringLiteral("user");
    std::optional<QString> value = QStringLiteral("alice");
    std::optional<QString> notes{};
    std::optional<QString> created{};
    std::optional<QString> updated{};
    std::optional<QString> status{};
};

// Describes one legacy file, then writes it. By default: schema 6, the full
// password configuration of `password`, no rows.
class LegacyFile {
public:
    explicit LegacyFile(QString password = FIXTURE_PASSWORD,
                        int iterations = LEGACY_FIXTURE_ITERATIONS);

    // The layout of schema 4 (no notes_events table), 5 or 6, and its stored version.
    LegacyFile& schema(int version);
    // Stores `text` as schema_version in place of the layout's number; nothing: no row.
    LegacyFile& schema_version_text(std::optional<QString> text);
    // No app_metadata table at all (so no password configuration either).
    LegacyFile& without_app_metadata();
    // Leaves one of SECURITY_METADATA_KEYS out.
    LegacyFile& without_key(QStringView key);
    // Stores `text` under one of SECURITY_METADATA_KEYS in place of the real value.
    LegacyFile& key_value(QStringView key, QString text);
    LegacyFile& metadata(QString key, QString value);
    LegacyFile& row(LegacyRow row);
    // A notes_events row (schema 5 and 6 layouts only).
    LegacyFile& note(OldNote note);

    // `plaintext` enciphered under this file's key, ready to be stored.
    QString encipher(const QString& plaintext) const;
    const QByteArray& key_material() const { return key_material_; }
    // Bytes 0 to 31 of the key material.
    QByteArray aes_key() const;

    // Writes the plaintext file at `path`: a new file, or an empty one.
    void write(const std::filesystem::path& path) const;

private:
    void write_metadata(LegacyConnection& connection) const;

    int layout_ = 6;
    std::optional<QString> schema_version_ = QStringLiteral("6");
    bool with_app_metadata_ = true;
    QByteArray key_material_;
    // The password rows in the order of SECURITY_METADATA_KEYS; nothing: left out.
    std::vector<std::pair<QString, std::optional<QString>>> password_rows_;
    std::vector<std::pair<QString, QString>> metadata_;
    std::vector<LegacyRow> rows_;
    std::vector<OldNote> notes_;
};

}  // namespace vaspen::test
