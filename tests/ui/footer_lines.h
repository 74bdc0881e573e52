#pragma once

// Reading the footer's eliding lines: what they show of their text, and what
// they paint.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QString>

#include "ui/status_footer.h"

namespace vaspen::test {

inline const QString STATE_WORDS = QStringLiteral(" | Unlocked | OK");

// What an eliding footer line shows of its text.
inline QString shown_text(QLabel* label) {
    const auto* eliding = dynamic_cast<const ui::ElidingLabel*>(label);
    EXPECT_NE(eliding, nullptr);
    return eliding != nullptr ? eliding->shown_text() : QString();
}

// The database line as shown keeps "Database: " and the state words of an
// unlocked store whole, with an ellipsis between them.
inline void expect_cut_between_whole_ends(const QString& line) {
    const QString lead = QStringLiteral("Database: ");
    EXPECT_TRUE(line.startsWith(lead) && line.endsWith(STATE_WORDS) &&
                line.mid(lead.size(), line.size() - lead.size() - STATE_WORDS.size())
                    .contains(QChar(0x2026)))
        << line.toStdString();
}

// A fixed-pitch font whose characters all take the same whole number of
// pixels, so that the same words paint the same pixels wherever they stand.
inline QFont whole_pixel_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

}  // namespace vaspen::test
