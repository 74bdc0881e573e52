#pragma once

// The program's version text and the two labels made from it.

#include <QString>

namespace vaspen {

// The version text; its first six digits read as three two-digit numbers and
// the build number give the Windows version 26.8.24.3 (resources/vaspen.rc).
inline constexpr char WINDOWS_APP_VERSION[] = "260824.0003";

// The one-line notice of the maker's rights; resources/vaspen.rc carries the
// same text as its LegalCopyright.
inline constexpr char16_t RIGHTS_NOTICE[] =
    u"\u00A9 2026 Orvande Divaruzavaza. All rights reserved.";

// "260824.0003".
QString application_version();

// "v" followed by application_version(): "v260824.0003".
QString version_label();

// The rights notice, " - " and version_label().
QString footer_label();

}  // namespace vaspen
