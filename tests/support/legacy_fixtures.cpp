/*
 * Builds database files in the legacy layout for tests. Key material comes from PBKDF2-HMAC-SHA256
 * over a password and a random salt, and the salt, an HMAC verifier and the iteration count become
 * metadata rows. Values are enciphered with AES-256-GCM into the prefixed, url-safe base64 form.
 * LegacyFile is a builder whose setters return *this so that calls chain, and write then lays down
 * the tables, the metadata, the rows and the notes before the triggers, and commits.
 */
#include "support/legacy_fixtures.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "legacy_format.h"
#include "sqlite_helper.h"

namespace vaspen::test {
namespace {

constexpr int SALT_SIZE = 16;

// Turns any failed check or OpenSSL call into a std::runtime_error that carries `what`.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }

QByteArray random_bytes(int size) {
    QByteArray out(size, Qt::Uninitialized);
    require(RAND_bytes(bytes(out), size) == 1, "random_bytes");
    return out;
}

QByteArray from_view(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the names in SECURITY_METADATA_KEYS pass, so without_key and key_value can touch the
// password rows and nothing else.
bool is_security_key(QStringView key) {
    for (const auto name : SECURITY_METADATA_KEYS)
        if (name == key) return true;
    return false;
}

}  // namespace

// The derivation is deterministic: the same password, salt and iteration count always give the
// same LEGACY_KEY_MATERIAL_SIZE bytes.
QByteArray legacy_key_material(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(static_cast<qsizetype>(LEGACY_KEY_MATERIAL_SIZE), Qt::Uninitialized);
    require(PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()), bytes(salt),
                              static_cast<int>(salt.size()), iterations, EVP_sha256(),
                              static_cast<int>(out.size()), bytes(out)) == 1,
            "legacy_key_material");
    return out;
}

// The verifier is an HMAC-SHA256 over ASSOCIATED_DATA followed by VERIFIER_MESSAGE_SUFFIX. It is
// keyed with the key material from LEGACY_VERIFIER_KEY_OFFSET onward.
QByteArray legacy_verifier(const QByteArray& key_material) {
    const QByteArray message = from_view(ASSOCIATED_DATA) + from_view(VERIFIER_MESSAGE_SUFFIX);
    const QByteArray key = key_material.mid(static_cast<qsizetype>(LEGACY_VERIFIER_KEY_OFFSET));
    QByteArray digest(static_cast<qsizetype>(LEGACY_VERIFIER_SIZE), Qt::Uninitialized);
    unsigned int length = 0;
    require(HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), bytes(message),
                 static_cast<std::size_t>(message.size()), bytes(digest), &length) != nullptr,
            "legacy_verifier");
    return digest;
}

QString url_safe_base64(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding));
}

QString legacy_value_of_payload(const QByteArray& payload) {
    return ENCRYPTED_VALUE_PREFIX.toString() + url_safe_base64(payload);
}

// Throws when the prefix is missing, and decodes only what follows the prefix.
QByteArray legacy_payload_of(const QString& value) {
    require(value.startsWith(ENCRYPTED_VALUE_PREFIX), "legacy_payload_of: not enciphered");
    return QByteArray::fromBase64(value.mid(ENCRYPTED_VALUE_PREFIX.size()).toLatin1(),
                                  QByteArray::Base64UrlEncoding);
}

// The payload is laid out as nonce, then ciphertext, then tag. A fresh random nonce is drawn on
// every call, so enciphering the same text twice gives different values. The associated data is
// authenticated but not stored.
QString encipher_legacy_bytes(const QByteArray& plaintext, const QByteArray& aes_key) {
    require(aes_key.size() == static_cast<qsizetype>(LEGACY_AES_KEY_SIZE), "aes key size");
    const QByteArray nonce = random_bytes(static_cast<int>(LEGACY_NONCE_SIZE));
    const QByteArray aad = from_view(ASSOCIATED_DATA);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    EVP_CIPHER_CTX* ctx = context.get();
    // The buffer leaves 16 spare bytes for whatever EVP_EncryptFinal_ex writes, and it is trimmed
    // to the bytes actually written further down.
    QByteArray ciphertext(plaintext.size() + 16, Qt::Uninitialized);
    QByteArray tag(static_cast<qsizetype>(LEGACY_TAG_SIZE), Qt::Uninitialized);
    int length = 0;
    int total = 0;
    require(ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                                    nullptr) == 1 &&
                EVP_EncryptInit_ex(ctx, nullptr, nullptr, bytes(aes_key), bytes(nonce)) == 1 &&
                EVP_EncryptUpdate(ctx, nullptr, &length, bytes(aad),
                                  static_cast<int>(aad.size())) == 1 &&
                EVP_EncryptUpdate(ctx, bytes(ciphertext), &length, bytes(plaintext),
                                  static_cast<int>(plaintext.size())) == 1,
            "encipher_legacy_bytes: update");
    // The update's byte count is saved here because the final call overwrites `length`.
    total = length;
    require(EVP_EncryptFinal_ex(ctx, bytes(ciphertext) + total, &length) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                                    bytes(tag)) == 1,
            "encipher_legacy_bytes: final");
    ciphertext.truncate(total + length);
    return legacy_value_of_payload(nonce + ciphertext + tag);
}

