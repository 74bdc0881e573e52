// The platform layer: "~" expansion, resolving, the two renames, the copy,
// the same-file test and the local application data folder.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>

#include "common/errors.h"
#include "support/scoped_env.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using vaspen::test::read_bytes;
using vaspen::test::ScopedEnv;
using vaspen::test::temp_path;
using vaspen::test::write_bytes;
namespace platform = vaspen::platform;

namespace {

#ifndef _WIN32
// The name and home folder of the effective user, taken from the password database; both are empty
// when there is no entry.
struct PasswdUser {
    std::string name;
    fs::path home;
};

// A missing entry gives the empty default, which the callers catch by asserting that the name is
// not empty.
PasswdUser current_passwd_user() {
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr) return {};
    return {entry->pw_name, entry->pw_dir};
}

// HOME points at a temporary folder. A leading "~" or "~/" uses HOME and keeps a trailing slash,
// while "~name" takes the home from the password database even while HOME is overridden. A "~"
// that is not at the start, an absolute path and an empty path all pass through unchanged.
TEST(ExpandUser, Table) {
    QTemporaryDir home;
    ScopedEnv env;
    env.set("HOME", home.path().toUtf8());
    const fs::path h = temp_path(home);
    const PasswdUser me = current_passwd_user();
    ASSERT_FALSE(me.name.empty());

    struct Case {
        std::string input;
        fs::path expected;
    };
    const Case cases[] = {
        {"~", h},
        {"~/", h.native() + "/"},
        {"~/data/x.db", h / "data" / "x.db"},
        {"~" + me.name + "/x", me.home / "x"},
        {"plain/~/x", "plain/~/x"},
        {"/abs/path", "/abs/path"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(platform::expand_user(c.input), c.expected);
    }
}

TEST(ExpandUser, UnknownUserIsAnInvalidValueError) {
    EXPECT_THROW(platform::expand_user("~no-such-user-vaspen/x"), vaspen::InvalidValueError);
}

TEST(ExpandUser, EmptyHomeFallsBackToThePasswordDatabase) {
    ScopedEnv env;
    // An empty HOME is treated as unset, so both home_folder and "~" fall back to the password
    // database.
    env.set("HOME", QByteArray());
    const PasswdUser me = current_passwd_user();
    EXPECT_EQ(platform::home_folder(), std::optional<fs::path>(me.home));
    EXPECT_EQ(platform::expand_user("~/a"), me.home / "a");
}
#endif

TEST(ResolvePath, AbsoluteFoldedLinksFollowedNeedNotExist) {
    QTemporaryDir dir;
    // The temporary root is resolved first, so the expected paths below are built in their
    // resolved form.
    const fs::path root = platform::resolve_path(temp_path(dir));
    fs::create_directories(root / "real" / "sub");
    // "." and ".." are folded, a missing tail is kept, a trailing empty component is dropped, and
    // a relative path is made absolute against the current folder.
    EXPECT_EQ(platform::resolve_path(root / "real" / "." / "sub" / ".." / "missing" / "x.db"),
              root / "real" / "missing" / "x.db");
    EXPECT_EQ(platform::resolve_path(root / "real" / "sub" / ""), root / "real" / "sub");
    EXPECT_TRUE(platform::resolve_path("relative/x").is_absolute());
    EXPECT_EQ(platform::resolve_path("relative/x"), fs::current_path() / "relative" / "x");
#ifndef _WIN32
    // A directory link partway through the path is followed to its target.
    fs::create_directory_symlink(root / "real", root / "link");
    EXPECT_EQ(platform::resolve_path(root / "link" / "sub" / "f.db"),
              root / "real" / "sub" / "f.db");
#endif
}

TEST(ReplaceFile, ReplacesAnExistingTarget) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    write_bytes(root / "new", "new");
    write_bytes(root / "old", "old");
    // The target is overwritten by the source's bytes, and the source name no longer exists
    // afterwards.
    platform::replace_file(root / "new", root / "old");
    EXPECT_FALSE(fs::exists(root / "new"));
    EXPECT_EQ(read_bytes(root / "old"), "new");
}

TEST(ReplaceFile, MissingSourceIsFileNotFound) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    EXPECT_THROW(platform::replace_file(root / "missing", root / "target"),
                 vaspen::FileNotFoundError);
}

