#pragma once

// A folder on a read-only medium, as a write-protected stick or a read-only
// share is: a bind mount of it, remounted read-only, seen only by a child
// process in a mount namespace of its own, so that nothing outlives it.

#include <filesystem>
#include <functional>

namespace vaspen::test {

// The child's status when this machine lets it make no such mount.
inline constexpr int NO_READ_ONLY_MOUNT = 77;

// Runs `body` in a child process (forked: it must not use a database
// connection of the parent) that sees `folder` read-only, and returns its
// exit status: `body`'s result, 3 when it raised, NO_READ_ONLY_MOUNT when no
// read-only mount could be made.
int run_with_read_only_folder(const std::filesystem::path& folder,
                              const std::function<int()>& body);

}  // namespace vaspen::test
