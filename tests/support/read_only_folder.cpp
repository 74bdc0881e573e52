/*
 * Runs a test body in a forked child that sees one folder read-only. The child enters a private
 * mount namespace, bind-mounts the folder onto itself and remounts it read-only. The parent only
 * waits for the child and turns how it ended into a status.
 */
#include "support/read_only_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vaspen::test {
namespace {

bool write_text(const char* path, const std::string& text) {
    const int file = open(path, O_WRONLY);
    if (file < 0) return false;
    // True only when a single write call takes the whole text.
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

// A mount namespace of this process's own; without the right to make one
// (not root), inside a user namespace that maps this user to root.
bool enter_mount_namespace() {
    if (unshare(CLONE_NEWNS) == 0) return true;
    // Read before unsharing: once inside the new user namespace, and until its maps are written,
    // the ids no longer read as this user's.
    const uid_t user = getuid();
    const gid_t group = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // setgroups must be denied before gid_map can be written without privilege; each map makes
    // root inside stand for this one user outside.
    return write_text("/proc/self/setgroups", "deny") &&
           write_text("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
           write_text("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

bool mount_read_only(const std::filesystem::path& folder) {
    const std::string path = folder.string();
    // Nothing mounted here reaches the parent's view.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace

int run_with_read_only_folder(const std::filesystem::path& folder,
                              const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return NO_READ_ONLY_MOUNT;
    if (child == 0) {
        // _exit skips the exit handlers the child inherited from the parent.
        if (!enter_mount_namespace() || !mount_read_only(folder)) _exit(NO_READ_ONLY_MOUNT);
        int status = 3;
        try {
            status = body();
        } catch (...) {
        }
        _exit(status);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return NO_READ_ONLY_MOUNT;
    // A child killed by signal 9 yields 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vaspen::test
