/*
 * Formats the "CSV row N: " prefix for import row errors.
 */
#include "common/import_check.h"

namespace vaspen::import_check {

QString row_prefix(std::size_t index) {
    return QStringLiteral("CSV row %1: ").arg(static_cast<qulonglong>(index) + 2);
}

}  // namespace vaspen::import_check
