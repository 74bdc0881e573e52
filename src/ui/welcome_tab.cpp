/*
 * Builds the welcome tab: a brand banner, then a panel with the padlock, the security button and
 * an information card of label and value rows. The constructor builds every widget once and
 * records each row's label in order, with its labels in maps keyed by that label. refresh then
 * sets the padlock and the button's caption, tooltip and colours from the security service. It
 * refills each value from get_application_info, hiding the rows picked by
 * is_database_information_field while not unlocked. Values get zero-width spaces in stretches too
 * wide to wrap, and ValueLabel strips them from its own copies. refresh_welcome_tab_safely turns a
 * std::exception from refresh into a critical prompt.
 */
#include "ui/welcome_tab.h"

#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <exception>

#include "app_info.h"
#include "app_paths.h"
#include "common/errors.h"
#include "security_service.h"
#include "ui/least_size.h"
#include "ui/padlock_indicator.h"
#include "ui/prompts.h"
#include "ui/theme.h"

namespace vaspen::ui {
namespace {

// Passed to keep_least_width and keep_least_height for the security button: width 260, height 54.
constexpr QSize SECURITY_BUTTON_LEAST_SIZE(260, 54);

// Starts from a default QFont, so only size and weight differ from the application font; used at
// 48 for the name and 18 for the sign.
QFont default_font(int point_size) {
    QFont font;
    font.setPointSize(point_size);
    font.setBold(true);
    return font;
}

// One style rule: the selector and its properties in order.
QString style_rule(const QString& selector,
                   std::initializer_list<std::pair<const char*, QString>> properties) {
    // For example, selector "QFrame#a" with {{"border", "1px"}} gives "QFrame#a {", then " border:
    // 1px;", then " }", that is "QFrame#a { border: 1px; }".
    QString rule = selector + QStringLiteral(" {");
    for (const auto& [name, value] : properties)
        rule += QStringLiteral(" ") + QString::fromLatin1(name) + QStringLiteral(": ") + value +
                QStringLiteral(";");
    return rule + QStringLiteral(" }");
}

struct FrameColors {
    QString border;
    QString background;
};

// Styles the frame, selected by its object name, in the colours of the theme.
void set_frame_style(QFrame& frame, const QString& radius, const FrameColors& light,
                     const FrameColors& dark) {
    // The colours are chosen once, when the frame is styled; a later palette change does not
    // restyle it. Selecting by object name keeps the rule off nested QFrames, such as the card
    // inside the panel and the divider inside the card.
    const FrameColors& colors = is_light_theme(frame) ? light : dark;
    frame.setStyleSheet(style_rule(QStringLiteral("QFrame#") + frame.objectName(),
                                   {{"border", colors.border},
                                    {"border-radius", radius},
                                    {"background-color", colors.background}}));
}

constexpr QChar ZERO_WIDTH_SPACE(0x200B);
// The value column is never narrower than this, whatever the labels' font.
constexpr int NARROWEST_VALUE_COLUMN = INFORMATION_CARD_MINIMUM_WIDTH / 2;

// QLabel wraps only where a line may break, so a stretch without such a
// place (a long name with no blank) would run past the card. Such a stretch
// gets a zero-width break opportunity between its characters; for display
// only, the value itself is never changed.
QString with_break_opportunities(const QString& text, const QFontMetrics& metrics) {
    // Walks the text by line-break boundaries. Each stretch up to the next boundary is kept whole
    // when at most 420 wide; otherwise it is cut into graphemes. Empty text gives an empty result.
    QString shown;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = lines.toNextBoundary();
        // toNextBoundary gives -1 once no boundary is left; taking the text's end then keeps the
        // loop from stalling or going back.
        if (end <= start) end = text.size();
        const QString stretch = text.mid(start, end - start);
        if (metrics.horizontalAdvance(stretch) <= NARROWEST_VALUE_COLUMN) {
            shown += stretch;
        } else {
            // Splitting by graphemes, not by QChar, keeps surrogate pairs and combining marks
            // together. For example, a too-wide "abc" becomes "a", mark, "b", mark, "c".
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stretch);
            qsizetype from = 0;
            for (qsizetype to = characters.toNextBoundary(); to > from;
                 to = characters.toNextBoundary()) {
                // There is no mark before the first grapheme, so a stretch never starts with one.
                if (from > 0) shown += ZERO_WIDTH_SPACE;
                shown += stretch.mid(from, to - from);
                from = to;
            }
        }
        start = end;
    }
    return shown;
}

