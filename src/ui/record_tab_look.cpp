/*
 * Builds the look shared by the record tabs from style sheets, palettes and layouts. Action
 * buttons get a four-colour sheet whose disabled state is taken from the palette. Frames get one
 * rule scoped to their object name, read at the call, so the name must be set before
 * set_frame_rule, style_entry_panel or lay_out_filter_panel runs. The tab's splitter, the filter
 * grid and the headings are created here and owned by the widgets that receive them.
 */
#include "ui/record_tab_look.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "ui/least_size.h"
#include "ui/theme.h"

namespace vaspen::ui {

QString action_button_style_sheet(const ActionButtonColors& colors) {
    // The arguments fill %1 to %4 in order: background (also the border, so it blends in),
    // foreground, hover and pressed.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %1; "
               "border-radius: 5px; font-weight: bold; padding: 7px 14px; }\n"
               "QPushButton:hover { background-color: %3; border-color: %3; }\n"
               "QPushButton:pressed { background-color: %4; border-color: %4; }\n"
               "QPushButton:disabled { background-color: palette(mid); "
               "color: palette(disabled, text); border-color: palette(mid); }")
        .arg(colors.background, colors.foreground, colors.hover, colors.pressed);
}

void style_action_button(QPushButton& button, const ActionButtonColors& colors) {
    // Style sheets take no colour group in palette(): for "palette(disabled,
    // text)" Qt draws the palette's disabled button text instead, so that
    // colour is made the palette's disabled text colour.
    QPalette palette = button.palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     palette.color(QPalette::Disabled, QPalette::Text));
    button.setPalette(palette);
    button.setStyleSheet(action_button_style_sheet(colors));
    // At least 90 wide; a wider caption, in the sheet's bold and padding, keeps its width.
    keep_least_width(button, 90);
}

void lay_out_record_tab(QWidget& tab, QWidget* upper, QWidget* lower) {
    // Constructed with &tab, the layout installs itself as the tab's layout only when the tab has
    // none yet.
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(16, 16, 16, 16);
    // The splitter gets no parent here; adding it to the layout places it in the tab.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // The splitter scales these sizes to its real height, so the equal values give equal halves,
    // and the equal stretch factors keep them equal on resize.
    splitter->setSizes({470, 470});
    layout->addWidget(splitter);
}

void set_frame_rule(QFrame& frame, const QString& declarations) {
    // A frame named "filters" gets "QFrame#filters { … }". The id selector matches no child
    // widget, even one that is itself a QFrame.
    frame.setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(frame.objectName(), declarations));
}

void style_entry_panel(QFrame& panel) {
    set_frame_rule(panel, is_light_theme(panel)
                              ? QStringLiteral("border: 1px solid #6F8798; border-radius: 8px; "
                                               "background-color: #D9E6EF;")
                              : QStringLiteral("border: 1px solid palette(mid); border-radius: "
                                               "8px; background-color: palette(base);"));
}

QGridLayout* lay_out_filter_panel(QFrame& panel) {
    set_frame_rule(panel, PANEL_FRAME_DECLARATIONS);
    auto* grid = new QGridLayout(&panel);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Columns 0, 2 and 4 keep stretch 0 and take only their preferred width; 1, 3 and 5 share what
    // remains equally.
    for (int column : {1, 3, 5}) grid->setColumnStretch(column, 1);
    return grid;
}

QLabel* create_section_heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    // Starting from the label's own font keeps its family; only the size and weight change.
    QFont font = label->font();
    font.setPointSize(13);
    font.setBold(true);
    label->setFont(font);
    // The label is returned without a parent; the layout it is added to gives it one.
    return label;
}

}  // namespace vaspen::ui
