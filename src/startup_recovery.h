#pragma once

// What a run that ended abruptly (a crash, a kill, a power cut) can leave in
// the data directory, put right at the next start once the single-instance
// lock is held, before the store is opened.

#include "app_paths.h"

namespace vaspen {

// 1. A pending rename of the active database (see record_pending_rename):
//    the pointer is made to name whichever of its two files exists, and the
//    record is removed. When both or neither exist the pointer stays as it
//    is; when the pointer cannot be written, the record stays for the next
//    start and this run still uses the file that exists.
// 2. The store's own temporary files in the data directory, beside the
//    active database (is_temporary_database_name, is_temporary_pointer_name),
//    are removed; nothing else is touched.
// Returns `paths` with DATABASE_PATH read anew from the pointer. Failures of
// the file system are not raised: what cannot be put right stays as it was.
AppPaths recover_data_directory(const AppPaths& paths);

}  // namespace vaspen
