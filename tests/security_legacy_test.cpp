// The legacy password scheme: key derivation, the password check with its
// order of errors, lenient base64 and the decryption of stored values. Every
// legacy file comes from the fixture generator, which does its own
// cryptography with OpenSSL.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <limits>
#include <span>
#include <typeinfo>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/legacy_fixtures.h"
#include "support/released_secrets.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

// Messages compared exactly by expect_error: the first four come from the password check, the next
// two from base64 and payload checks, and the last from a failed decryption.
const QString UNREADABLE = QStringLiteral("The legacy password configuration could not be read.");
const QString INCOMPLETE =
    QStringLiteral("The legacy database has no complete password configuration.");
const QString INVALID = QStringLiteral("The legacy password configuration is invalid.");
const QString WRONG_PASSWORD = QStringLiteral("The password is incorrect.");
const QString BAD_ENCODING = QStringLiteral("The encrypted value contains invalid encoded data.");
const QString BAD_PAYLOAD = QStringLiteral("A legacy encrypted value is invalid.");
const QString UNDECIPHERABLE =
    QStringLiteral("A legacy value could not be decrypted with this password.");

// Views the array's bytes without copying, so the span is valid only while the QByteArray lives
// unchanged.
std::span<const unsigned char> as_key(const QByteArray& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Copies the secret's bytes into a QByteArray so that tests can compare or hex-print them.
QByteArray as_bytes(const SecretBytes& secret) {
    return QByteArray(secret.view().data(), static_cast<qsizetype>(secret.size()));
}

// Runs `action` and checks that it raises exactly `Expected` with `message`.
template <typename Expected>
void expect_error(const std::function<void()>& action, const QString& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message.toStdString();
    } catch (const Error& error) {
        // typeid on the caught reference gives its dynamic type, so a subclass of Expected counts
        // as a mismatch; an exception not derived from Error escapes and fails the test.
        EXPECT_EQ(typeid(error), typeid(Expected)) << error.what();
        EXPECT_EQ(error.message(), message);
    }
}

using test::ReleasedSecrets;

// Holds a private temporary directory; write saves a LegacyFile under a name in it and returns the
// path.
class SecurityLegacyTest : public ::testing::Test {
protected:
    fs::path file(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }
    fs::path write(const char* name, const test::LegacyFile& legacy) const {
        const fs::path path = file(name);
        legacy.write(path);
        return path;
    }

private:
    QTemporaryDir dir_;
};

// ---- Key material and the password check ----------------------------------------

