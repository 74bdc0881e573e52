// Renders the Keys and Values tab in its main states to PNG files under the
// build folder (tests/renders/), so that anyone can look at what a user sees.
#include <QTest>

#include "ui/data_tab_fixture.h"

namespace vaspen::test {
namespace {

class DataTabRender : public DataTabTest {
protected:
    void SetUp() override {
        add("Bank", "Online", "User name", "alice", "Active", "Web", "Main account");
        add("Bank", "Online", "Password", "hunter2", "Review", "Web");
        add("Bank", "Branch", "Locker", "12", "InActive");
        add("Email", "Work", "Address", "alice@example.org", "New");
        add("Email", "Work", "Recovery code", "1234-5678", "In Progress");
        add("Home", "Alarm", "PIN", "2468", "Complete", "", "Change yearly");
        add("Straße", "Ämter", "Steuer-ID", "12 345 678 901", "Check");
        show_tab();
    }

    void render(const char* state) { render_to(QStringLiteral("data_tab_%1").arg(state)); }
};

TEST_F(DataTabRender, MainStates) {
    // As right after an unlock: every row hidden until the first filter.
    tab.refresh_data(std::nullopt, true);
    render("hidden_until_filter");
    QTest::keyClicks(tab.main_category_search->lineEdit(), QStringLiteral("e"));
    render("first_filter_after_unlock");
    tab.main_category_search->lineEdit()->clear();

    tab.refresh_data();
    render("loaded");

    QTest::keyClicks(tab.main_category_search->lineEdit(), QStringLiteral("bank"));
    QTest::keyClicks(tab.text_search, QStringLiteral("o"));
    render("filtered");
    tab.main_category_search->lineEdit()->clear();
    tab.text_search->clear();

    tab.data_table->selectRow(1);
    render("selected");

    tab.reset_view();
    render("reset");
    EXPECT_TRUE(prompts.messages().empty());
}

}  // namespace
}  // namespace vaspen::test