TEST(RenameNoReplace, MovesToAFreeName) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    write_bytes(root / "a", "a");
    platform::rename_no_replace(root / "a", root / "b");
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_EQ(read_bytes(root / "b"), "a");
}

TEST(RenameNoReplace, RefusesAnExistingTargetAndLeavesBoth) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    write_bytes(root / "a", "a");
    write_bytes(root / "b", "b");
    // The refusal changes neither file.
    EXPECT_THROW(platform::rename_no_replace(root / "a", root / "b"), vaspen::FileExistsError);
    EXPECT_EQ(read_bytes(root / "a"), "a");
    EXPECT_EQ(read_bytes(root / "b"), "b");
}

TEST(RenameNoReplace, MissingSourceIsFileNotFound) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    EXPECT_THROW(platform::rename_no_replace(root / "missing", root / "b"),
                 vaspen::FileNotFoundError);
}

// The new file may carry a hidden working name: a create that fails names
// its folder in the system's words, never the file itself nor the source,
// and makes no folder on the way.
TEST(CopyFileToDisk, AFailedCreateNamesTheFolderOfTheCopy) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    write_bytes(root / "from", "bytes");
    write_bytes(root / "plain", "");
    struct Case {
        fs::path folder;
        std::string name;
        std::string reason;
    };
    // The cases are a missing folder, a plain file used as a folder, and a name of 302 characters.
    // Each message is the system's reason followed by the folder in quotes.
    const Case cases[] = {
        {root / "missing", ".to.copy", "No such file or directory"},
#ifndef _WIN32
        {root / "plain", ".to.copy", "Not a directory"},
        {root, "." + std::string(300, 'n') + ".copy", "File name too long"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            platform::copy_file_to_disk(root / "from", c.folder / c.name);
            ADD_FAILURE() << "the copy was made";
        } catch (const vaspen::FileSystemError& error) {
            EXPECT_EQ(error.message().toStdString(), c.reason + ": '" + c.folder.string() + "'");
        }
    }
    // The failed copy did not create the missing folder.
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(SameFile, Table) {
    QTemporaryDir dir;
    const fs::path root = temp_path(dir);
    write_bytes(root / "a", "a");
    write_bytes(root / "b", "a");
#ifndef _WIN32
    fs::create_symlink(root / "a", root / "link");
#endif
    // The same file is recognised through "." and, outside Windows, through a symlink. Two files
    // with equal bytes are not the same, and a missing path on either side, or on both, gives
    // false.
    EXPECT_TRUE(platform::same_file(root / "a", root / "a"));
    EXPECT_TRUE(platform::same_file(root / "a", root / "." / "a"));
#ifndef _WIN32
    EXPECT_TRUE(platform::same_file(root / "link", root / "a"));
#endif
    EXPECT_FALSE(platform::same_file(root / "a", root / "b"));
    EXPECT_FALSE(platform::same_file(root / "a", root / "missing"));
    EXPECT_FALSE(platform::same_file(root / "missing", root / "missing"));
}

TEST(PathsEqual, AsThePlatformCompares) {
    EXPECT_TRUE(platform::paths_equal("/a/b.db", "/a/b.db"));
    EXPECT_FALSE(platform::paths_equal("/a/b.db", "/a/c.db"));
#ifdef _WIN32
    // On Windows, letter case and the kind of separator do not matter; elsewhere the comparison is
    // exact.
    EXPECT_TRUE(platform::paths_equal("C:/Data/Vaspen.DB", "c:\\data\\vaspen.db"));
#else
    EXPECT_FALSE(platform::paths_equal("/a/B.db", "/a/b.db"));
#endif
}

