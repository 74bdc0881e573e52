// Migration of a legacy file of 100 000 keys-and-values records whose key,
// value and notes are all enciphered, through the security service's first
// unlock, next to its floor in the same run: one key derivation at the same
// iteration count, 300 000 AES-GCM decryptions of the same stored texts and a
// plain prepared insert of the deciphered rows into a new encrypted file in
// one transaction.
//
// A plain program rather than a Google Benchmark one: a migration replaces
// its file, so each run works on a fresh copy of the prepared legacy file.
//
// Usage: legacy_bench [RECORDS [ITERATIONS [RUNS]]]; a smoke run (see
// bench_harness.h) defaults to 1 000 records, 10 000 iterations and one run.
#include <sqlite3.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "schema.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/bench_harness.h"
#include "support/legacy_fixtures.h"
#include "support/store_fixtures.h"

namespace {

using namespace vaspen;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

const QString PASSWORD = QStringLiteral("correct horse battery staple");

double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The stored texts of one legacy row.
struct StoredRow {
    QString key, value, notes;
};

struct Prepared {
    fs::path file;
    std::vector<StoredRow> rows;
    QByteArray salt;
};

Prepared prepare(const fs::path& folder, int records, int iterations) {
    test::LegacyFile legacy(PASSWORD, iterations);
    Prepared prepared{folder / "legacy_template.db", {}, {}};
    prepared.rows.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        StoredRow row{legacy.encipher(QStringLiteral("account key %1").arg(i)),
                      legacy.encipher(QStringLiteral("value-%1-%2").arg(i).arg(QString(24, u'x'))),
                      legacy.encipher(
                          QStringLiteral("Notes for record %1, with a little more text.").arg(i))};
        legacy.row(test::LegacyRow{.main_category = QStringLiteral("Entity %1").arg(i % 17),
                                   .sub_category1 = QStringLiteral("Main category %1").arg(i % 53),
                                   .key = row.key,
                                   .value = row.value,
                                   .notes = row.notes,
                                   .created = QStringLiteral("2026-08-24 14:03:07"),
                                   .updated = QStringLiteral("2026-08-24 14:03:07"),
                                   .status = QStringLiteral("A")});
        prepared.rows.push_back(std::move(row));
    }
    legacy.write(prepared.file);
    // The salt as the file stores it, for a derivation at the same cost.
    LegacyConnection connection = Database::_open_legacy(prepared.file);
    const auto salt = connection.query_one(
        QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {SALT_KEY});
    prepared.salt = SecurityService::_decode(salt->at(0).text());
    connection.close();
    return prepared;
}

struct Migration {
    double total = 0;
    // Password check, derivation, legacy validation and safety copy; the
    // encrypted copy with its validation; replacement and unlock.
    double checked_and_copied = 0, built = 0, in_place = 0;
};

// The first unlock of a fresh copy: password check, derivation, migration, unlock.
Migration time_migration(const Prepared& prepared, const fs::path& folder, int run) {
    const fs::path run_folder = folder / ("run" + std::to_string(run));
    fs::create_directories(run_folder);
    const fs::path active = run_folder / "vaspen.db";
    fs::copy_file(prepared.file, active);
    Database db(active);
    SecurityService security(db);
    Migration migration;
    const auto start = SteadyClock::now();
    Database::set_step_hook_for_testing([&](Database::Step step) {
        if (step == Database::Step::legacy_copied)
            migration.checked_and_copied = seconds_since(start);
        if (step == Database::Step::legacy_built) migration.built = seconds_since(start);
    });
    security.unlock(PASSWORD);
    migration.total = seconds_since(start);
    Database::set_step_hook_for_testing({});
    migration.in_place = migration.total - migration.built;
    migration.built -= migration.checked_and_copied;
    security.lock();
    fs::remove_all(run_folder);
    return migration;
}

struct Floor {
    double derivation = 0, decryption = 0, insert = 0;
    double total() const { return derivation + decryption + insert; }
};

void bind_text(sqlite3_stmt* statement, int index, const QByteArray& utf8) {
    sqlite3_bind_text64(statement, index, utf8.constData(),
                        static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

double time_plain_insert(const std::vector<StoredRow>& plain, const fs::path& path) {
    const auto start = SteadyClock::now();
    SqlCipherConnection connection = Database::_open_encrypted(path, PASSWORD, OpenMode::create);
    connection.execute_script(SCHEMA);
    connection.execute(QStringLiteral("BEGIN"));
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(
        connection.handle(),
        "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value, "
        "vp_notes, vp_created, vp_updated, vp_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        -1, &statement, nullptr);
    int i = 0;
    for (const auto& row : plain) {
        bind_text(statement, 1, QStringLiteral("Entity %1").arg(i % 17).toUtf8());
        bind_text(statement, 2, QStringLiteral("Main category %1").arg(i % 53).toUtf8());
        bind_text(statement, 3, row.key.toUtf8());
        bind_text(statement, 4, row.value.toUtf8());
        bind_text(statement, 5, row.notes.toUtf8());
        bind_text(statement, 6, "2026-08-24 14:03:07");
        bind_text(statement, 7, "2026-08-24 14:03:07");
        bind_text(statement, 8, "A");
        if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
        sqlite3_reset(statement);
        ++i;
    }
    sqlite3_finalize(statement);
    connection.commit();
    connection.close();
    return seconds_since(start);
}

Floor time_floor(const Prepared& prepared, const fs::path& folder, int iterations) {
    Floor floor;
    auto start = SteadyClock::now();
    SecretBytes material =
        SecurityService::_derive_key_material(PASSWORD, prepared.salt, iterations);
    floor.derivation = seconds_since(start);
    SecretBytes aes_key;
    aes_key.append(material.view().substr(0, LEGACY_AES_KEY_SIZE));

    std::vector<StoredRow> plain;
    plain.reserve(prepared.rows.size());
    start = SteadyClock::now();
    for (const auto& row : prepared.rows)
        plain.push_back({SecurityService::_decrypt_legacy_value(row.key, aes_key.bytes()),
                         SecurityService::_decrypt_legacy_value(row.value, aes_key.bytes()),
                         SecurityService::_decrypt_legacy_value(row.notes, aes_key.bytes())});
    floor.decryption = seconds_since(start);

    const fs::path path = folder / "floor.db";
    floor.insert = time_plain_insert(plain, path);
    fs::remove(path);
    return floor;
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : bench::sized(100'000, 1'000);
    // A realistic cost for a password-based key; tests use far fewer.
    const int iterations = argc > 2 ? std::atoi(argv[2]) : bench::sized(600'000, 10'000);
    const int runs = argc > 3 ? std::atoi(argv[3]) : bench::sized(3, 1);

    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString());
    std::printf("preparing %d records, all key, value and notes enciphered, %d iterations...\n",
                records, iterations);
    const Prepared prepared = prepare(folder, records, iterations);

    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        const Migration migration = time_migration(prepared, folder, run);
        const Floor floor = time_floor(prepared, folder, iterations);
        ratios.push_back(migration.total / floor.total());
        std::printf(
            "run %d: migration %.3f s (checks and safety copy %.3f, encrypted copy %.3f, "
            "replacement and unlock %.3f) | floor %.3f s (derivation %.3f + %zu decryptions %.3f "
            "+ insert %.3f) | ratio %.2f\n",
            run + 1, migration.total, migration.checked_and_copied, migration.built,
            migration.in_place, floor.total(), floor.derivation, prepared.rows.size() * 3,
            floor.decryption, floor.insert, ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio %.2f\n", ratios[ratios.size() / 2]);
    return 0;
}
