/*
 * Derives the journal path from the database path, then reads only the journal's first byte to
 * judge it.
 */
#include "store/journal.h"

#include <fstream>
#include <system_error>

namespace vaspen::store {

namespace fs = std::filesystem;

fs::path journal_path(const fs::path& database) {
    fs::path journal = database;
    journal += "-journal";
    return journal;
}

bool journal_is_hot(const fs::path& database) {
    const fs::path journal = journal_path(database);
    std::error_code error;
    if (!fs::is_regular_file(journal, error)) return false;
    std::ifstream file(journal, std::ios::binary);
    char first = 0;
    // An empty file fails get and counts as not hot.
    return file.get(first) && first != 0;
}

}  // namespace vaspen::store
