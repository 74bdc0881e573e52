// Data directory, active-database pointer and version texts.
#include "app_paths.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>

#include "common/errors.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_files.h"
#include "version.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using vaspen::test::read_bytes;
using vaspen::test::ScopedEnv;
using vaspen::test::temp_path;
using vaspen::test::write_bytes;
namespace platform = vaspen::platform;

namespace {

#ifdef _WIN32
// The pointer file is written with the platform's line end, so expected pointer contents append
// this: CRLF on Windows and LF elsewhere.
constexpr char LINE_END[] = "\r\n";
#else
constexpr char LINE_END[] = "\n";
#endif

// Names of the entries of `dir`, for checking that no temporary file remains.
std::vector<std::string> entries(const fs::path& dir) {
    // Collects the names and sorts them, so comparing with a one-element vector does not depend on
    // directory iteration order. fs::directory_iterator throws if `dir` does not exist.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Changes the current directory for one scope.
class ScopedCurrentPath {
public:
    // Saves the current directory before changing it, so the destructor can restore it even when
    // an expectation fails. Relative data directory settings are resolved against the current
    // directory.
    explicit ScopedCurrentPath(const fs::path& path) : old_(fs::current_path()) {
        fs::current_path(path);
    }
    ~ScopedCurrentPath() { fs::current_path(old_); }

private:
    fs::path old_;
};

// Each case gets its own temporary directory, so no pointer file carries over between cases. Only
// a bare file name ending in .db, compared without regard to case, is accepted. Anything else
// falls back to data / "vaspen.db". For example, "  My Vault.DB \r\n\n" trims to "My Vault.DB" and
// is kept.
TEST(ActiveDatabasePointer, ContentTable) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nothing: no pointer file
        std::string expected;
    };
    const Case cases[] = {
        {"capital extension, spaces and line ends", std::string("  My Vault.DB \r\n\n"),
         "My Vault.DB"},
        {"plain name", std::string("other.db\n"), "other.db"},
        {"Unicode white space around", std::string("\xC2\xA0\xE3\x80\x80x.db\xE2\x80\xA8"), "x.db"},
        {"folder part", std::string("sub/x.db\n"), "vaspen.db"},
        {"backslash folder part", std::string("sub\\x.db\n"), "vaspen.db"},
        {"absolute path", std::string("/tmp/x.db\n"), "vaspen.db"},
        {"drive", std::string("C:x.db\n"), "vaspen.db"},
        {".db alone", std::string(".db\n"), "vaspen.db"},
        {"point at the end", std::string("x.db.\n"), "vaspen.db"},
        {"other extension", std::string("x.sqlite\n"), "vaspen.db"},
        {"no extension", std::string("db\n"), "vaspen.db"},
        {"only white space", std::string(" \t\r\n \n"), "vaspen.db"},
        {"empty", std::string(""), "vaspen.db"},
        {"not UTF-8",
         std::string("\xFF\xFE"
                     "x.db\n"),
         "vaspen.db"},
        {"truncated UTF-8", std::string("x\xC3.db"), "vaspen.db"},
        {"missing file", std::nullopt, "vaspen.db"},
    };
    for (const Case& c : cases) {
        // Attaches the case name to any failure inside this iteration of the loop.
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path data = temp_path(dir);
        // When content is empty, no file is written, which models a missing pointer.
        if (c.content) write_bytes(data / "active_database.txt", *c.content);
        EXPECT_EQ(vaspen::get_active_database_path(data), data / c.expected);
    }
}

// A directory named like the pointer cannot be read as text. The lookup must fall back to the
// default instead of throwing.
TEST(ActiveDatabasePointer, DirectoryInItsPlaceSelectsTheDefault) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    fs::create_directory(data / "active_database.txt");
    EXPECT_EQ(vaspen::get_active_database_path(data), data / "vaspen.db");
}

// The lookup must not create the data directory as a side effect; the last expectation checks
// this.
TEST(ActiveDatabasePointer, MissingDataDirectorySelectsTheDefault) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir) / "not" / "there";
    EXPECT_EQ(vaspen::get_active_database_path(data), data / "vaspen.db");
    EXPECT_FALSE(fs::exists(data));
}

