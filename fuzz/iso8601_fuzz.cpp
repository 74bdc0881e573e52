// The ISO 8601 checks on any text: they never fail, agree with each other,
// and an accepted calendar date names the day it spells.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QString>

#include "common/iso8601.h"
#include "support/fuzz_checks.h"

namespace {

using vaspen::fuzz::check;
using vaspen::fuzz::utf16_units;

void check_text(const QString& text) {
    const std::optional<QDate> date = vaspen::parse_iso_date(text);
    check(vaspen::is_iso_date(text) == date.has_value());
    const bool datetime = vaspen::is_iso_datetime(text);
    if (!date) return;
    check(date->isValid() && datetime);
    if (text.size() == 10 && text[4] == u'-' && text[5] != u'W')
        check(date->toString(QStringLiteral("yyyy-MM-dd")) == text);
    check(vaspen::is_iso_datetime(text + QStringLiteral("T12:30:45.5+01:00")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_text(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    check_text(utf16_units(data, size));
    return 0;
}
