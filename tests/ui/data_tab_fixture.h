#pragma once

// A Keys and Values tab over a real unlocked store, with the shared record
// tab fixture's prompts, clock, readers and user actions.

#include <gtest/gtest.h>

#include <QAnyStringView>
#include <cstdint>
#include <optional>

#include "support/vaspen_store.h"
#include "ui/data_tab.h"
#include "ui/record_tab_fixture.h"

namespace vaspen::ui {

// The tab's state fields, which no widget shows directly.
class DataTabTestAccess {
public:
    static const LoadedRecords<VaspenRecord>& records(const DataTab& tab) { return tab.records; }
    static std::optional<std::int64_t> selected_record_id(const DataTab& tab) {
        return tab.selected_record_id;
    }
    static bool hide_grid_until_filter(const DataTab& tab) { return tab._hide_grid_until_filter; }
    // Both guard flags; false between user actions.
    static bool any_guard_set(const DataTab& tab) {
        return tab._updating_category_combos || tab._updating_filter_combos;
    }
};

}  // namespace vaspen::ui

namespace vaspen::test {

using ui::DataTab;
using ui::DataTabTestAccess;

class DataTabTest : public RecordTabTest<DataTab, VaspenStore> {
protected:
    QTableWidget& grid() const override { return *tab.data_table; }
    int column_of(QAnyStringView heading) const override {
        return ui::table_column(heading.toString());
    }

    // A record through the service, with every text named.
    std::int64_t add(const QString& main, const QString& sub1, const QString& key,
                     const QString& value = QStringLiteral("v"), const QString& status = {},
                     const QString& sub2 = {}, const QString& notes = {}) {
        EntryFields fields = entry(main, sub1, key, value);
        fields.subcategory2 = sub2;
        fields.notes = notes;
        fields.status = status;
        return store.service.create_entry(fields);
    }
    VaspenRecord stored(std::int64_t id) { return listed_record(store.repository, id); }
    std::optional<std::int64_t> selected() const override {
        return DataTabTestAccess::selected_record_id(tab);
    }

    // The grid row that shows `key`, or -1.
    int row_of_key(const QString& key) const {
        return static_cast<int>(column(QStringLiteral("Key")).indexOf(key));
    }
};

}  // namespace vaspen::test
