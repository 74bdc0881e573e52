// Renders the Notes and Events tab in its main states to PNG files under the
// build folder (tests/renders/), so that anyone can look at what a user sees.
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
        show_tab();
    }

    void render(const char* state) { render_to(QStringLiteral("notes_events_tab_%1").arg(state)); }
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
