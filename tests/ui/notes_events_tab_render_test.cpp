// Renders the Notes and Events tab in its main states to PNG files under the
// build folder (tests/renders/), so that anyone can look at what a user sees.
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "ui/notes_events_tab_fixture.h"

namespace vaspen::test {
namespace {

class NotesEventsTabRender : public NotesEventsTabTest {
protected:
    void SetUp() override {
        add("Bank", "Pay the rent", "2024-05-09", "Not Complete", "Online");
        add("Health", "Dentist check-up", "2024-05-10", "Not Complete", "Dentist");
        add("Work", "Quarterly report\nwith the figures of April", "2024-05-20", "Not Complete",
            "Office");
        add("Work", "Team lunch", "2024-05-02", "In Progress", "Office");
        add("Home", "Renew the insurance", "2024-04-30", "Complete");
        add("Home", "Paint the fence", "", "Cancelled");
        add("Straße", "Umzug planen", "2024-W22-1");
        tab.resize(1400, 1000);
        tab.show();
    }

    // Saves the tab as it is now; the file must be written and not blank.
    void render(const char* state) {
        QApplication::processEvents();
        const QString folder = QStringLiteral(VASPEN_TEST_BIN_DIR "/../renders");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QPixmap pixmap = tab.grab();
        EXPECT_FALSE(pixmap.isNull());
        EXPECT_TRUE(pixmap.save(folder + QStringLiteral("/notes_events_tab_%1.png").arg(state)));
    }
};

TEST_F(NotesEventsTabRender, MainStates) {
    tab.refresh_data();
    render("loaded");

    tab.table->selectRow(2);
    render("selected");

    tab.refresh_data(std::nullopt, true);
    render("hidden_until_filter");

    tab.deadline_filter->setCurrentText(QStringLiteral("Overdue"));
    render("filtered");

    tab.reset_view();
    render("reset");
    EXPECT_TRUE(prompts.messages().empty());
}

}  // namespace
}  // namespace vaspen::test
