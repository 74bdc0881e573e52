// The strict CSV reader on any bytes, under both tabs' formats and a narrow
// one that mutations fill easily. Refusals are our own error kinds; an
// accepted file, written again, reads back to the same rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/csv.h"
#include "common/errors.h"
#include "common/record_csv.h"
#include "support/fuzz_checks.h"

namespace {

using namespace vaspen;
using fuzz::check;

constexpr std::array<QStringView, 2> NARROW_HEADINGS{u"ID", u"A"};
constexpr csv::FileFormat NARROW_FILE{NARROW_HEADINGS, csv::NOTES_EVENTS_READER_MESSAGES};

// RFC 3629 on its own, to hold the reader's decoding against: no overlong
// forms, no surrogates, nothing above U+10FFFF, no sequence cut short.
bool is_utf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned lead = *p++;
        if (lead < 0x80) continue;
        int more = 0;
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i, low = 0x80, high = 0xBF) {
            if (p == end || *p < low || *p > high) return false;
            ++p;
        }
    }
    return true;
}

// The accepted rows, or nothing when the reader refused the bytes.
std::optional<std::vector<csv::DataRow>> read(const QByteArray& bytes,
                                              const csv::FileFormat& format) {
    std::vector<csv::DataRow> rows;
    try {
        csv::read_text(bytes, format, [&](csv::DataRow&& row) {
            check(row.fields.size() == static_cast<qsizetype>(format.headings.size()));
            rows.push_back(std::move(row));
        });
    } catch (const Error&) {
        return std::nullopt;
    }
    return rows;
}

void round_trip(const QByteArray& bytes, const csv::FileFormat& format) {
    const auto rows = read(bytes, format);
    if (!rows) return;
    QByteArray written("\xEF\xBB\xBF");
    csv::append_row(written, format.headings);
    for (const csv::DataRow& row : *rows) csv::append_row(written, row.fields);
    const auto again = read(written, format);
    check(again && again->size() == rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        check((*again)[i].id == (*rows)[i].id);
        check((*again)[i].fields == (*rows)[i].fields);
    }
    for (const csv::DataRow& row : *rows) {
        csv::DataRow copy = row;
        if (&format == &csv::VASPEN_FILE) {
            check(csv::vaspen_row(csv::vaspen_record_from_row(std::move(copy)))[10] ==
                  row.fields[10]);
        } else if (&format == &csv::NOTES_EVENTS_FILE) {
            check(csv::note_event_row(csv::note_event_record_from_row(std::move(copy)))[6] ==
                  row.fields[6]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bool decodes = true;
    try {
        csv::read_text(bytes, NARROW_FILE, [](csv::DataRow&&) {});
    } catch (const TextDecodingError&) {
        decodes = false;
    } catch (const Error&) {
    }
    check(decodes == is_utf8(bytes));
    round_trip(bytes, csv::VASPEN_FILE);
    round_trip(bytes, csv::NOTES_EVENTS_FILE);
    round_trip(bytes, NARROW_FILE);
    return 0;
}
