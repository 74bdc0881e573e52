#pragma once

// The database schema: the current version, the creation script
// and the two upgrade scripts, plus the one parser of stored version texts.

#include <QString>
#include <cstdint>
#include <optional>

namespace vaspen {

class Value;

inline constexpr int SCHEMA_VERSION = 7;

// Creates whatever part of the current schema is missing and records the
// version; eight statements, no BEGIN or COMMIT.
extern const QString SCHEMA;
// Rebuild notes_events of a schema-5 or schema-6 file in one BEGIN IMMEDIATE
// ... COMMIT; the two differ only in the name of the renamed old table.
extern const QString SCHEMA_V5_TO_CURRENT;
extern const QString SCHEMA_V6_TO_CURRENT;

// A stored schema version parsed as a decimal integer of any size.
struct SchemaVersion {
    bool negative = false;
    QString digits;  // the magnitude without leading zeros ("0" for zero)

    // -1, 0 or 1 as this number is below, equal to or above `other`.
    int compare(std::int64_t other) const;
    // The number in decimal, as it is reported ("8" for a stored " +08 ").
    QString to_string() const;
};

// Parses a stored version: an optional sign and ASCII decimal digits, with
// white space (the trimming set of the text rules) allowed around them and
// nothing else. Null, or any other text, gives nothing. An integer value is
// taken as it is; a real or blob is read as its text.
std::optional<SchemaVersion> parse_schema_version(const Value& stored);

}  // namespace vaspen
