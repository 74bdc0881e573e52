// The CSV files at the size real users reach: 100 000 keys-and-values
// records (the reader's row limit).
//
// One run, each scenario in a child process of its own so that its peak
// memory is its own:
// - export: write_vaspen_file of 100 000 records (some values need quotes,
//   some notes hold line breaks), through the save file with its sync;
// - write floor: the same bytes made and written by a plain loop (each
//   field through toUtf8, quoted by hand, written in 256 KiB pieces to a new
//   file), with and without a final fdatasync (the export syncs before it
//   puts its file in place); for scale, also the bare write of those bytes
//   made beforehand, which reads no record at all;
// - import: read_vaspen_file of that file, then preview_import and
//   import_entries into a store holding 100 000 records (one row in ten a
//   duplicate of a stored record);
// - insert floor: the same rows, already trimmed, inserted with one reused
//   prepared statement in one transaction into a copy of the same store.
// Goal: export within 2 times the synced plain loop; read + preview +
// import within 4 times the insert floor, peak memory under 500 MB.
//
// A plain program rather than a Google Benchmark one: an import changes the
// store, so it cannot be repeated in a timing loop.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "common/record_csv.h"
#include "support/keys_and_values.h"
#include "support/temp_files.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const int STORED = sized(100'000, 1'000);
const int ROWS = sized(100'000, 1'000);
const int RUNS = sized(5, 1);  // timings of each write

// Records as an export holds them; one in ten has the keys of a stored
// record in other letter case, so the import marks it as a duplicate.
std::vector<VaspenRecord> records() {
    std::vector<VaspenRecord> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const int n = i % 10 == 0 ? i : STORED + i;
        rows.push_back(
            {.record_id = i + 1,
             .main_category = QStringLiteral("ENTITY %1").arg(n % 17),
             .subcategory1 = QStringLiteral("main category %1").arg(n % 53),
             .subcategory2 = QStringLiteral("Sub Category %1").arg(n % 101),
             .subcategory3 = n % 3 ? QString() : QStringLiteral("second sub %1").arg(n % 7),
             .key = QStringLiteral("Account Key %1").arg(n),
             .value = i % 7 ? QStringLiteral("value-%1-%2").arg(i).arg(QString(24, u'y'))
                            : QStringLiteral("=\"quoted\", %1").arg(i),
             .notes = i % 5 ? QStringLiteral("Notes for row %1, a little longer.").arg(i)
                            : QStringLiteral("first line %1\r\nsecond line").arg(i),
             .created = QStringLiteral("2026-08-24 14:03:07"),
             .updated = QStringLiteral("2026-08-25T09:00:00+02:00"),
             .status = i % 4 ? QStringLiteral("Open") : QString()});
    }
    return rows;
}

// The export's bytes made by the plainest loop: each field through toUtf8,
// quoted by hand where it must be, gathered in pieces of 256 KiB that are
// written to a new file, which is synced when asked; or, with no file, kept.
QByteArray plain_loop(const std::vector<VaspenRecord>& rows, int fd, bool sync) {
    QByteArray bytes(
        "\xEF\xBB\xBFID,Entity,Main Category,Sub Category,Sub Category 2,Key,"
        "Value,Notes,Created,Updated,Status\r\n");
    QByteArray kept;
    const auto put = [&](const QString& text) {
        const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') ||
                           text.contains(u'\n');
        bytes += quote ? '"' + QString(text).replace(u'"', QStringLiteral("\"\"")).toUtf8() + '"'
                       : text.toUtf8();
    };
    const auto drain = [&] {
        if (fd < 0)
            kept += bytes;
        else if (::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) !=
                 bytes.size())
            std::abort();
        bytes.resize(0);
    };
    for (const VaspenRecord& row : rows) {
        bytes += QByteArray::number(row.record_id);
        for (const QString* field :
             {&row.main_category, &row.subcategory1, &row.subcategory2, &row.subcategory3, &row.key,
              &row.value, &row.notes, &row.created, &row.updated, &row.status}) {
            bytes += ',';
            put(*field);
        }
        bytes += "\r\n";
        if (bytes.size() >= 256 * 1024) drain();
    }
    drain();
    if (sync && ::fdatasync(fd) != 0) std::abort();
    return kept;
}

// Each timed write makes a new file; removing the last one is not timed.
template <typename Write>
double best_write(const fs::path& path, Write&& write) {
    double best = 1e9;
    for (int i = 0; i < RUNS; ++i) {
        fs::remove(path);
        best = std::min(best, best_of(1, [&] { write(path); }));
    }
    return best;
}