QString encipher_legacy_value(const QString& plaintext, const QByteArray& aes_key) {
    return encipher_legacy_bytes(plaintext.toUtf8(), aes_key);
}

// ---- LegacyFile -------------------------------------------------------------------

LegacyFile::LegacyFile(QString password, int iterations) {
    // Each LegacyFile draws its own salt, so two files with the same password get different key
    // material and different verifiers.
    const QByteArray salt = random_bytes(SALT_SIZE);
    key_material_ = legacy_key_material(password, salt, iterations);
    // Each password row holds an optional value, so without_key can drop a row while keeping its
    // place in the list.
    password_rows_ = {{SALT_KEY.toString(), url_safe_base64(salt)},
                      {VERIFIER_KEY.toString(), url_safe_base64(legacy_verifier(key_material_))},
                      {ITERATIONS_KEY.toString(), QString::number(iterations)}};
}

LegacyFile& LegacyFile::schema(int version) {
    // Sets both the layout and the version text. A schema_version_text call that comes after it
    // overrides only the text, and passing nullopt leaves the schema_version row out entirely.
    require(version >= 4 && version <= 6, "LegacyFile::schema: 4, 5 or 6");
    layout_ = version;
    schema_version_ = QString::number(version);
    return *this;
}

LegacyFile& LegacyFile::schema_version_text(std::optional<QString> text) {
    schema_version_ = std::move(text);
    return *this;
}

LegacyFile& LegacyFile::without_app_metadata() {
    with_app_metadata_ = false;
    return *this;
}

LegacyFile& LegacyFile::without_key(QStringView key) {
    require(is_security_key(key), "LegacyFile::without_key: not a password key");
    for (auto& [name, value] : password_rows_)
        if (name == key) value.reset();
    return *this;
}

LegacyFile& LegacyFile::key_value(QStringView key, QString text) {
    require(is_security_key(key), "LegacyFile::key_value: not a password key");
    for (auto& [name, value] : password_rows_)
        if (name == key) value = text;
    return *this;
}

LegacyFile& LegacyFile::metadata(QString key, QString value) {
    metadata_.emplace_back(std::move(key), std::move(value));
    return *this;
}

LegacyFile& LegacyFile::row(LegacyRow row) {
    rows_.push_back(std::move(row));
    return *this;
}

LegacyFile& LegacyFile::note(OldNote note) {
    notes_.push_back(std::move(note));
    return *this;
}

QString LegacyFile::encipher(const QString& plaintext) const {
    return encipher_legacy_value(plaintext, aes_key());
}

QByteArray LegacyFile::aes_key() const {
    return key_material_.left(static_cast<qsizetype>(LEGACY_AES_KEY_SIZE));
}

// Rows are written in this order: the password rows that still have a value, then schema_version
// when it is set, then the extra metadata in the order it was added.
void LegacyFile::write_metadata(LegacyConnection& connection) const {
    const QString insert = QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?)");
    for (const auto& [key, value] : password_rows_)
        if (value) connection.execute(insert, {key, *value});
    if (schema_version_)
        connection.execute(insert, {QStringLiteral("schema_version"), *schema_version_});
    for (const auto& [key, value] : metadata_) connection.execute(insert, {key, value});
}

void LegacyFile::write(const std::filesystem::path& path) const {
    // Notes are refused below layout 5 because the notes table is only created from layout 5 on.
    require(notes_.empty() || layout_ >= 5, "LegacyFile::write: notes need schema 5 or 6");
    LegacyConnection connection(path, OpenMode::create);
    // Tables first and triggers last, so that rows the triggers would refuse can be written.
    QString tables = VASPEN_TABLE;
    // The metadata table is prepended so that it comes first in the script, ahead of the vaspen
    // table.
    if (with_app_metadata_) tables.prepend(APP_METADATA_TABLE);
    if (layout_ >= 5) tables += OLD_NOTES_EVENTS_TABLE;
    connection.execute_script(tables);
    if (with_app_metadata_) write_metadata(connection);
    // A row without an id is inserted with NULL in vp_ID.
    for (const auto& row : rows_)
        connection.execute(
            QStringLiteral("INSERT INTO vaspen (vp_ID, vp_mainCategory, vp_subCategory1, "
                           "vp_subCategory2, vp_subCategory3, vp_key, vp_value, vp_notes, "
                           "vp_created, vp_updated, vp_status) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {row.id ? Value(static_cast<long long>(*row.id)) : Value(), row.main_category,
             row.sub_category1, row.sub_category2, row.sub_category3, row.key, row.value, row.notes,
             row.created, row.updated, row.status});
    for (const auto& note : notes_) insert_old_note(connection, note);
    // The triggers are installed only after all the data is in, so rows they would reject can
    // still be planted.
    connection.execute_script(layout_ >= 5 ? VASPEN_TRIGGERS + OLD_NOTES_TRIGGERS
                                           : VASPEN_TRIGGERS);
    connection.commit();
    connection.close();
}

}  // namespace vaspen::test