// A value label whose copies leave out the break opportunities shown in it.
// Only a clipboard change made while the label handles one of its own
// events (the copy key, its context menu, a selection by mouse) is its copy:
// changes made by other programs are never read.
class ValueLabel : public QLabel {
public:
    ValueLabel() {
        // With the label as the context object, the connection ends when the label is destroyed.
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
                [this](QClipboard::Mode mode) {
                    try {
                        _strip_break_marks(mode);
                    } catch (const std::exception&) {
                        // Out of memory: the copy keeps its marks, the window goes on.
                    }
                });
    }

protected:
    bool event(QEvent* event) override {
        // The flag is true only while QLabel::event runs, and the rollback restores the old value
        // on return or on an exception. A changed signal that arrives during the label's own copy
        // therefore sees true.
        const QScopedValueRollback handling(_handling_event, true);
        return QLabel::event(event);
    }

private:
    void _strip_break_marks(QClipboard::Mode mode) {
        // Requires a selection too, so a clipboard change during some other event of the label,
        // with nothing selected, is left alone.
        if (!_handling_event || !hasSelectedText()) return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString copied = clipboard->text(mode);
        // setText here emits changed again while the flag is still set; the rewritten text holds
        // no marks, so this test ends that second pass.
        if (copied.contains(ZERO_WIDTH_SPACE))
            clipboard->setText(QString(copied).remove(ZERO_WIDTH_SPACE), mode);
    }

    bool _handling_event = false;
};

}  // namespace

// Built without a parent; the tab gets one when it is placed, after both panels have asked the
// theme.
WelcomeTab::WelcomeTab(Database& database, SecurityService& security)
    : QWidget(nullptr), _database(database), _security(security) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(24);
    layout->addWidget(_create_brand_panel());
    layout->addWidget(_create_information_panel());
    layout->addStretch();
    refresh();
}

QFrame* WelcomeTab::_create_brand_panel() {
    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("brandPanel"));
    // The palette() values in this sheet follow the widget's palette, unlike the fixed light
    // colours of the information panel.
    panel->setStyleSheet(
        style_rule(QStringLiteral("QFrame#brandPanel"),
                   {{"background-color", QStringLiteral("palette(alternate-base)")},
                    {"border", QStringLiteral("2px solid palette(highlight)")},
                    {"border-radius", QStringLiteral("14px")}}));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 24);

    auto* title_row = new QHBoxLayout();
    title_row->setSpacing(3);
    // Stretches on both sides centre the name and its sign; a spacing of 3 keeps the sign close to
    // the name.
    title_row->addStretch();
    auto* title = new QLabel(QString::fromLatin1(APP_NAME));
    title->setFont(default_font(48));
    title_row->addWidget(title);
    // The sign stands raised beside the upper part of the far larger name.
    auto* trademark = new QLabel(QStringLiteral("\u2122"));
    trademark->setFont(default_font(18));
    trademark->setContentsMargins(0, 15, 0, 0);
    title_row->addWidget(trademark, 0, Qt::AlignTop);
    title_row->addStretch();
    layout->addLayout(title_row);
    keep_least_height(*panel, 190);
    return panel;
}