void export_scenario(const fs::path& folder, Results& out) {
    const std::vector<VaspenRecord> rows = records();
    const fs::path path = folder / "export.csv";
    out["export_s"] = best_write(path, [&](const fs::path& p) { csv::write_vaspen_file(p, rows); });
    // The floor must write exactly what the export wrote.
    const QByteArray expected = plain_loop(rows, -1, false);
    if (QByteArray::fromStdString(test::read_bytes(path)) != expected) std::abort();
    out["file_mb"] = static_cast<double>(expected.size()) / (1024.0 * 1024.0);
}

void write_floor_scenario(const fs::path& folder, Results& out) {
    const std::vector<VaspenRecord> rows = records();
    const auto write_with = [&](const fs::path& path, bool sync) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        plain_loop(rows, fd, sync);
        ::close(fd);
    };
    const fs::path path = folder / "plain.csv";
    out["loop_sync_s"] = best_write(path, [&](const fs::path& p) { write_with(p, true); });
    out["loop_s"] = best_write(path, [&](const fs::path& p) { write_with(p, false); });
    // The bare writing of bytes made beforehand, for scale.
    const QByteArray bytes = plain_loop(rows, -1, false);
    out["bytes_sync_s"] = best_write(path, [&](const fs::path& p) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) !=
                bytes.size() ||
            ::fdatasync(fd) != 0)
            std::abort();
        ::close(fd);
    });
}

void import_scenario(const fs::path& source, const fs::path& file, Results& out) {
    VaspenStoreCopy store(source);
    const auto start = SteadyClock::now();
    const std::vector<VaspenRecord> rows = csv::read_vaspen_file(file);
    out["read_s"] = seconds_since(start);
    time_import(store.service, rows, out);
    out["all_s"] = seconds_since(start);
}

void insert_floor_scenario(const fs::path& source, Results& out) {
    VaspenStoreCopy store(source);
    time_keys_and_values_floor(store, records(), out);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString());
    const fs::path source = folder / "source.db";
    prepare_keys_and_values(source, STORED);
    const fs::path file = folder / "import.csv";
    csv::write_vaspen_file(file, records());
    const double file_mb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    // The floor must write exactly what the export writes.
    in_child("same bytes", [&](Results&) {
        if (QByteArray::fromStdString(test::read_bytes(file)) != plain_loop(records(), -1, false))
            std::abort();
    });

    const Results write_floor =
        in_child("write floor", [&](Results& r) { write_floor_scenario(folder, r); });
    const Results exported = in_child("export", [&](Results& r) { export_scenario(folder, r); });
    const Results insert_floor =
        in_child("insert floor", [&](Results& r) { insert_floor_scenario(source, r); });
    const Results import =
        in_child("import", [&](Results& r) { import_scenario(source, file, r); });

    std::printf("%d records, %.1f MB file\n", ROWS, file_mb);
    std::printf("bytes made beforehand, written and synced  %8.3f s\n",
                write_floor.at("bytes_sync_s"));
    std::printf("floor: plain loop, no sync                 %8.3f s\n", write_floor.at("loop_s"));
    std::printf("floor: plain loop and fdatasync            %8.3f s  peak %6.0f MB\n",
                write_floor.at("loop_sync_s"), write_floor.at("peak_mb"));
    std::printf("export (write_vaspen_file)                 %8.3f s  peak %6.0f MB\n",
                exported.at("export_s"), exported.at("peak_mb"));
    std::printf("ratio to the synced plain loop             %8.2f   (goal <= 2)\n",
                exported.at("export_s") / write_floor.at("loop_sync_s"));
    std::printf("%d stored records, %.0f rows marked as duplicates, %.0f inserted\n", STORED,
                import.at("duplicates"), import.at("inserted"));
    std::printf("floor: prepared insert, one transaction   %8.3f s  peak %6.0f MB\n",
                insert_floor.at("floor_s"), insert_floor.at("peak_mb"));
    std::printf("read_vaspen_file                           %8.3f s\n", import.at("read_s"));
    std::printf("preview_import                             %8.3f s\n", import.at("preview_s"));
    std::printf("import_entries                             %8.3f s\n", import.at("import_s"));
    std::printf("read + preview + import                    %8.3f s  peak %6.0f MB\n",
                import.at("all_s"), import.at("peak_mb"));
    std::printf("ratio to the floor                         %8.2f   (goal <= 4, under 500 MB)\n",
                import.at("all_s") / insert_floor.at("floor_s"));
    return 0;
}