// Covers the order of precedence. VASPEN_DATA_DIR comes first, with an empty value treated as
// unset. Then comes LOCALAPPDATA, where even an empty value is used and gives a relative "vaspen".
// On non-Windows systems, XDG_DATA_HOME comes next. The last fallback is under the home directory.
TEST(DataDirectory, EnvironmentTable) {
    QTemporaryDir home;
    QTemporaryDir cwd;
    const fs::path h = temp_path(home);
    // The current directory is resolved so that the expected absolute form of "rel/data" matches a
    // resolved result.
    const fs::path c = platform::resolve_path(temp_path(cwd));
    // Pins the current directory, so the relative case has a known base.
    ScopedCurrentPath in_cwd(c);
    struct Case {
        const char* name;
        std::optional<QByteArray> data_dir;
        std::optional<QByteArray> local_app_data;
        std::optional<QByteArray> xdg_data_home;
        fs::path expected;
    };
    const Case cases[] = {
        {"absolute", QByteArray("/srv/vaspen-data"), std::nullopt, std::nullopt,
         "/srv/vaspen-data"},
        {"folded and resolved", QByteArray("/srv/a/../b/./data/"), std::nullopt, std::nullopt,
         "/srv/b/data"},
        {"relative made absolute", QByteArray("rel/data"), std::nullopt, std::nullopt,
         c / "rel" / "data"},
        {"tilde under home", QByteArray("~/vdata"), std::nullopt, std::nullopt,
         platform::resolve_path(h) / "vdata"},
        {"empty is unset: LOCALAPPDATA", QByteArray(""), QByteArray("/lad"), std::nullopt,
         fs::path("/lad") / "vaspen"},
        {"LOCALAPPDATA empty gives relative vaspen", std::nullopt, QByteArray(""), std::nullopt,
         "vaspen"},
#ifdef _WIN32
        {"LOCALAPPDATA unset", std::nullopt, std::nullopt, std::nullopt,
         h / "AppData" / "Local" / "vaspen"},
#else
        {"LOCALAPPDATA unset: XDG_DATA_HOME", std::nullopt, std::nullopt, QByteArray("/xdg"),
         fs::path("/xdg") / "vaspen"},
        {"LOCALAPPDATA unset, XDG unset: ~/.local/share", QByteArray(""), std::nullopt,
         std::nullopt, h / ".local" / "share" / "vaspen"},
#endif
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each iteration starts its own environment scope. The case table uses an empty optional
        // for an unset variable.
        ScopedEnv env;
        // HOME and USERPROFILE both point at the temporary home, so neither tilde expansion nor
        // the home fallback reaches the real account on any platform.
        env.set("HOME", home.path().toUtf8())
            .set("USERPROFILE", home.path().toUtf8())
            .set("VASPEN_DATA_DIR", k.data_dir)
            .set("LOCALAPPDATA", k.local_app_data)
            .set("XDG_DATA_HOME", k.xdg_data_home);
        const fs::path result = vaspen::get_data_directory();
        EXPECT_EQ(result, k.expected);
        // An empty LOCALAPPDATA must yield a path that stays relative, not one completed against
        // the current directory.
        if (k.expected == "vaspen") {
            EXPECT_TRUE(result.is_relative());
        }
    }
}

#ifndef _WIN32
// A "~user" prefix naming no known user is refused with InvalidValueError instead of being kept
// literally. Both the lookup and the full load report it.
TEST(DataDirectory, UnexpandableTildeIsAnError) {
    ScopedEnv env;
    env.set("VASPEN_DATA_DIR", QByteArray("~no-such-user-vaspen/data"));
    EXPECT_THROW(vaspen::get_data_directory(), vaspen::InvalidValueError);
    EXPECT_THROW(vaspen::load_app_paths(), vaspen::InvalidValueError);
}
#endif

// The icon is expected beside the executable, and the pointer and database inside the data
// directory. The second load names a directory that does not exist: it must still produce the
// default database path without creating anything.
TEST(AppPaths, LoadFixesEveryPathAndCreatesNothing) {
    QTemporaryDir dir;
    const fs::path root = platform::resolve_path(temp_path(dir));
    const fs::path data = root / "data";
    fs::create_directories(data);
    write_bytes(data / "active_database.txt", "chosen.db\n");

    ScopedEnv env;
    env.set("VASPEN_DATA_DIR", platform::to_qstring(data).toUtf8());
    const vaspen::AppPaths paths = vaspen::load_app_paths();
    EXPECT_EQ(paths.SOURCE_DIRECTORY, platform::executable_directory());
    EXPECT_EQ(paths.APP_ICON_PATH, paths.SOURCE_DIRECTORY / "Vaspen.ico");
    EXPECT_EQ(paths.DATA_DIRECTORY, data);
    EXPECT_EQ(paths.ACTIVE_DATABASE_POINTER, data / "active_database.txt");
    EXPECT_EQ(paths.DATABASE_PATH, data / "chosen.db");

    // Calling set again on the same ScopedEnv replaces the earlier value within this scope.
    env.set("VASPEN_DATA_DIR", platform::to_qstring(root / "missing").toUtf8());
    const vaspen::AppPaths fresh = vaspen::load_app_paths();
    EXPECT_EQ(fresh.DATA_DIRECTORY, root / "missing");
    EXPECT_EQ(fresh.DATABASE_PATH, root / "missing" / "vaspen.db");
    EXPECT_FALSE(fs::exists(root / "missing"));
}