QFrame* WelcomeTab::_create_information_panel() {
    // The theme is asked while the frames have no parent, so that the
    // application palette decides, once.
    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("informationPanel"));
    set_frame_style(*panel, QStringLiteral("10px"),
                    {QStringLiteral("1px solid #6F8798"), QStringLiteral("#D9E6EF")},
                    {QStringLiteral("1px solid palette(mid)"), QStringLiteral("palette(base)")});
    auto* panel_layout = new QHBoxLayout(panel);
    panel_layout->setContentsMargins(18, 18, 18, 18);
    panel_layout->setSpacing(0);

    auto* padlock_area = new QWidget();
    padlock_area->setObjectName(QStringLiteral("padlockArea"));
    auto* padlock_layout = new QVBoxLayout(padlock_area);
    padlock_layout->setContentsMargins(0, 0, 0, 0);
    padlock_layout->setSpacing(18);
    // Stretches above and below centre the padlock and the button vertically in their area.
    padlock_layout->addStretch();
    _padlock_indicator = new PadlockIndicator();
    padlock_layout->addWidget(_padlock_indicator, 0, Qt::AlignHCenter);
    _security_button = new QPushButton();
    // Never narrower than its caption, which the state changes.
    keep_least_width(*_security_button, SECURITY_BUTTON_LEAST_SIZE.width());
    keep_least_height(*_security_button, SECURITY_BUTTON_LEAST_SIZE.height());
    QFont button_font = _security_button->font();
    button_font.setPointSize(14);
    button_font.setBold(true);
    _security_button->setFont(button_font);
    padlock_layout->addWidget(_security_button, 0, Qt::AlignHCenter);
    padlock_layout->addStretch();
    // With stretch 1, the padlock area takes whatever width the card, held between 840 and 1000
    // and set to the right, leaves.
    panel_layout->addWidget(padlock_area, 1);

    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("informationCard"));
    card->setMinimumWidth(INFORMATION_CARD_MINIMUM_WIDTH);
    card->setMaximumWidth(INFORMATION_CARD_MAXIMUM_WIDTH);
    set_frame_style(
        *card, QStringLiteral("8px"),
        {QStringLiteral("1px solid #5F7789"), QStringLiteral("#BDD2E1")},
        {QStringLiteral("1px solid palette(midlight)"), QStringLiteral("palette(button)")});
    panel_layout->addWidget(card, 0, Qt::AlignRight);

    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(24, 14, 24, 14);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    // Only the value column stretches, so the name column keeps its natural width.
    grid->setColumnStretch(1, 1);

    auto* heading = new QLabel(QStringLiteral("Application Information"));
    QFont heading_font = heading->font();
    heading_font.setPointSize(16);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(heading, 0, 0, 1, 2);

    int grid_row = 1;
    // Only the labels are used here, to build the rows; the values are set by refresh.
    for (const auto& [label, value] : get_application_info(_database, _security)) {
        // The divider takes a grid row of its own, so grid_row advances twice for this field.
        if (label == DATABASE_SECTION_FIRST_FIELD) {
            auto* divider = new QFrame();
            divider->setObjectName(QStringLiteral("informationSectionDivider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            grid->addWidget(divider, grid_row, 0, 1, 2);
            ++grid_row;
        }
        auto* name_label = new QLabel(label);
        QFont name_font = name_label->font();
        name_font.setBold(true);
        name_label->setFont(name_font);
        name_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(name_label, grid_row, 0);

        auto* value_label = new ValueLabel();
        // Values come from the database: a name like "<b>x</b>" is text.
        value_label->setTextFormat(Qt::PlainText);
        value_label->setWordWrap(true);
        value_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Mouse selection is what lets a value be copied, and so what ValueLabel's stripping acts
        // on.
        value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value_label, grid_row, 1);

        // _row_labels keeps the order of the rows; the maps give a row's widgets by label.
        _row_labels.push_back(label);
        _value_labels.emplace(label, value_label);
        _information_rows.emplace(label, InformationRow{name_label, value_label});
        ++grid_row;
    }
    return panel;
}

