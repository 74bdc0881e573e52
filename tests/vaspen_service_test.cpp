// Keys-and-values service: validation and trimming, the lock gate and its
// order, duplicate detection under full case folding, the display order and
// the key list.
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/service_checks.h"
#include "support/vaspen_store.h"

namespace vaspen {
namespace {

using test::entry;

// A no-break space: the service counts a field of only this as blank, so a Value of NBSP is
// refused and a key of two of them is left out of the key list.
const QString NBSP = QStringLiteral("\u00A0");

// Google Test builds a new fixture for each test, so every test starts from its own empty store.
class VaspenServiceTest : public ::testing::Test {
protected:
    test::VaspenStore store;
};

// The first three arguments of entry are Entity, Main Category and Key, and with no fourth a
// non-blank value is filled in. Each message names the blank fields in the order Entity, Main
// Category, Key, Value; tabs, newlines, NBSP, U+001F and the ideographic space U+3000 all count as
// blank.
TEST_F(VaspenServiceTest, MissingRequiredFieldsAreNamedInOrderBeforeTheLockCheck) {
    const struct {
        EntryFields fields;
        const char* message;
    } cases[] = {
        {entry("  ", "Online", "", "v"), "Enter a value for: Entity, Key."},
        {entry("", "\t", " ", "\n"), "Enter a value for: Entity, Main Category, Key, Value."},
        {entry("Bank", "Online", "User", NBSP), "Enter a value for: Value."},
        {entry("Bank", QStringLiteral("\u001F\u3000"), "User"),
         "Enter a value for: Main Category."},
    };
    // Locked first: the writes must still fail with the validation message, not the lock error, so
    // validation runs before the gate.
    store.lock();
    for (const auto& c : cases)
        test::expect_writes_refused<EntryValidationError>(store.service, c.fields, c.message);
}

TEST_F(VaspenServiceTest, EntriesAreStoredTrimmed) {
    // Blanks of every kind are cut from both ends, U+001F and the em space U+2003 included, while
    // inner spaces stay: " User name " is stored as "User name".
    EntryFields fields = entry(QStringLiteral("  Bank  "), QStringLiteral("\u001FOnline\u00A0"),
                               QStringLiteral(" User name "), QStringLiteral("\u2003secret"));
    fields.subcategory3 = QStringLiteral(" Level 3 ");  // with Sub Category empty
    // Notes lose only their outer line breaks and spaces; the break between the two lines is kept.
    fields.notes = QStringLiteral("\r\n first line\nsecond line \n\n");
    // Status is stored as given once trimmed, not checked against a fixed list.
    fields.status = QStringLiteral(" anything at all ");
    // The returned id is the record_id the listing reports back.
    const std::int64_t id = store.service.create_entry(fields);

    const VaspenRecord stored = store.service.list_entries().at(0);
    EXPECT_EQ(stored.record_id, id);
    EXPECT_EQ(entry_fields(stored), (EntryFields{.main_category = "Bank",
                                                 .subcategory1 = "Online",
                                                 .subcategory2 = "",
                                                 .subcategory3 = "Level 3",
                                                 .key = "User name",
                                                 .value = "secret",
                                                 .notes = "first line\nsecond line",
                                                 .status = "anything at all"}));

    fields.key = QStringLiteral("\tOther ");
    // Update trims the same way, and returns true because the id exists.
    ASSERT_TRUE(store.service.update_entry(id, fields));
    EXPECT_EQ(store.service.list_entries().at(0).key, QStringLiteral("Other"));
}

// One call for each record operation, the reads and both import steps included, so an operation
// that skips the lock check fails under its own name.
TEST_F(VaspenServiceTest, EveryRecordOperationNeedsTheUnlockedStore) {
    auto& service = store.service;
    const test::NamedOperations operations = {
        {"list_entries", [&] { service.list_entries(); }},
        {"create_entry", [&] { service.create_entry(entry("A", "B", "k")); }},
        {"update_entry", [&] { service.update_entry(1, entry("A", "B", "k")); }},
        {"delete_entry", [&] { service.delete_entry(1); }},
        {"duplicate_entry_exists", [&] { service.duplicate_entry_exists("A", "B", "", "", "k"); }},
        {"key_values", [&] { service.key_values("A", "B"); }},
        {"preview_import", [&] { service.preview_import({}); }},
        {"import_entries",
         [&] {
             service.import_entries(ImportPreview{{}, {}, 0, true}, {.skip_duplicates = false});
         }},
    };
    test::expect_refused_until_unlocked(store, operations);
}

// Only one record exists, so id + 1 names none: both calls report false and the count stays 1,
// while the real id deletes.
TEST_F(VaspenServiceTest, UpdateAndDeleteOfAMissingIdReturnFalse) {
    const std::int64_t id = store.service.create_entry(entry("A", "B", "k"));
    EXPECT_FALSE(store.service.update_entry(id + 1, entry("A", "B", "k2")));
    EXPECT_FALSE(store.service.delete_entry(id + 1));
    EXPECT_EQ(store.count(), 1);
    EXPECT_TRUE(store.service.delete_entry(id));
    EXPECT_EQ(store.count(), 0);
}

// Only the four category levels and the key are compared, each trimmed and fully case folded; the
// stored value, notes and status play no part. Full folding maps ß to ss, so STRASSE matches
// Straße, but it maps Ü to ü, never to ue, so Tuer does not match Tür.
TEST_F(VaspenServiceTest, DuplicatesCompareTrimmedFullyFoldedCategoriesAndKey) {
    EntryFields stored = entry("Bank", "Online", "User", "value");
    stored.notes = QStringLiteral("notes");
    stored.status = QStringLiteral("Open");
    store.service.create_entry(stored);
    store.service.create_entry(entry(QStringLiteral("Straße"), "Ort", "Tür"));

    // A blank level, a space or an NBSP, equals an empty one, while "x" against an empty third
    // level makes a different entry.
    const struct {
        const char *main, *sub1, *sub2, *sub3, *key;
        bool duplicate;
    } cases[] = {
        {" bank", "ONLINE", "", "", "user ", true},      {"Bank", "Online", "", "x", "User", false},
        {"Bank", "Online", " ", "\u00A0", "User", true}, {"STRASSE", "ort", "", "", "TÜR", true},
        {"Strasse", "Ort", "", "", "Tuer", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.service.duplicate_entry_exists(c.main, c.sub1, c.sub2, c.sub3, c.key),
                  c.duplicate)
            << c.main << "/" << c.sub3 << "/" << c.key;
}

// Each text of the sort key is folded but not trimmed and compared by code point, not by locale: é
// is U+00E9 and so sorts after z, and "banana" is a prefix of "banana2" and comes first.
TEST_F(VaspenServiceTest, ListEntriesSortsFoldedUntrimmedTextsByCodePoint) {
    for (const char* main : {"zebra", "banana2", "étude", "Banana", "apple"})
        store.service.create_entry(entry(main, "B", "k"));
    // Only the value tells these two apart; it decides.
    store.service.create_entry(entry("apple", "B", "k", "B"));
    // All six folded texts equal: the repository's order stays.
    store.service.create_entry(entry("Mango", "B", "k", "same"));
    store.service.create_entry(entry("Mango", "B", "k", "SAME"));

    QStringList order;
    for (const auto& record : store.service.list_entries())
        order << record.main_category + u'/' + record.value;
    // The tied pair's expected order is read from the repository, not written out, since only the
    // repository's order decides it.
    QStringList tied;
    for (const auto& record : store.repository.list_records())
        if (record.main_category == u"Mango") tied << QStringLiteral("Mango/") + record.value;
    EXPECT_EQ(order, (QStringList{"apple/B", "apple/v", "Banana/v", "banana2/v"} + tied +
                      QStringList{"zebra/v", "étude/v"}));
}

TEST_F(VaspenServiceTest, ListEntriesKeepsTheOrderOfTheSortKeyOverTheRepositorysOrder) {
    // Many records that fold alike but differ in ASCII case, in full folding
    // only ("ß" and "ss") or in blanks, inserted in a scrambled order.
    const QStringList mains{"Bank",    "bank",  " BANK", "Straße", "STRASSE",
                            "strasse", "École", "école", "Ecole"};
    const QStringList subs{"Online", "online", "ÖL", "öl", "Öl "};
    const QStringList levels{"", "x", "X"};
    const QStringList keys{"PIN", "pin", "Pın"};
    const QStringList values{"v", "V", "ß", "SS"};
    // A fixed seed gives the same 400 records on every run.
    std::uint32_t seed = 7;
    const auto pick = [&seed](const QStringList& list) {
        // Unsigned arithmetic wraps modulo 2^32: from seed 7 this step gives 3429651764, whose
        // bits above bit 16 give 52332, index 6 of a nine-item list.
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of this kind of generator repeat in short
        // cycles.
        return list[static_cast<qsizetype>((seed >> 16) % list.size())];
    };
    for (int i = 0; i < 400; ++i) {
        // C++ leaves the order of these four picks open; the expected list is built from the
        // stored records, so it holds whichever list draws first.
        EntryFields fields = entry(pick(mains), pick(subs), pick(keys), pick(values));
        fields.subcategory2 = pick(levels);
        fields.subcategory3 = pick(levels);
        store.repository.insert(fields);  // past the service, which would trim
    }

    // The repository's own order, stably sorted by the service's sort key; list_entries must give
    // exactly this, ties included.
    std::vector<VaspenRecord> expected = store.repository.list_records();
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        const auto left = VaspenService::_record_sort_key(a);
        const auto right = VaspenService::_record_sort_key(b);
        // The first text that differs decides; keys equal in every text give false, so stable_sort
        // keeps them in repository order.
        for (std::size_t i = 0; i < left.size(); ++i)
            if (const int o = text::compare_code_points(left[i], right[i]); o != 0) return o < 0;
        return false;
    });
    EXPECT_EQ(store.service.list_entries(), expected);
}

// The sort key keeps leading blanks, and a space (U+0020) sorts below every letter, so " zulu"
// comes before "apple".
TEST_F(VaspenServiceTest, ARecordThatBeginsWithASpaceSortsFirst) {
    store.service.create_entry(entry("apple", "B", "k"));
    store.repository.insert(entry(" zulu", "B", "k"));  // untrimmed, past the service
    EXPECT_EQ(store.service.list_entries().at(0).main_category, QStringLiteral(" zulu"));
}

TEST_F(VaspenServiceTest, KeyValuesAreTrimmedMergedByFoldingAndSorted) {
    // Written past the service, which would trim them or refuse the blank one.
    for (const auto& key : {QStringLiteral("PIN"), QStringLiteral("pin "), QStringLiteral("Email"),
                            NBSP + NBSP, QStringLiteral("straße"), QStringLiteral("STRASSE")})
        store.repository.insert(entry("Bank", "Online", key));
    // The same Main Category under another Entity: its key must not show.
    store.repository.insert(entry("Other", "Online", "Zip"));
    // The parents are matched trimmed and folded, so " bank" and "ONLINE" find Bank/Online. PIN
    // and "pin " give one key, as do straße and STRASSE, each time the spelling inserted first;
    // the two-NBSP key is dropped. Order follows the folded texts email, pin, strasse.
    EXPECT_EQ(store.service.key_values(" bank", "ONLINE"),
              (QStringList{"Email", "PIN", QStringLiteral("straße")}));
}

// A list two or three levels down holds only what is filed under every
// parent given, not under a parent of the same name elsewhere.
TEST_F(VaspenServiceTest, CategoryListsCompareEveryParent) {
    const struct {
        const char *main, *sub1, *sub2, *sub3;
    } rows[] = {
        {"Bank", "Online", "Login", "Token"},   {"Shop", "Online", "Coupon", ""},  // another Entity
        {"Shop", "Online", "Login", "Receipt"},  // another Entity only
        {"Bank", "Branch", "Login", "Counter"},  // another Main Category only
        {"Bank", "Online", "Web", "Push"},       // another Sub Category only
    };
    for (const auto& r : rows) {
        EntryFields fields = entry(r.main, r.sub1, "k");
        fields.subcategory2 = QString::fromUtf8(r.sub2);
        fields.subcategory3 = QString::fromUtf8(r.sub3);
        store.service.create_entry(fields);
    }
    // Login sits under both Bank/Online and Shop/Online, yet each list holds only its own Entity's
    // values, sorted; Bank/Branch/Login gives Counter, not Token or Receipt.
    const struct {
        const char* category;
        CategoryParents parents;
        QStringList expected;
    } cases[] = {
        {"subcategory2", {.main_category = "Bank", .subcategory1 = "Online"}, {"Login", "Web"}},
        {"subcategory2", {.main_category = "Shop", .subcategory1 = "Online"}, {"Coupon", "Login"}},
        {"subcategory3",
         {.main_category = "Bank", .subcategory1 = "Online", .subcategory2 = "Login"},
         {"Token"}},
        {"subcategory3",
         {.main_category = "Bank", .subcategory1 = "Branch", .subcategory2 = "Login"},
         {"Counter"}},
    };
    for (const auto& c : cases) {
        const QStringList values = store.service.category_values(c.category, c.parents);
        EXPECT_EQ(values, c.expected)
            << c.category << " under " << c.parents.main_category.toStdString() << '/'
            << c.parents.subcategory1.toStdString() << ": " << values.join(u", ").toStdString();
    }
}

// A blank Entity or Main Category, NBSP included, gives an empty list even while the store is
// locked; with both parents set, key_values raises the service's SecurityLockedError.
TEST_F(VaspenServiceTest, BlankParentsAnswerBeforeTheLockCheck) {
    store.lock();
    EXPECT_TRUE(store.service.key_values("  ", "Online").isEmpty());
    EXPECT_TRUE(store.service.key_values("Bank", NBSP).isEmpty());
    EXPECT_TRUE(store.service.category_values("subcategory1", {.main_category = ""}).isEmpty());
    // The category list has no gate of its own: the store's own error comes through.
    EXPECT_THROW(store.service.category_values("subcategory1", {.main_category = "Bank"}),
                 DatabaseLockedError);
    EXPECT_THROW(store.service.key_values("Bank", "Online"), SecurityLockedError);
}

}  // namespace
}  // namespace vaspen