// Choosing the default name deletes the pointer instead of writing it. Any other .db name inside
// the data directory is stored as its bare name plus LINE_END. A refused path leaves the old
// pointer byte for byte. The "other folder and wrong extension" case expects the folder message,
// so the folder check comes before the extension check.
TEST(RememberActiveDatabase, Table) {
    struct Case {
        const char* name;
        std::optional<std::string> old_pointer;
        std::string path;  // "DATA/" stands for the data directory, "OTHER/" for another folder
        std::optional<std::string> error;          // the invalid-value text, when refused
        std::optional<std::string> pointer_after;  // nothing: no pointer file
    };
    const std::string outside =
        "The active database must remain in the application data directory.";
    const std::string extension = "The active database filename must end in .db.";
    const Case cases[] = {
        {"default deletes the pointer", std::string("old.db\n"), "DATA/vaspen.db", std::nullopt,
         std::nullopt},
        {"default with no pointer", std::nullopt, "DATA/vaspen.db", std::nullopt, std::nullopt},
        {"capital V writes", std::nullopt, "DATA/Vaspen.db", std::nullopt,
         std::string("Vaspen.db") + LINE_END},
        {"overwrites an old pointer", std::string("old.db\n"), "DATA/New Name.db", std::nullopt,
         std::string("New Name.db") + LINE_END},
        {"capital extension unchanged", std::nullopt, "DATA/Upper.DB", std::nullopt,
         std::string("Upper.DB") + LINE_END},
        {"dot segments resolved", std::nullopt, "DATA/./x/../dots.db", std::nullopt,
         std::string("dots.db") + LINE_END},
        {"non-ASCII name", std::nullopt,
         "DATA/Stra\xC3\x9F"
         "e.db",
         std::nullopt,
         std::string("Stra\xC3\x9F"
                     "e.db") +
             LINE_END},
        {"other folder", std::string("old.db\n"), "OTHER/x.db", outside, std::string("old.db\n")},
        {"other folder and wrong extension", std::nullopt, "OTHER/x.txt", outside, std::nullopt},
        {"sub folder", std::nullopt, "DATA/sub/x.db", outside, std::nullopt},
        {"wrong extension", std::string("old.db\n"), "DATA/x.sqlite", extension,
         std::string("old.db\n")},
        {".db alone", std::nullopt, "DATA/.db", extension, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path data = temp_path(dir) / "data";
        const fs::path other = temp_path(dir) / "other";
        fs::create_directories(data);
        fs::create_directories(other);
        const fs::path pointer = data / "active_database.txt";
        if (c.old_pointer) write_bytes(pointer, *c.old_pointer);
        std::string path = c.path;
        // rfind with position 0 tests for a prefix; substr(5) drops "DATA/" and substr(6) drops
        // "OTHER/".
        if (path.rfind("DATA/", 0) == 0) path = (data / path.substr(5)).string();
        if (path.rfind("OTHER/", 0) == 0) path = (other / path.substr(6)).string();

        if (c.error) {
            // Compares the exact refusal text. A call that does not throw is recorded by
            // ADD_FAILURE, and any other exception type escapes and fails the test.
            try {
                vaspen::remember_active_database(data, path);
                ADD_FAILURE() << "no error";
            } catch (const vaspen::InvalidValueError& error) {
                EXPECT_EQ(error.message().toStdString(), *c.error);
            }
        } else {
            vaspen::remember_active_database(data, path);
        }
        if (c.pointer_after) {
            EXPECT_EQ(read_bytes(pointer), *c.pointer_after);
            // Round trip: reading the pointer back, with its line end trimmed, must name the same
            // file in the data directory.
            EXPECT_EQ(vaspen::get_active_database_path(data),
                      data / platform::to_path(QString::fromStdString(*c.pointer_after).trimmed()));
        } else {
            EXPECT_FALSE(fs::exists(pointer));
        }
        // In every case, refused or not, no name containing ".tmp" may remain, so the temporary
        // used for writing must always be cleaned up.
        const auto names = entries(data);
        for (const std::string& name : names)
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

TEST(RememberActiveDatabase, NoTemporaryRemainsAfterAFailedRename) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    // A directory in the pointer's place makes the replacing rename fail.
    fs::create_directory(data / "active_database.txt");
    // The file inside keeps the directory non-empty, so it can be neither removed nor replaced by
    // a rename, and the write has to fail.
    write_bytes(data / "active_database.txt" / "keep", "x");
    EXPECT_THROW(vaspen::remember_active_database(data, data / "x.db"), vaspen::FileSystemError);
    // After the FileSystemError, only the blocking directory remains; the temporary was removed.
    EXPECT_EQ(entries(data), std::vector<std::string>{"active_database.txt"});
}

#ifdef __linux__
// Watches the data directory to see the temporary file's name while it exists.
TEST(RememberActiveDatabase, TemporaryIsNamedAfterThePointerWithAUuid) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    // IN_NONBLOCK makes read return -1 once the queue is drained, instead of blocking. The events
    // queue up during the call and are read afterwards.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_CREATE | IN_MOVED_FROM), 0);
    // Only IN_CREATE events are collected below. The pointer itself appears by rename, which is
    // not a create event, so exactly one created name is the temporary.
    vaspen::remember_active_database(data, data / "watched.db");

    std::vector<std::string> created;
    // The alignment lets each record be read as an inotify_event in place. 8192 bytes holds many
    // events, and the outer loop keeps reading until none are left.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t size = read(watch, buffer, sizeof buffer);
        if (size <= 0) break;
        for (char* p = buffer; p < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0 && (event->mask & IN_CREATE)) created.emplace_back(event->name);
            // Each record is the fixed header followed by `len` bytes of name, padding included,
            // so this steps to the next record.
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    ASSERT_EQ(created.size(), 1u);
    // Anchored, so the whole name must match: a leading dot, the pointer name, 32 lowercase hex
    // digits and ".tmp".
    const QRegularExpression temporary_name(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(\.active_database\.txt\.[0-9a-f]{32}\.tmp)")));
    EXPECT_TRUE(temporary_name.match(QString::fromStdString(created[0])).hasMatch()) << created[0];
    EXPECT_EQ(entries(data), std::vector<std::string>{"active_database.txt"});
}
#endif

// Missing parent directories of the data directory are created before the pointer is written.
TEST(RememberActiveDatabase, CreatesTheDataDirectory) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir) / "new" / "data";
    vaspen::remember_active_database(data, data / "fresh.db");
    EXPECT_EQ(read_bytes(data / "active_database.txt"), std::string("fresh.db") + LINE_END);
    EXPECT_EQ(entries(data), std::vector<std::string>{"active_database.txt"});
}

