#pragma once

// An encrypted store in a temporary folder with the notes-and-events
// repository and service on it, unlocked unless a test locks it.

#include <QString>

#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "support/unlocked_store.h"

namespace vaspen::test {

struct NotesEventsStore : UnlockedStore {
    std::int64_t count() { return UnlockedStore::count(QStringLiteral("notes_events")); }

    NotesEventsRepository repository{database};
    NotesEventsService service{repository, security};
};

// An entry with both required values filled; tests change what they look at.
inline NoteEventValues note(const QString& main_category, const QString& event_note,
                            const QString& deadline = {}, const QString& status = {}) {
    return {.main_category = main_category,
            .subcategory = {},
            .event_note = event_note,
            .deadline = deadline,
            .status = status};
}

// A CSV row as the reader hands it over: every text raw.
inline NoteEventRecord csv_note(std::int64_t id, const QString& entry_datetime,
                                const NoteEventValues& values) {
    return note_event_record(id, entry_datetime, values);
}

}  // namespace vaspen::test
