#pragma once

// Qt's values as text in GoogleTest's failure messages, not as bytes. Seen
// by every test source: GoogleTest finds PrintTo beside the type.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
