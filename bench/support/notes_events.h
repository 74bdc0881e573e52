#pragma once

// What the notes-and-events benchmarks share: the texts of stored note `n`
// and a prepared store of such notes.

#include <QString>

#include "bench_harness.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "store/repeated_statement.h"

namespace vaspen::bench {

using NotesEventsStoreCopy = ServiceStore<NotesEventsRepository, NotesEventsService>;

// The texts of note `n`; `upper` writes them in other letter case.
inline QString note_main_category(int n, bool upper) {
    const QString text = QStringLiteral("Main category %1").arg(n % 23);
    return upper ? text.toUpper() : text;
}
inline QString note_subcategory(int n) {
    return n % 4 ? QStringLiteral("Sub category %1").arg(n % 71) : QString();
}
inline QString note_event_text(int n, bool upper) {
    const QString text =
        QStringLiteral("Event note %1: call back about the quarterly figures.").arg(n);
    return upper ? text.toUpper() : text;
}
inline QString note_deadline(int n) {
    if (n % 3 == 0) return {};
    return n % 3 == 1 ? QStringLiteral("2026-09-%1").arg(n % 28 + 1, 2, 10, QChar(u'0'))
                      : QStringLiteral("202610%1").arg(n % 28 + 1, 2, 10, QChar(u'0'));
}
inline QString note_status(int n) {
    return NOTES_EVENTS_STATUSES[static_cast<std::size_t>(n % 5)].toString();
}

// Adds notes 0 to `count` - 1 to the encrypted store at `path`.
inline void add_notes(const fs::path& path, int count) {
    test::edit_encrypted(path, [count](SqlCipherConnection& connection) {
        RepeatedStatement insert(
            connection, QStringLiteral("INSERT INTO notes_events (ne_entryDate, ne_mainCategory, "
                                       "ne_subCategory, ne_eventNote, ne_deadline, ne_status) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"));
        for (int n = 0; n < count; ++n) {
            const QString sub = note_subcategory(n);
            const QString due = note_deadline(n);
            insert.execute({QStringLiteral("2026-%1-%2 14:03:07")
                                .arg(n % 12 + 1, 2, 10, QChar(u'0'))
                                .arg(n % 28 + 1, 2, 10, QChar(u'0')),
                            note_main_category(n, false), sub.isEmpty() ? Value() : Value(sub),
                            note_event_text(n, false), due.isEmpty() ? Value() : Value(due),
                            note_status(n)});
        }
    });
}

// An encrypted store of `count` notes at `path`, left in the mode the session uses.
inline void prepare_notes_events(const fs::path& path, int count) {
    test::make_encrypted_store(path);
    add_notes(path, count);
    open_once(path);
}

}  // namespace vaspen::bench
