#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace vaspen {
class Database;
class SecurityService;
}  // namespace vaspen

namespace vaspen::ui {

class PadlockIndicator;
class Prompts;

// The width limits of the information card.
inline constexpr int INFORMATION_CARD_MINIMUM_WIDTH = 840;
inline constexpr int INFORMATION_CARD_MAXIMUM_WIDTH = 1000;

// The first tab: the brand banner, the padlock with the security button, and
// the application information. Its look follows the security state, read
// afresh at every refresh.
class WelcomeTab : public QWidget {
    Q_OBJECT

public:
    // A row's name label and value label.
    using InformationRow = std::pair<QLabel*, QLabel*>;

    // Builds the whole tab and ends with `refresh`; errors of that first
    // refresh pass to the caller.
    WelcomeTab(Database& database, SecurityService& security);

    // Sets the padlock and labels the button by the state, then re-reads
    // every value and shows the database rows only while the store is
    // unlocked (emptied otherwise). A value with a stretch too wide for the
    // card and no place to break it is shown with zero-width break
    // opportunities (U+200B) in that stretch. Database errors of the
    // information queries pass to the caller: call it through
    // refresh_welcome_tab_safely from a slot.
    void refresh();

    // Connected by the main window; the tab connects nothing to it.
    QPushButton* security_button() const { return _security_button; }
    PadlockIndicator* padlock_indicator() const { return _padlock_indicator; }
    // The rows in their order, by label; built once.
    const std::vector<QString>& row_labels() const { return _row_labels; }
    QLabel* value_label(const QString& label) const { return _value_labels.at(label); }
    const InformationRow& information_row(const QString& label) const {
        return _information_rows.at(label);
    }

private:
    static QFrame* _create_brand_panel();
    QFrame* _create_information_panel();
    void _set_security_button_colors(const QString& background, const QString& hover,
                                     const QString& pressed);

    Database& _database;
    SecurityService& _security;
    std::vector<QString> _row_labels;
    std::map<QString, QLabel*> _value_labels;
    std::map<QString, InformationRow> _information_rows;
    PadlockIndicator* _padlock_indicator = nullptr;
    QPushButton* _security_button = nullptr;
};

// Runs `tab.refresh()` for a flow of the main window. Any error shows the
// critical box "Application Information Error" (parent `parent`) with "The
// application information could not be refreshed:", an empty line and the
// error's text, and returns false so that the flow goes on; no error leaves.
bool refresh_welcome_tab_safely(WelcomeTab& tab, Prompts& prompts, QWidget* parent);

}  // namespace vaspen::ui
