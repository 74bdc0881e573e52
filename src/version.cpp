/*
 * Builds the program's version text from its Latin-1 constant, the "v"-prefixed label, and the
 * footer that joins the rights notice to that label.
 */
#include "version.h"

namespace vaspen {

QString application_version() { return QString::fromLatin1(WINDOWS_APP_VERSION); }

QString version_label() { return QStringLiteral("v") + application_version(); }

QString footer_label() {
    return QString::fromUtf16(RIGHTS_NOTICE) + QStringLiteral(" - ") + version_label();
}

}  // namespace vaspen
