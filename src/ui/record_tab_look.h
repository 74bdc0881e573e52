#pragma once

// The look both record tabs share: the action buttons, the panel frames and
// section headings, and the tab's split between grid and entry panel.

#include <QString>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace vaspen::ui {

// The four colours of one action button, always named:
// {.background = "#198754", .hover = ..., .pressed = ..., .foreground = ...}.
struct ActionButtonColors {
    QString background;
    QString hover;
    QString pressed;
    QString foreground;
};

// The style sheet of an action button (normal, hover, pressed, and a
// disabled look taken from the palette).
QString action_button_style_sheet(const ActionButtonColors& colors);

// Minimum width 90, or its caption's width where that is more, and the
// action-button style sheet, replacing any earlier sheet; disabled, the text
// takes the palette's disabled text colour.
void style_action_button(QPushButton& button, const ActionButtonColors& colors);

// The entry panel's NEW, COPY, UPDATE and DELETE buttons.
inline const ActionButtonColors NEW_BUTTON_COLORS{.background = QStringLiteral("#198754"),
                                                  .hover = QStringLiteral("#157347"),
                                                  .pressed = QStringLiteral("#146C43"),
                                                  .foreground = QStringLiteral("#FFFFFF")};
inline const ActionButtonColors COPY_BUTTON_COLORS{.background = QStringLiteral("#6F42C1"),
                                                   .hover = QStringLiteral("#59359A"),
                                                   .pressed = QStringLiteral("#432874"),
                                                   .foreground = QStringLiteral("#FFFFFF")};
inline const ActionButtonColors UPDATE_BUTTON_COLORS{.background = QStringLiteral("#FFC107"),
                                                     .hover = QStringLiteral("#FFCA2C"),
                                                     .pressed = QStringLiteral("#FFCD39"),
                                                     .foreground = QStringLiteral("#212529")};
inline const ActionButtonColors DELETE_BUTTON_COLORS{.background = QStringLiteral("#DC3545"),
                                                     .hover = QStringLiteral("#BB2D3B"),
                                                     .pressed = QStringLiteral("#B02A37"),
                                                     .foreground = QStringLiteral("#FFFFFF")};

// `upper` above `lower` in a vertical splitter filling `tab`, sharing the
// height equally; neither part can be collapsed.
void lay_out_record_tab(QWidget& tab, QWidget* upper, QWidget* lower);

// Gives `frame` one style rule whose selector is its own object name, so
// that its border and background do not spread to the widgets inside.
void set_frame_rule(QFrame& frame, const QString& declarations);

// The look of the filter panels and the notes' fields panel.
inline const QString PANEL_FRAME_DECLARATIONS = QStringLiteral(
    "background-color: palette(button); border: 1px solid palette(mid); border-radius: 6px;");

// The entry panel's frame: fixed light colours under a light theme, else the
// palette's. Asked while the panel has no parent yet.
void style_entry_panel(QFrame& panel);

// Frames a tab's filter panel and gives it its grid, whose field columns (1,
// 3 and 5) share the width.
QGridLayout* lay_out_filter_panel(QFrame& panel);

// A section heading of the entry panel: centred, bold, 13 points.
QLabel* create_section_heading(const QString& text);

}  // namespace vaspen::ui
