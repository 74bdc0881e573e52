// The pinned SQLCipher library: version, cipher status, no plaintext header,
// and a wrong password refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Closes the handle at scope end, so the file is flushed before its raw bytes are read.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

// Returns the handle even when open fails, since SQLite may allocate one that must still be
// closed. The key is applied before any statement. A wrong key only shows on the first read.
DbHandle open_keyed(const std::string& path, const std::string& password) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DbHandle db(raw);
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_EQ(sqlite3_key(db.get(), password.data(), static_cast<int>(password.size())), SQLITE_OK);
    return db;
}

// Answers the first column of the first row, with NULL read as "". rc_out receives SQLITE_OK for a
// row, SQLITE_DONE for none, or the error code. Finalizing a null statement does nothing.
std::string single_text(sqlite3* db, const char* sql, int* rc_out = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string result;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    if (rc_out) *rc_out = rc;
    return result;
}

TEST(SqlCipherSmoke, KeyedFileIsEncryptedAndRefusesOtherPasswords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("smoke.db")).toStdString();
    {
        DbHandle db = open_keyed(path, "correct horse");
        EXPECT_EQ(single_text(db.get(), "PRAGMA cipher_version"), "4.14.0 community");
        EXPECT_EQ(single_text(db.get(), "PRAGMA cipher_status"), "1");
        ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE t(x TEXT); INSERT INTO t VALUES('secret')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

    // An unencrypted SQLite file starts with these 16 bytes. A keyed file must not.
    std::ifstream file(path, std::ios::binary);
    std::string header(16, '\0');
    file.read(header.data(), 16);
    EXPECT_NE(header, std::string("SQLite format 3\0", 16));

    {
        DbHandle db = open_keyed(path, "wrong horse");
        int rc = SQLITE_OK;
        single_text(db.get(), "SELECT count(*) FROM sqlite_master", &rc);
        // The wrong key surfaces here, on the first read, as SQLITE_NOTADB.
        EXPECT_EQ(rc, SQLITE_NOTADB);
    }
    {
        DbHandle db = open_keyed(path, "correct horse");
        EXPECT_EQ(single_text(db.get(), "SELECT x FROM t"), "secret");
    }
}

}  // namespace