// A tilde in the database path expands against the temporary home. The data directory is given
// through a symlink, so it must be resolved before the "stays in the data directory" check can
// pass. The pointer then lands in the real directory. The Windows branch checks tilde expansion
// only.
TEST(RememberActiveDatabase, TildeExpandedAndDataDirectoryResolved) {
    QTemporaryDir home;
    ScopedEnv env;
    env.set("HOME", home.path().toUtf8()).set("USERPROFILE", home.path().toUtf8());
    const fs::path h = temp_path(home);
    fs::create_directories(h / "real");
#ifndef _WIN32
    fs::create_directory_symlink(h / "real", h / "link");
    vaspen::remember_active_database(h / "link", "~/real/tilde.db");
    EXPECT_EQ(read_bytes(h / "real" / "active_database.txt"), std::string("tilde.db") + LINE_END);
#else
    vaspen::remember_active_database(h / "real", "~/real/tilde.db");
    EXPECT_EQ(read_bytes(h / "real" / "active_database.txt"), std::string("tilde.db") + LINE_END);
#endif
}

TEST(RememberActiveDatabase, AsACallback) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    // Both arguments are the temporary directory. The callback takes its data directory from the
    // returned paths.
    const vaspen::AppPaths paths = vaspen::make_app_paths(data, data);
    const vaspen::RememberPath remember = vaspen::remember_active_database_callback(paths);
    // The callback writes the pointer like a direct call. Passing the default name afterwards
    // deletes the pointer again.
    remember(data / "called.db");
    EXPECT_EQ(vaspen::get_active_database_path(data), data / "called.db");
    remember(data / "vaspen.db");
    EXPECT_FALSE(fs::exists(paths.ACTIVE_DATABASE_POINTER));
}

TEST(Version, Texts) {
    // The label adds a "v" prefix to the version. The footer is the rights notice, " - " and the
    // label. The notice has no line break, so the footer stays on one line.
    EXPECT_EQ(vaspen::application_version(), QStringLiteral("260824.0003"));
    EXPECT_EQ(vaspen::version_label(), QStringLiteral("v260824.0003"));
    const QString footer = vaspen::footer_label();
    EXPECT_TRUE(footer.endsWith(QStringLiteral(" - v260824.0003"))) << footer.toStdString();
    EXPECT_EQ(footer,
              QString::fromUtf16(vaspen::RIGHTS_NOTICE) + QStringLiteral(" - v260824.0003"));
    EXPECT_FALSE(QString::fromUtf16(vaspen::RIGHTS_NOTICE).contains(QLatin1Char('\n')));
    EXPECT_EQ(
        QString::fromLatin1(vaspen::APP_NAME) + QStringLiteral(" - ") + vaspen::version_label(),
        QStringLiteral("Vaspen - v260824.0003"));
}

}  // namespace
