#pragma once

#include <QDateTime>
#include <functional>

namespace vaspen {

// Source of the local "now": time stamps in file names, backup times,
// deadline colours and the reminder rule. Tests replace it.
using Clock = std::function<QDateTime()>;

// The real local clock.
inline QDateTime system_now() { return QDateTime::currentDateTime(); }

// Local time as "%Y-%m-%d %H:%M:%S", seconds truncated.
inline QString format_local_timestamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Local time as "%Y-%m-%d_%H%M%S", for generated file names.
inline QString format_file_timestamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

}  // namespace vaspen
