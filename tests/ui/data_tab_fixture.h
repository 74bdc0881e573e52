#pragma once

// A Keys and Values tab over a real unlocked store, with the fake prompts,
// and reading helpers for what the grid shows.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>
#include <QTableWidget>
#include <cstdint>
#include <optional>

#include "support/vaspen_store.h"
#include "ui/data_tab.h"
#include "ui/fake_prompts.h"

namespace vaspen::ui {

// The tab's state fields, which no widget shows directly.
class DataTabTestAccess {
public:
    static const LoadedRecords<VaspenRecord>& records(const DataTab& tab) { return tab.records; }
    static std::optional<std::int64_t> selected_record_id(const DataTab& tab) {
        return tab.selected_record_id;
    }
    static bool hide_grid_until_filter(const DataTab& tab) { return tab._hide_grid_until_filter; }
};

}  // namespace vaspen::ui

namespace vaspen::test {

using ui::DataTab;
using ui::DataTabTestAccess;

class DataTabTest : public ::testing::Test {
protected:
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

    QString cell(int row, const QString& heading) const {
        const QTableWidgetItem* item = tab.data_table->item(row, ui::table_column(heading));
        return item == nullptr ? QString() : item->text();
    }
    // One column as shown, top to bottom, hidden rows included.
    QStringList column(const QString& heading) const {
        QStringList texts;
        for (int row = 0; row < tab.data_table->rowCount(); ++row) texts << cell(row, heading);
        return texts;
    }
    // One column of the rows in view.
    QStringList shown(const QString& heading) const {
        QStringList texts;
        for (int row = 0; row < tab.data_table->rowCount(); ++row)
            if (!tab.data_table->isRowHidden(row)) texts << cell(row, heading);
        return texts;
    }
    static QStringList items(const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    }

    VaspenStore store;
    FakePrompts prompts;
    DataTab tab{store.service, prompts};
};

}  // namespace vaspen::test
