// The Keys and Values tab's grid filters with the hide-until-filter rule and
// the cascading lists of the filters and of the entry form, driven by typing.
#include <QHeaderView>
#include <QTextEdit>
#include <algorithm>

#include "ui/data_tab_fixture.h"

namespace vaspen::test {
namespace {

class DataTabFiltersTest : public DataTabTest {
protected:
    void SetUp() override {
        add("Bank", "Online", "User", "alice", "Active", "Web", "Main login");
        add("Bank", "Online", "Password", "hunter2", "Review");
        add("Bank", "Branch", "Locker", "12", "Active");
        add("URBAN", "Transit", "Card", "9876", "New");
        add("Straße", "Ämter", "Steuer", "12 345", "Check");
        add("école", "Cours", "Login", "élève", "In Progress");
        show_tab();
    }

    bool hides_every_row() const {
        return shown("Key").isEmpty() && tab.visible_row_count_edit->text() == u"0";
    }
};

TEST_F(DataTabFiltersTest, TheRowsStayHiddenUntilTheFirstRealFilter) {
    tab.refresh_data(std::nullopt, true);
    EXPECT_TRUE(hides_every_row());
    EXPECT_FALSE(tab.export_visible_button->isEnabled());
    EXPECT_TRUE(tab.export_all_button->isEnabled());

    type(tab.text_search, "   ");
    EXPECT_TRUE(hides_every_row());
    click(tab.clear_filters_button);
    EXPECT_TRUE(hides_every_row());

    QApplication::processEvents();  // the grid is laid out with every row hidden
    type(tab.main_category_search, "b");
    EXPECT_EQ(shown("Key"), (QStringList{"Locker", "Password", "User", "Card"}));
    EXPECT_EQ(tab.visible_row_count_edit->text(), QStringLiteral("4"));
    EXPECT_TRUE(tab.export_visible_button->isEnabled());
    // The columns fit the rows shown again, as after a load that hid nothing,
    // and the flexible ones still fill the grid's width.
    QApplication::processEvents();
    DataTab reference(store.service, prompts);
    reference.resize(tab.size());
    reference.show();
    reference.refresh_data();
    QApplication::processEvents();
    const QHeaderView& header = *tab.data_table->horizontalHeader();
    const int created = ui::table_column(QStringLiteral("Created"));
    EXPECT_EQ(header.sectionSize(created),
              reference.data_table->horizontalHeader()->sectionSize(created));
    EXPECT_EQ(header.length(), tab.data_table->viewport()->width());

    QTest::keyClick(tab.main_category_search->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(shown("Key").size(), 6);
    type(tab.text_search, "zzz");
    EXPECT_TRUE(hides_every_row());
    EXPECT_FALSE(tab.export_visible_button->isEnabled());
    EXPECT_TRUE(tab.export_all_button->isEnabled());
    click(tab.clear_filters_button);
    EXPECT_EQ(shown("Key").size(), 6);
    EXPECT_FALSE(DataTabTestAccess::any_guard_set(tab));
}

// The first filter ends the rule even when it matches no row: emptied again,
// it shows every row.
TEST_F(DataTabFiltersTest, AFirstFilterThatMatchesNothingEndsTheRule) {
    for (QLineEdit* filter :
         {tab.main_category_search->lineEdit(), tab.subcategory1_search->lineEdit(),
          tab.status_search->lineEdit(), tab.text_search}) {
        tab.refresh_data(std::nullopt, true);
        ASSERT_TRUE(hides_every_row());
        filter->setFocus();
        QTest::keyClicks(filter, "zzz");
        EXPECT_TRUE(hides_every_row()) << filter->placeholderText().toStdString();
        for (int i = 0; i < 3; ++i) QTest::keyClick(filter, Qt::Key_Backspace);
        EXPECT_EQ(shown("Key").size(), 6) << filter->placeholderText().toStdString();
    }
}

TEST_F(DataTabFiltersTest, ARefreshAskingForTheRuleWhileAFilterHasTextShowsTheFilteredRows) {
    tab.refresh_data();
    type(tab.text_search, "login");
    tab.refresh_data(std::nullopt, true);
    EXPECT_EQ(shown("Key"), (QStringList{"User", "Login"}));
    EXPECT_FALSE(DataTabTestAccess::hide_grid_until_filter(tab));
}

// Sorting a grid whose rows a filter hides orders them as with every row
// shown, equal texts included: masked values, and texts equal but for case.
TEST_F(DataTabTest, AFilteredSortOrdersTheShownRowsAsAnUnfilteredSort) {
    const char* entities[] = {"Bank", "bank", "\u00C5land"};
    const char* mains[] = {"Online", "Branch", "Cash", "online"};
    const char* keys[] = {"User", "Password", "api key", "PIN"};
    const char* statuses[] = {"Active", "Review", "Complete"};
    for (int i = 0; i < 16; ++i)
        add(QString::fromUtf8(entities[i % 3]), mains[i % 4], keys[(i / 2) % 4],
            QString::number(i % 3), statuses[i % 3], i % 5 ? "z" : "",
            i % 2 ? "call back" : "done");
    show_tab();
    expect_filtered_sorts_keep_the_order_in_each_collation(
        [&](bool require_filter) { tab.refresh_data(std::nullopt, require_filter); },
        [&] { type(tab.text_search, "call"); }, [&] { tab.text_search->clear(); });
}

// The same with a few hundred rows, many sharing each sort text, where an
// unstable sort would move rows among their equals, in each collation.
TEST_F(DataTabTest, AFilteredSortOfManyTiedRowsOrdersThemAsAnUnfilteredSort) {
    const char* entities[] = {"Caf\u00E9", "Cafe\u0301", "Bank", "bank"};
    const char* mains[] = {"Online", "Caf\u00E9", "Cafe\u0301"};
    const char* keys[] = {"User", "Password", "PIN"};
    const char* statuses[] = {"Active", "Review", ""};
    const char* notes[] = {"call back", "done", "Caf\u00E9 call", "Cafe\u0301 call"};
    std::vector<VaspenRecord> rows;
    for (int i = 0; i < 300; ++i) {
        EntryFields fields =
            entry(QString::fromUtf8(entities[i % 4]), QString::fromUtf8(mains[(i / 4) % 3]),
                  keys[(i / 2) % 3], QString::number(i % 2));
        fields.subcategory2 = i % 5 ? QStringLiteral("z") : QString();
        fields.notes = QString::fromUtf8(notes[(i / 3) % 4]);
        fields.status = statuses[i % 3];
        rows.push_back(csv_row(
            i + 1, fields,
            i % 2 ? QStringLiteral("2024-05-01 10:00:00") : QStringLiteral("2024-05-02 09:00:00"),
            QStringLiteral("2024-05-03 08:00:00")));
    }
    store.service.import_entries(store.service.preview_import(rows), {.skip_duplicates = false});
    show_tab();
    expect_filtered_sorts_keep_the_order_in_each_collation(
        [&](bool require_filter) { tab.refresh_data(std::nullopt, require_filter); },
        [&] { type(tab.text_search, "call"); }, [&] { tab.text_search->clear(); });
}

TEST_F(DataTabFiltersTest, FiltersTestFoldedSubstringsOfTheirOwnColumns) {
    store.repository.insert(entry("Home", "Door", "Door code", "*open*"));
    tab.refresh_data();
    const struct {
        QLineEdit* field;
        const char* text;
        QStringList keys;
    } cases[] = {
        {tab.main_category_search->lineEdit(), "ban", {"Locker", "Password", "User", "Card"}},
        {tab.main_category_search->lineEdit(), " STRASSE ", {"Steuer"}},
        {tab.main_category_search->lineEdit(), "ÉCOLE", {"Login"}},
        {tab.subcategory1_search->lineEdit(), "ON", {"Password", "User"}},
        {tab.status_search->lineEdit(), "act", {"Locker", "User"}},
        // The search skips Entity, dates and Status, and sees the mask, not the value.
        {tab.text_search, "urban", {}},
        {tab.text_search, "active", {}},
        {tab.text_search, "2026", {}},
        {tab.text_search, "hunter", {}},
        {tab.text_search, "*", {"Password", "Door code"}},
        {tab.text_search, "ÉLÈVE", {"Login"}},
        {tab.text_search, "main LOGIN", {"User"}},
        // A match lies within one cell, never across two.
        {tab.text_search, "onlineweb", {}},
        {tab.text_search, "alicemain", {}},
    };
    for (const auto& c : cases) {
        type(c.field, QString::fromUtf8(c.text));
        EXPECT_EQ(shown("Key"), c.keys) << c.text;
        EXPECT_EQ(tab.visible_row_count_edit->text(), QString::number(c.keys.size())) << c.text;
        c.field->clear();
    }
    EXPECT_EQ(shown("Key").size(), 7);

    // A search holding a null character is tested cell by cell too.
    const QChar null(u'\0');
    EntryFields safe = entry("Home", "Safe", "Combination", "4-2");
    safe.notes = QString("a") + null + "b";
    store.repository.insert(safe);
    tab.refresh_data();
    tab.text_search->setText(QStringLiteral("web") + null);
    EXPECT_EQ(shown("Key"), QStringList());
    tab.text_search->setText(QString("A") + null + "B");
    EXPECT_EQ(shown("Key"), QStringList{"Combination"});
}

TEST_F(DataTabFiltersTest, FilterListsFollowWholeStoredValuesAbove) {
    tab.refresh_data();
    // Sorted without regard to ASCII case only: "é" comes after every ASCII letter.
    const QStringList entities{"Bank", "Straße", "URBAN", "école"};
    EXPECT_EQ(items(tab.main_category_search), entities);
    EXPECT_EQ(items(tab.subcategory1_search), QStringList());
    EXPECT_EQ(items(tab.status_search),
              (QStringList{"Active", "Check", "In Progress", "New", "Review"}));

    type(tab.main_category_search, "ban");  // part of an Entity: no list below
    EXPECT_EQ(items(tab.subcategory1_search), QStringList());
    type(tab.main_category_search, "bank");
    EXPECT_EQ(items(tab.subcategory1_search), (QStringList{"Branch", "Online"}));
    EXPECT_EQ(items(tab.status_search), (QStringList{"Active", "Review"}));

    type(tab.subcategory1_search, " online ");
    EXPECT_EQ(items(tab.status_search), (QStringList{"Active", "Review"}));
    type(tab.status_search, "review");
    EXPECT_EQ(shown("Key"), QStringList{"Password"});

    // A new Entity drops the lower texts that its lists do not hold.
    type(tab.main_category_search, "URBAN");
    EXPECT_EQ(tab.subcategory1_search->currentText(), QString());
    EXPECT_EQ(tab.status_search->currentText(), QString());
    EXPECT_EQ(shown("Key"), QStringList{"Card"});

    // A text the new list holds is kept, in the list's own letter case.
    type(tab.subcategory1_search, "TRANSIT ");
    QTest::keyClick(tab.main_category_search->lineEdit(), Qt::Key_Space);  // "URBAN "
    EXPECT_EQ(tab.subcategory1_search->currentText(), QStringLiteral("Transit"));

    // The list query ignores only ASCII case: no list for ÉCOLE.
    type(tab.main_category_search, "ÉCOLE");
    EXPECT_EQ(items(tab.subcategory1_search), QStringList());
    EXPECT_EQ(shown("Key"), QStringList{"Login"});

    click(tab.clear_filters_button);
    EXPECT_EQ(items(tab.main_category_search), entities);
    EXPECT_EQ(items(tab.subcategory1_search), QStringList());
    EXPECT_EQ(items(tab.status_search),
              (QStringList{"Active", "Check", "In Progress", "New", "Review"}));
    EXPECT_EQ(shown("Key").size(), 6);
    EXPECT_FALSE(DataTabTestAccess::any_guard_set(tab));
}

TEST_F(DataTabFiltersTest, EntryListsCascadeFromTheEntityDown) {
    add("bank", "online", "PIN", "1234");  // differs from Bank/Online in case only
    EntryFields deep = entry("Bank", "Online", "Deep", "d");
    deep.subcategory2 = QStringLiteral("Web");
    deep.subcategory3 = QStringLiteral("Level 3");
    store.service.create_entry(deep);
    tab.refresh_data();

    type(tab.key_combo, "typed key");
    type(tab.main_category_combo, " BANK");
    QStringList mains = items(tab.subcategory1_combo);
    std::sort(mains.begin(), mains.end());
    EXPECT_EQ(mains, (QStringList{"Branch", "Online", "online"}));
    EXPECT_EQ(items(tab.key_combo), QStringList());  // no Main Category yet

    type(tab.subcategory1_combo, "ONLINE ");
    EXPECT_EQ(items(tab.subcategory2_combo), QStringList{"Web"});
    EXPECT_EQ(items(tab.key_combo), (QStringList{"Deep", "Password", "PIN", "User"}));
    EXPECT_EQ(tab.key_combo->currentText(), QStringLiteral("typed key"));
    EXPECT_EQ(items(tab.subcategory3_combo), QStringList());  // Sub Category still blank
    type(tab.subcategory2_combo, "web");
    EXPECT_EQ(items(tab.subcategory3_combo), QStringList{"Level 3"});

    // Refilled from the Entity down, each level keeps a text its new list
    // holds, in the form of the list's first matching entry.
    QTest::keyClick(tab.main_category_combo->lineEdit(), Qt::Key_Space);  // " BANK "
    const QStringList list = items(tab.subcategory1_combo);
    const auto first_online = std::find_if(list.begin(), list.end(), [](const QString& v) {
        return v.compare(QStringLiteral("online"), Qt::CaseInsensitive) == 0;
    });
    ASSERT_NE(first_online, list.end());
    EXPECT_EQ(tab.subcategory1_combo->currentText(), *first_online);
    EXPECT_EQ(tab.subcategory2_combo->currentText(), QStringLiteral("Web"));

    // An Entity with nothing stored empties every list below and drops the texts.
    type(tab.main_category_combo, "Nowhere");
    for (const QComboBox* combo :
         {tab.subcategory1_combo, tab.subcategory2_combo, tab.subcategory3_combo, tab.key_combo})
        EXPECT_EQ(items(combo), QStringList());
    for (const QComboBox* combo :
         {tab.subcategory1_combo, tab.subcategory2_combo, tab.subcategory3_combo})
        EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(tab.key_combo->currentText(), QStringLiteral("typed key"));
    EXPECT_FALSE(DataTabTestAccess::any_guard_set(tab));
}

TEST_F(DataTabFiltersTest, EntryListsOfferOnlyWhatIsFiledUnderEveryLevelAbove) {
    for (const char* sub2 : {"Coupon", "Web"}) {
        EntryFields shop = entry("Shop", "Online", "Code", "c");
        shop.subcategory2 = QString::fromUtf8(sub2);
        shop.subcategory3 = QStringLiteral("Voucher");
        store.service.create_entry(shop);
    }
    EntryFields deep = entry("Bank", "Online", "Deep", "d");
    deep.subcategory2 = QStringLiteral("Web");
    deep.subcategory3 = QStringLiteral("Level 3");
    store.service.create_entry(deep);
    tab.refresh_data();

    type(tab.main_category_combo, "Bank");
    type(tab.subcategory1_combo, "Online");
    EXPECT_EQ(items(tab.subcategory2_combo), QStringList{"Web"});
    type(tab.subcategory2_combo, "Web");
    EXPECT_EQ(items(tab.subcategory3_combo), QStringList{"Level 3"});
}

TEST_F(DataTabFiltersTest, SelectingARowLoadsItsStoredRecordIntoTheForm) {
    store.repository.insert([] {
        EntryFields fields = entry("Bank", "Online", "Token", "t");
        fields.status = QStringLiteral("Paused");
        return fields;
    }());
    store.repository.insert([] {
        EntryFields fields = entry("Bank", "Online", "Spare", "s");
        fields.status = QStringLiteral("Paused");
        return fields;
    }());
    store.repository.insert([] {
        EntryFields fields = entry("Bank", "Online", "Odd", "o");
        fields.status = QStringLiteral("active");
        return fields;
    }());
    store.repository.insert(entry("Bank", "Online", "Blank", "b"));  // empty status
    tab.refresh_data();

    click_row(row_of_key("Password"));
    EXPECT_EQ(tab.value_edit->toPlainText(), QStringLiteral("hunter2"));
    EXPECT_EQ(tab.main_category_combo->currentText(), QStringLiteral("Bank"));
    EXPECT_EQ(tab.subcategory1_combo->currentText(), QStringLiteral("Online"));
    EXPECT_EQ(tab.key_combo->currentText(), QStringLiteral("Password"));
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Review"));

    // An unknown status is added once; one that differs only in case is its own item.
    click_row(row_of_key("Token"));
    click_row(row_of_key("Spare"));
    click_row(row_of_key("Odd"));
    EXPECT_EQ(items(tab.status_combo), ui::STATUS_OPTIONS + QStringList({"Paused", "active"}));
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("active"));
    click_row(row_of_key("Blank"));
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Active"));

    // Leaving the grid without a selection keeps the form.
    tab.data_table->clearSelection();
    EXPECT_EQ(DataTabTestAccess::selected_record_id(tab), std::nullopt);
    EXPECT_EQ(tab.key_combo->currentText(), QStringLiteral("Blank"));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DataTabFiltersTest, TheLockedStorePathsShowNoBox) {
    tab.refresh_data();
    type(tab.main_category_search, "bank");
    click_row(row_of_key("User"));
    store.lock();

    tab.reset_view();  // as the window does on lock
    tab.refresh_data(std::nullopt, true);
    tab.reset_view();

    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(tab.data_table->rowCount(), 0);
    EXPECT_EQ(tab.main_category_search->count(), 0);
}

}  // namespace
}  // namespace vaspen::test