void WelcomeTab::refresh() {
    // The state first: when the information queries fail, the padlock and
    // the button must already tell what a click on the button will do.
    _padlock_indicator->set_unlocked(_security.is_unlocked());
    // Three states: not configured, unlocked, or configured and locked. The caption tells what a
    // click will do.
    if (!_security.is_configured()) {
        _security_button->setText(QStringLiteral("SET NEW PASSWORD"));
        _security_button->setToolTip(QStringLiteral("Set the database encryption password"));
        _set_security_button_colors(QStringLiteral("#0D6EFD"), QStringLiteral("#0B5ED7"),
                                    QStringLiteral("#0A58CA"));
    } else if (_security.is_unlocked()) {
        _security_button->setText(QStringLiteral("LOCK"));
        _security_button->setToolTip(QStringLiteral("Lock the encrypted database"));
        _set_security_button_colors(QStringLiteral("#DC3545"), QStringLiteral("#BB2D3B"),
                                    QStringLiteral("#B02A37"));
    } else {
        _security_button->setText(QStringLiteral("UNLOCK"));
        _security_button->setToolTip(QStringLiteral("Unlock the encrypted database"));
        _set_security_button_colors(QStringLiteral("#198754"), QStringLiteral("#157347"),
                                    QStringLiteral("#146C43"));
    }
    _security_button->setVisible(true);
    // Measured again for the caption just set.
    keep_least_width(*_security_button, SECURITY_BUTTON_LEAST_SIZE.width());

    const ApplicationInfo info = get_application_info(_database, _security);
    // values[label] inserts an empty string for a label the query no longer returns, so such a row
    // is shown empty.
    std::map<QString, QString> values(info.begin(), info.end());
    for (const QString& label : _row_labels) {
        // Nothing read from the database stays in a widget while not unlocked.
        const bool row_visible = _security.is_unlocked() || !is_database_information_field(label);
        const auto& [name_label, value_label] = _information_rows.at(label);
        name_label->setVisible(row_visible);
        value_label->setVisible(row_visible);
        value_label->setText(
            row_visible ? with_break_opportunities(values[label], value_label->fontMetrics())
                        : QString());
    }
}

void WelcomeTab::_set_security_button_colors(const QString& background, const QString& hover,
                                             const QString& pressed) {
    // Three rules are joined by newlines: normal, :hover and :pressed. The border has the
    // background's colour, and the later rules set border-color together with the background so
    // the two stay alike.
    _security_button->setStyleSheet(
        style_rule(QStringLiteral("QPushButton"),
                   {{"background-color", background},
                    {"color", QStringLiteral("#FFFFFF")},
                    {"border", QStringLiteral("1px solid ") + background},
                    {"border-radius", QStringLiteral("7px")},
                    {"font-weight", QStringLiteral("bold")},
                    {"padding", QStringLiteral("10px 24px")}}) +
        QLatin1Char('\n') +
        style_rule(QStringLiteral("QPushButton:hover"),
                   {{"background-color", hover}, {"border-color", hover}}) +
        QLatin1Char('\n') +
        style_rule(QStringLiteral("QPushButton:pressed"),
                   {{"background-color", pressed},
                    {"border-color", pressed},
                    {"padding-top", QStringLiteral("9px")},
                    {"padding-bottom", QStringLiteral("7px")}}));
}

bool refresh_welcome_tab_safely(WelcomeTab& tab, Prompts& prompts, QWidget* parent) {
    try {
        tab.refresh();
        return true;
    } catch (const std::exception& error) {
        // Errors of the program's own Error type give their message(); any other std::exception
        // gives what(), read as UTF-8.
        const auto* own = dynamic_cast<const Error*>(&error);
        prompts.critical(parent, QStringLiteral("Application Information Error"),
                         QStringLiteral("The application information could not be refreshed:\n\n") +
                             (own ? own->message() : QString::fromUtf8(error.what())));
        return false;
    }
}

}  // namespace vaspen::ui