TEST(LocalAppData, EnvironmentTable) {
    struct Case {
        const char* name;
        std::optional<QByteArray> local_app_data;
        std::optional<QByteArray> xdg_data_home;
        fs::path expected;  // relative to HOME when it starts with "HOME"
    };
    QTemporaryDir home;
    const fs::path h = temp_path(home);
    // LOCALAPPDATA wins whenever it is set, and when set but empty it gives an empty path.
    // Otherwise Windows uses AppData/Local under the home folder. Elsewhere XDG_DATA_HOME is used
    // only when it is absolute, and ".local/share" under HOME is the fallback.
    const Case cases[] = {
        {"set", QByteArray("/x/LocalData"), QByteArray("/xdg"), "/x/LocalData"},
        {"set empty", QByteArray(""), QByteArray("/xdg"), ""},
#ifdef _WIN32
        {"unset", std::nullopt, std::nullopt, h / "AppData" / "Local"},
#else
        {"unset, XDG set", std::nullopt, QByteArray("/xdg/data"), "/xdg/data"},
        {"unset, XDG empty", std::nullopt, QByteArray(""), h / ".local" / "share"},
        {"unset, XDG relative", std::nullopt, QByteArray("rel"), h / ".local" / "share"},
        {"unset, XDG unset", std::nullopt, std::nullopt, h / ".local" / "share"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        env.set("HOME", home.path().toUtf8())
            .set("USERPROFILE", home.path().toUtf8())
            .set("LOCALAPPDATA", c.local_app_data)
            .set("XDG_DATA_HOME", c.xdg_data_home);
        EXPECT_EQ(platform::local_app_data(), c.expected);
    }
}

TEST(PathText, RoundTrip) {
    const QString text = QStringLiteral("/tmp/Stra\u00DFe/\u00E9t\u00E9.db");
    // A path holding non-ASCII characters converts to a path and back to the same text.
    EXPECT_EQ(platform::to_qstring(platform::to_path(text)), text);
}

TEST(ExecutableDirectory, IsTheResolvedFolderOfThisTest) {
    const fs::path dir = platform::executable_directory();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::is_directory(dir));
    // The folder is already in resolved form, so resolving it again changes nothing.
    EXPECT_EQ(dir, platform::resolve_path(dir));
}

}  // namespace

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// In a child process: closes `closed` descriptors of 0 to 2, prepares the
// process, and exits 0 when every descriptor 0 to 2 is open afterwards, the
// closed ones on /dev/null and the others untouched.
int child_after_prepare(std::initializer_list<int> closed) {
    // The child records /dev/null and the identities of descriptors 0 to 2, closes the requested
    // ones, calls prepare_process, then compares device and inode. Exit codes: 10 when /dev/null
    // cannot be read, 20 + fd when a descriptor is still closed, 30 + fd when it points at the
    // wrong file, 40 when a reopened stdin is not read-only. _exit skips the exit handlers the
    // child inherited from the test runner.
    const pid_t pid = fork();
    if (pid == 0) {
        struct stat null_stat {};
        if (stat("/dev/null", &null_stat) != 0) _exit(10);
        struct stat before[3]{};
        for (int fd = 0; fd < 3; ++fd) fstat(fd, &before[fd]);
        for (int fd : closed) close(fd);
        platform::prepare_process();
        for (int fd = 0; fd < 3; ++fd) {
            struct stat after {};
            if (fstat(fd, &after) != 0) _exit(20 + fd);
            bool was_closed = false;
            for (int c : closed) was_closed = was_closed || c == fd;
            const struct stat& expected = was_closed ? null_stat : before[fd];
            if (after.st_dev != expected.st_dev || after.st_ino != expected.st_ino) _exit(30 + fd);
        }
        // The access-mode bits of descriptor 0 are checked only when stdin was one of the closed
        // descriptors.
        const int mode = fcntl(0, F_GETFL) & O_ACCMODE;
        bool stdin_closed = false;
        for (int c : closed) stdin_closed = stdin_closed || c == 0;
        if (stdin_closed && mode != O_RDONLY) _exit(40);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns -1 when the child did not exit normally, such as when it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrepareProcess, OpensOnlyClosedStandardDescriptorsOnDevNull) {
    // Covers no closures, stdin alone, stdout with stderr, all three, and stderr alone; every case
    // must exit 0.
    EXPECT_EQ(child_after_prepare({}), 0);
    EXPECT_EQ(child_after_prepare({0}), 0);
    EXPECT_EQ(child_after_prepare({1, 2}), 0);
    EXPECT_EQ(child_after_prepare({0, 1, 2}), 0);
    EXPECT_EQ(child_after_prepare({2}), 0);
}

}  // namespace
#endif
