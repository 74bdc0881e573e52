#pragma once

// A Notes and Events tab over a real unlocked store, with the shared record
// tab fixture's prompts, clock, readers and user actions.

#include <gtest/gtest.h>

#include <QAnyStringView>
#include <QDate>
#include <cstdint>
#include <optional>

#include "support/notes_events_store.h"
#include "ui/notes_events_tab.h"
#include "ui/record_tab_fixture.h"

namespace vaspen::ui {

// The tab's state fields, which no widget shows directly.
class NotesEventsTabTestAccess {
public:
    static const LoadedRecords<NoteEventRecord>& records(const NotesEventsTab& tab) {
        return tab.records;
    }
    static std::optional<std::int64_t> selected_record_id(const NotesEventsTab& tab) {
        return tab.selected_record_id;
    }
    static bool hide_grid_until_filter(const NotesEventsTab& tab) {
        return tab._hide_grid_until_filter;
    }
    // Both guard flags; false between user actions.
    static bool any_guard_set(const NotesEventsTab& tab) {
        return tab._updating_combos || tab._updating_filters;
    }
};

}  // namespace vaspen::ui

namespace vaspen::test {

using ui::NotesEventsTab;
using ui::NotesEventsTabTestAccess;

inline const QDate TODAY = CLOCK_NOW.date();

class NotesEventsTabTest : public RecordTabTest<NotesEventsTab, NotesEventsStore> {
protected:
    QTableWidget& grid() const override { return *tab.table; }
    int column_of(QAnyStringView heading) const override {
        return ui::notes_events_column(heading.toString());
    }

    // A record through the service.
    std::int64_t add(const QString& main, const QString& event_note, const QString& deadline = {},
                     const QString& status = {}, const QString& sub = {}) {
        NoteEventValues values = note(main, event_note, deadline, status);
        values.subcategory = sub;
        return store.service.create_entry(values);
    }
    NoteEventRecord stored(std::int64_t id) { return listed_record(store.repository, id); }
    std::optional<std::int64_t> selected() const override {
        return NotesEventsTabTestAccess::selected_record_id(tab);
    }

    int row_of(std::int64_t id) const {
        return static_cast<int>(column(u"ID").indexOf(QString::number(id)));
    }
};

}  // namespace vaspen::test