TEST_F(SecurityLegacyTest, KeyMaterialIsPbkdf2Sha256OfTheUtf8Password) {
    // A published PBKDF2-HMAC-SHA256 test vector with a 64-byte output.
    EXPECT_EQ(as_bytes(SecurityService::_derive_key_material(QStringLiteral("passwd"), "salt", 1))
                  .toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    // For a non-ASCII, an empty and a tab-holding password, each with a 16-byte and an empty salt,
    // the result at count 7 must match the fixture generator's own derivation.
    for (const QString& password :
         {QStringLiteral("pässwörd € 😀"), QString(), QStringLiteral("tab\there")}) {
        for (const QByteArray& salt : {QByteArray("0123456789abcdef"), QByteArray()}) {
            EXPECT_EQ(as_bytes(SecurityService::_derive_key_material(password, salt, 7)),
                      test::legacy_key_material(password, salt, 7));
        }
    }
}

TEST_F(SecurityLegacyTest, DerivationRefusesCountsItCannotUse) {
    // Zero, negatives, 2^31 and up (including 2^32 + 1000, which cut to 32 bits would be 1000) and
    // the 64-bit maximum must all be refused.
    for (const std::int64_t count :
         {std::int64_t{0}, std::int64_t{-5}, std::int64_t{2147483648}, std::int64_t{4294968296},
          std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(SecurityService::_derive_key_material(QStringLiteral("pw"), "salt", count),
                     InvalidValueError);
    }
}

// Derives with the file's password and checks the result against the generator's material; the
// same password with "!" appended must be refused.
TEST_F(SecurityLegacyTest, RightPasswordGivesTheFilesKeyMaterial) {
    const QString password = QStringLiteral("pässwörd € 😀");
    const test::LegacyFile legacy(password);
    const fs::path path = write("legacy.db", legacy);
    const SecretBytes material = SecurityService::_verified_legacy_key_material(password, path);
    EXPECT_EQ(as_bytes(material), legacy.key_material());
    // The first half deciphers the file's values.
    EXPECT_EQ(SecurityService::_decrypt_legacy_value(legacy.encipher(QStringLiteral("secret")),
                                                     material.bytes().first(32)),
              QStringLiteral("secret"));
    expect_error<InvalidPasswordError>(
        [&] { SecurityService::_verified_legacy_key_material(password + u'!', path); },
        WRONG_PASSWORD);
    // The stored key names are part of the file format.
    EXPECT_EQ(SECURITY_METADATA_KEYS[0], QStringView(u"security_password_salt"));
    EXPECT_EQ(SECURITY_METADATA_KEYS[1], QStringView(u"security_password_verifier"));
    EXPECT_EQ(SECURITY_METADATA_KEYS[2], QStringView(u"security_kdf_iterations"));
}

// The file's verifier was made with 1000 iterations, so passing shows each text (white space, plus
// sign, leading zeros) was read as 1000 and not as some other count.
TEST_F(SecurityLegacyTest, IterationCountAllowsSpaceAndSign) {
    int n = 0;
    for (const QString& count :
         {QStringLiteral(" 1000 "), QStringLiteral("+1000"), QStringLiteral("\t0001000\n")}) {
        SCOPED_TRACE(count.toStdString());
        const std::string name = "count" + std::to_string(n++) + ".db";
        const fs::path path =
            write(name.c_str(),
                  test::LegacyFile(test::FIXTURE_PASSWORD, 1000).key_value(ITERATIONS_KEY, count));
        EXPECT_NO_THROW(
            SecurityService::_verified_legacy_key_material(test::FIXTURE_PASSWORD, path));
    }
}

// Configuration faults are reported as such, whether the password is right or not.
TEST_F(SecurityLegacyTest, ConfigurationErrorsComeBeforeThePassword) {
    using Make = std::function<void(const fs::path&)>;
    // Returns a maker that builds a valid file with 1000 iterations, applies one change and writes
    // it to the given path.
    const auto with = [](std::function<void(test::LegacyFile&)> change) -> Make {
        return [change](const fs::path& path) {
            test::LegacyFile legacy(test::FIXTURE_PASSWORD, 1000);
            change(legacy);
            legacy.write(path);
        };
    };
    // A maker that overwrites one metadata key with the given text.
    const auto stored = [&](QStringView key, QString text) {
        return with([key, text](test::LegacyFile& f) { f.key_value(key, text); });
    };
    enum Kind { unreadable, incomplete, invalid, wrong_password };
    struct Case {
        const char* name;
        Make make;
        Kind kind;
    };
    // Unreadable means the path is missing, not a database or without app_metadata; incomplete
    // means a key is absent; invalid means a key holds bad text; a 31-byte verifier decodes
    // cleanly, so it reaches the comparison and fails as a wrong password.
    const std::vector<Case> cases = {
        {"no file", [](const fs::path&) {}, unreadable},
        {"not a database", [](const fs::path& p) { test::write_random_bytes(p, 4096); },
         unreadable},
        {"no app_metadata", with([](test::LegacyFile& f) { f.without_app_metadata(); }),
         unreadable},
        {"no salt", with([](test::LegacyFile& f) { f.without_key(SALT_KEY); }), incomplete},
        {"no verifier", with([](test::LegacyFile& f) { f.without_key(VERIFIER_KEY); }), incomplete},
        {"no count", with([](test::LegacyFile& f) { f.without_key(ITERATIONS_KEY); }), incomplete},
        {"salt outside ASCII", stored(SALT_KEY, QStringLiteral("c2Fsd€A=")), invalid},
        {"salt with a broken group", stored(SALT_KEY, QStringLiteral("c2FsdA=")), invalid},
        {"verifier not base64", stored(VERIFIER_KEY, QStringLiteral("A")), invalid},
        {"count 0", stored(ITERATIONS_KEY, QStringLiteral("0")), invalid},
        {"count -5", stored(ITERATIONS_KEY, QStringLiteral("-5")), invalid},
        {"count abc", stored(ITERATIONS_KEY, QStringLiteral("abc")), invalid},
        {"count empty", stored(ITERATIONS_KEY, QString()), invalid},
        {"count 1.5", stored(ITERATIONS_KEY, QStringLiteral("1.5")), invalid},
        {"count 2^31", stored(ITERATIONS_KEY, QStringLiteral("2147483648")), invalid},
        // 2^32 + 1000: narrowed to a C int it would be the file's real count.
        {"count 2^32 + 1000", stored(ITERATIONS_KEY, QStringLiteral("4294968296")), invalid},
        {"count beyond 64 bits", stored(ITERATIONS_KEY, QStringLiteral("99999999999999999999")),
         invalid},
        {"verifier of 31 bytes", stored(VERIFIER_KEY, test::url_safe_base64(QByteArray(31, 'v'))),
         wrong_password},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "config" + std::to_string(n++) + ".db";
        const fs::path path = file(name.c_str());
        c.make(path);
        // Both the right and a wrong password must give the same error, so every configuration
        // check runs before the password is compared.
        for (const QString& password : {test::FIXTURE_PASSWORD, QStringLiteral("wrong password")}) {
            SCOPED_TRACE(std::string(c.name) + " / " + password.toStdString());
            const auto check = [&] {
                SecurityService::_verified_legacy_key_material(password, path);
            };
            switch (c.kind) {
                case unreadable:
                    expect_error<SecurityError>(check, UNREADABLE);
                    break;
                case incomplete:
                    expect_error<PasswordNotConfiguredError>(check, INCOMPLETE);
                    break;
                case invalid:
                    expect_error<SecurityError>(check, INVALID);
                    break;
                case wrong_password:
                    expect_error<InvalidPasswordError>(check, WRONG_PASSWORD);
                    break;
            }
        }
    }
}

// When an error is converted into SecurityError, its cause keeps the original exception: a missing
// app_metadata keeps a LegacySqliteError, and a non-ASCII salt keeps the invalid-encoding
// InvalidValueError.
TEST_F(SecurityLegacyTest, ConvertedErrorsKeepTheirCause) {
    const auto cause_of = [](const fs::path& path) {
        try {
            SecurityService::_verified_legacy_key_material(test::FIXTURE_PASSWORD, path);
        } catch (const SecurityError& error) {
            return error.cause();
        }
        // Gives an empty pointer when nothing is thrown, so the ASSERT_TRUE checks below fail.
        return std::exception_ptr();
    };
    const fs::path bare = write("bare.db", test::LegacyFile().without_app_metadata());
    const std::exception_ptr unreadable = cause_of(bare);
    ASSERT_TRUE(unreadable);
    EXPECT_THROW(std::rethrow_exception(unreadable), LegacySqliteError);
    const fs::path bad_salt =
        write("salt.db", test::LegacyFile().key_value(SALT_KEY, QStringLiteral("ü")));
    const std::exception_ptr invalid = cause_of(bad_salt);
    ASSERT_TRUE(invalid);
    try {
        std::rethrow_exception(invalid);
    } catch (const InvalidValueError& cause) {
        EXPECT_EQ(cause.message(), BAD_ENCODING);
    } catch (...) {
        ADD_FAILURE() << "the cause is not an invalid-value error";
    }
}

// ReleasedSecrets records the size of each secret buffer released during its scope, and whether
// every one was zero at release.
TEST_F(SecurityLegacyTest, KeyMaterialAndPasswordCopiesAreWipedOnEveryPath) {
    const fs::path path = write("legacy.db", test::LegacyFile());
    {
        ReleasedSecrets released;
        // On a wrong password both the key material and the password's UTF-8 copy must be
        // released, zeroed, before the exception leaves.
        EXPECT_THROW(SecurityService::_verified_legacy_key_material(QStringLiteral("wrong"), path),
                     InvalidPasswordError);
        // The derived material and the UTF-8 password, both zero when released.
        EXPECT_TRUE(released.saw(LEGACY_KEY_MATERIAL_SIZE));
        EXPECT_GE(released.sizes.size(), 2u);
        EXPECT_TRUE(released.all_zero);
    }
    {
        ReleasedSecrets released;
        // On success only the password copy is released during the call; the material is released
        // only when the caller clears it.
        SecretBytes material =
            SecurityService::_verified_legacy_key_material(test::FIXTURE_PASSWORD, path);
        EXPECT_FALSE(released.sizes.empty());  // the UTF-8 password
        EXPECT_FALSE(released.saw(LEGACY_KEY_MATERIAL_SIZE));
        material.clear();
        EXPECT_TRUE(released.saw(LEGACY_KEY_MATERIAL_SIZE));
        EXPECT_TRUE(released.all_zero);
    }
}

// ---- Lenient base64 ---------------------------------------------------------------

TEST_F(SecurityLegacyTest, DecodeIsLenientUrlSafeBase64) {
    struct Case {
        QString input;
        std::optional<QByteArray> expected;  // nothing: the decoding fails
    };
    // Both alphabets are accepted and white space is skipped; an ASCII character outside the
    // alphabet ends the input, the first complete padded group ends it, a leading '=' is skipped,
    // an incomplete or unpadded last group fails, and any non-ASCII character fails.
    const std::vector<Case> cases = {
        {QString(), QByteArray()},
        {QStringLiteral("aGVsbG8="), QByteArray("hello")},
        {QStringLiteral("aGVsbA=="), QByteArray("hell")},
        {QStringLiteral("-_-_"), QByteArray("\xfb\xff\xbf")},
        {QStringLiteral("+/+/"), QByteArray("\xfb\xff\xbf")},
        {QStringLiteral(" aGVs\r\n bG8=\t"), QByteArray("hello")},
        {QStringLiteral("!!"), QByteArray()},
        {QStringLiteral("aGVsbG8=!!more"), QByteArray("hello")},
        {QStringLiteral("aGV=sbG8="), QByteArray("he")},     // the first complete padding ends it
        {QStringLiteral("=aGVsbG8="), QByteArray("hello")},  // padding that ends no group
        {QStringLiteral("aGVsbG8"), std::nullopt},
        {QStringLiteral("aGVsbA="), std::nullopt},
        {QStringLiteral("a"), std::nullopt},
        {QStringLiteral("aGVsbG8=é"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        if (c.expected) {
            EXPECT_EQ(SecurityService::_decode(c.input), *c.expected);
        } else {
            expect_error<InvalidValueError>([&] { SecurityService::_decode(c.input); },
                                            BAD_ENCODING);
        }
    }
}

// ---- Value decryption ------------------------------------------------------------------

TEST_F(SecurityLegacyTest, DecryptLegacyValue) {
    const test::LegacyFile legacy;
    const QByteArray key = legacy.aes_key();
    const QString prefix = ENCRYPTED_VALUE_PREFIX.toString();
    const QString secret = legacy.encipher(QStringLiteral("secret"));
    // Flips the low bit of one payload byte, counting negative offsets from the end, and wraps the
    // result again as a stored value.
    const auto altered = [&](qsizetype offset) {
        QByteArray payload = test::legacy_payload_of(secret);
        payload[offset < 0 ? payload.size() + offset : offset] ^= 0x01;
        return test::legacy_value_of_payload(payload);
    };
    // The same payload in the standard alphabet, with a newline and spaces put eight characters
    // after the prefix, must still decrypt.
    QString standard_alphabet =
        prefix + QString::fromLatin1(test::legacy_payload_of(secret).toBase64());
    standard_alphabet.insert(prefix.size() + 8, QStringLiteral("\n  "));

    enum class Outcome { text, security_error, invalid_value_error };
    struct Case {
        const char* name;
        QString value;
        QString expected;  // the text, or the error's message
        Outcome outcome = Outcome::text;
    };
    const auto undecipherable = [](const char* name, QString value) {
        return Case{name, std::move(value), UNDECIPHERABLE, Outcome::security_error};
    };
    // Values that do not start with the prefix in its exact case come back unchanged. The offsets
    // show the layout: nonce from byte 0, ciphertext from byte 12, tag at the end, so empty text
    // gives 28 bytes. 12 bytes is refused as malformed, while 13 and 27 bytes reach decryption and
    // fail.
    const std::vector<Case> cases = {
        {"empty", QString(), QString()},
        {"plain", QStringLiteral("plain text"), QStringLiteral("plain text")},
        {"tag in other case", prefix.toUpper() + QStringLiteral("AAAA"),
         prefix.toUpper() + QStringLiteral("AAAA")},
        {"tag not at the start", u' ' + secret, u' ' + secret},
        {"enciphered", legacy.encipher(QStringLiteral("héllo wörld 😀")),
         QStringLiteral("héllo wörld 😀")},
        {"enciphered empty text (28 bytes)", legacy.encipher(QString()), QString()},
        {"standard alphabet and white space", standard_alphabet, QStringLiteral("secret")},
        {"tag alone", prefix, BAD_PAYLOAD, Outcome::security_error},
        {"12 bytes", test::legacy_value_of_payload(QByteArray(12, 'n')), BAD_PAYLOAD,
         Outcome::security_error},
        undecipherable("13 bytes", test::legacy_value_of_payload(QByteArray(13, 'n'))),
        undecipherable("27 bytes", test::legacy_value_of_payload(QByteArray(27, 'n'))),
        undecipherable("flipped nonce byte", altered(0)),
        undecipherable("flipped ciphertext byte", altered(12)),
        undecipherable("flipped tag byte", altered(-1)),
        undecipherable(
            "another password's key",
            test::encipher_legacy_value(QStringLiteral("secret"), test::LegacyFile().aes_key())),
        {"body not base64", prefix + QStringLiteral("abc"), BAD_ENCODING,
         Outcome::invalid_value_error},
        {"body outside ASCII", prefix + QStringLiteral("AAAAé"), BAD_ENCODING,
         Outcome::invalid_value_error},
        {"plaintext not UTF-8", test::encipher_legacy_bytes(QByteArray("\xff\xfe"), key),
         QStringLiteral("A deciphered legacy value is not valid UTF-8 text."),
         Outcome::invalid_value_error},
    };
    // Every case is decrypted with the default file's AES key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decrypt = [&] {
            return SecurityService::_decrypt_legacy_value(c.value, as_key(key));
        };
        switch (c.outcome) {
            case Outcome::text:
                EXPECT_EQ(decrypt(), c.expected);
                break;
            case Outcome::security_error:
                expect_error<SecurityError>(decrypt, c.expected);
                break;
            case Outcome::invalid_value_error:
                expect_error<InvalidValueError>(decrypt, c.expected);
                break;
        }
    }
}

// ---- The fixture generator -------------------------------------------------------------

TEST_F(SecurityLegacyTest, GeneratorWritesValidLegacyFilesOfEachSchema) {
    // For schemas 4, 5 and 6 the generator's file must open as configured legacy plaintext, pass
    // validation, have notes_events only from version 5, and decrypt its enciphered pin with the
    // file's key.
    for (const int version : {4, 5, 6}) {
        SCOPED_TRACE(version);
        test::LegacyFile legacy;
        legacy.schema(version)
            .metadata(QStringLiteral("database_name"), QStringLiteral("Old"))
            .row({.id = 7, .key = legacy.encipher(QStringLiteral("pin")), .notes = QString()})
            .row({.id = 9,
                  .sub_category2 = QStringLiteral("Cards"),
                  .value = legacy.encipher(QStringLiteral("1234"))});
        // notes_events exists only from schema 5 onward, so a note is added only then.
        if (version >= 5) {
            test::OldNote note;
            note.id = 3;
            note.entry_date = QStringLiteral("2024-01-02 03:04:05");
            note.main_category = QStringLiteral("Home");
            note.note = QStringLiteral("Call");
            legacy.note(note);
        }
        const std::string name = "schema" + std::to_string(version) + ".db";
        const fs::path path = write(name.c_str(), legacy);

        Database database(path);
        EXPECT_TRUE(database.is_legacy_plaintext());
        EXPECT_TRUE(database.is_configured());
        LegacyConnection connection = Database::_open_legacy(path);
        EXPECT_NO_THROW(Database::_validate_legacy_connection(connection));
        const auto notes = connection.query_one(
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'notes_events'"));
        ASSERT_TRUE(notes);
        EXPECT_EQ((*notes)[0].integer(), version >= 5 ? 1 : 0);
        const auto pin =
            connection.query_one(QStringLiteral("SELECT vp_key FROM vaspen WHERE vp_ID = 7"));
        ASSERT_TRUE(pin);
        EXPECT_EQ(
            SecurityService::_decrypt_legacy_value((*pin)[0].text(), as_key(legacy.aes_key())),
            QStringLiteral("pin"));
        // Closed at the end of each loop pass, so each schema's file is checked through its own
        // connection.
        connection.close();
    }
}

}  // namespace
}  // namespace vaspen
