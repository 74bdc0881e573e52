#pragma once

// Binding texts to columns declared DATE or DATETIME. Their numeric affinity
// turns a text that reads as a number into that number: "20240101" is kept
// as the integer 20240101 and reads back as the same digits, but "00010101"
// would come back as "10101" and "20240101.10" (a date, "." as separator,
// hour 10) as "20240101.1". Such texts are bound as their UTF-8 bytes, which
// affinity leaves alone, so that the stored text is the one given.

#include <QString>

#include "store/connection.h"

namespace vaspen {

// True when SQLite reads `text` as a number (optional white space and sign,
// digits with an optional point, an optional exponent).
bool looks_numeric(const QString& text);

// The value that a numeric-affinity column stores so that reading it back
// as text gives `text` again.
Value numeric_column_value(const QString& text);

}  // namespace vaspen
