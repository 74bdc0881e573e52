/*
 * Puts Windows and POSIX behind one set of functions for process setup, finding the executable,
 * home and app-data folders, tilde expansion, path comparison and conversion, and durable moves
 * and copies. Windows code calls wide-character Win32 APIs and maps their error codes; other
 * systems use POSIX calls and errno, with Linux first trying renameat2. Failures are raised
 * through throw_filesystem_error with the path that best explains them. A process-wide flush hook,
 * settable for tests, is called once a copied file has been flushed to disk.
 */
#include "platform/platform.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errors.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <QSysInfo>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

#ifdef __linux__
#include <sys/syscall.h>
#ifndef RENAME_NOREPLACE
// Defined only when the headers lack it, for the renameat2 call made through syscall below.
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif

namespace fs = std::filesystem;

namespace vaspen::platform {
namespace {

#ifdef _WIN32
using native_char = wchar_t;
bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring widen(const char* text) {
    // The first call only measures, counting the terminating null: "abc" gives 4 and a 3-character
    // result; an empty text gives 1 and a failure 0, both leaving the result empty.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    return wide;
}

std::optional<std::wstring> environment_text(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    // A zero size means either an unset variable, reported as nothing, or one set to an empty
    // value, reported as an empty text.
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value(size, L'\0');
    // The first size counts the terminator; the second call returns the length without it, which
    // the resize keeps.
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(written);
    return value;
}

[[noreturn]] void throw_last_error(const fs::path& path) {
    const DWORD code = GetLastError();
    // Exists and not-found codes become portable errc values so callers test them alike on every
    // platform; other codes keep the Windows system category.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        throw_filesystem_error(std::make_error_code(std::errc::file_exists), path);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        throw_filesystem_error(std::make_error_code(std::errc::no_such_file_or_directory), path);
    throw_filesystem_error(std::error_code(static_cast<int>(code), std::system_category()), path);
}

// Reopens one C stream on "NUL:" when the windowed process has none behind it.
void open_missing_stream(FILE* stream, const wchar_t* mode) {
    const int fd = _fileno(stream);
    // A stream counts as present only when it has a descriptor with a valid OS handle.
    if (fd >= 0 && _get_osfhandle(fd) >= 0) return;
    FILE* reopened = nullptr;
    _wfreopen_s(&reopened, L"NUL:", mode, stream);
}
#else
using native_char = char;
bool is_separator(char c) { return c == '/'; }

[[noreturn]] void throw_errno(int error, const fs::path& path) {
    throw_filesystem_error(std::error_code(error, std::generic_category()), path);
}

// A file descriptor of our own, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes it now: on some file systems a close reports a write that failed.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Writes all `size` bytes of `data` to `fd`; false with errno set when it cannot.
bool write_all(int fd, const char* data, std::size_t size) {
    // write may take fewer bytes than asked, so the pointer and count advance by what was written:
    // a 100-byte request answered with 60 leaves 40 for the next turn.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Opens descriptor `fd` on /dev/null when it is closed.
void open_if_closed(int fd, int flags) {
    // Only a descriptor that F_GETFD rejects with EBADF is treated as closed; any other answer
    // leaves it alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    // open returns the lowest free descriptor, normally the closed one itself; otherwise dup2
    // moves it to fd and the extra one is closed.
    const int opened = open("/dev/null", flags);
    if (opened < 0) return;
    if (opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

// The home directory of a password-database entry, or nothing.
std::optional<fs::path> passwd_home(const passwd* entry) {
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0')
        return std::nullopt;
    return fs::path(entry->pw_dir);
}

std::optional<fs::path> passwd_home_of_uid(uid_t uid) {
    // A fixed 16384-byte buffer: an entry needing more makes the lookup fail, which gives no home,
    // as does a null result for an unknown user.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0) return std::nullopt;
    return passwd_home(result);
}

std::optional<fs::path> passwd_home_of_name(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0)
        return std::nullopt;
    return passwd_home(result);
}
#endif

std::function<void(const fs::path&)>& flush_hook() {
    // Built on first use and empty until set_flush_hook_for_testing fills it; report_flushed then
    // does nothing.
    static std::function<void(const fs::path&)> hook;
    return hook;
}

void report_flushed(const fs::path& path) {
    if (const auto& hook = flush_hook()) hook(path);
}

[[noreturn]] void throw_unexpandable(const fs::path& path) {
    throw InvalidValueError(
        QStringLiteral("The path \"%1\" cannot be expanded: its home folder is unknown.")
            .arg(to_qstring(path)));
}

}  // namespace

void prepare_process() noexcept {
#ifdef _WIN32
    using SetAppUserModelId = HRESULT(WINAPI*)(PCWSTR);
    // GetModuleHandleW finds shell32 only if it is already loaded and the function is looked up at
    // run time, so either being absent just skips setting the id.
    if (HMODULE shell32 = GetModuleHandleW(L"shell32.dll")) {
        const auto set_id = reinterpret_cast<SetAppUserModelId>(reinterpret_cast<void*>(
            GetProcAddress(shell32, "SetCurrentProcessExplicitAppUserModelID")));
        if (set_id != nullptr) set_id(APP_USER_MODEL_ID);
    }
    // An empty text removes the current directory from the DLL search order.
    SetDllDirectoryW(L"");
    open_missing_stream(stdin, L"r");
    open_missing_stream(stdout, L"w");
    open_missing_stream(stderr, L"w");
#else
    // Descriptors 0, 1 and 2 are filled with /dev/null when closed, so files opened later cannot
    // take those numbers and receive standard output.
    open_if_closed(STDIN_FILENO, O_RDONLY);
    open_if_closed(STDOUT_FILENO, O_WRONLY);
    open_if_closed(STDERR_FILENO, O_WRONLY);
#endif
}

fs::path executable_directory() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    // A result equal to the buffer size means the path was cut, so only a shorter one is complete;
    // otherwise the buffer doubles, 260, 520, 1040 and so on.
    for (;;) {
        const DWORD size =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0) throw_last_error(fs::path());
        if (size < buffer.size()) {
            buffer.resize(size);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return resolve_path(fs::path(buffer)).parent_path();
#else
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) throw_filesystem_error(error, "/proc/self/exe");
    return resolve_path(executable).parent_path();
#endif
}

std::optional<fs::path> environment_path(const char* name) {
#ifdef _WIN32
    const std::optional<std::wstring> value = environment_text(widen(name).c_str());
    if (!value) return std::nullopt;
    return fs::path(*value);
#else
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return fs::path(value);
#endif
}

std::optional<fs::path> home_folder() {
#ifdef _WIN32
    // USERPROFILE wins; otherwise HOMEDRIVE and HOMEPATH are joined as plain texts, "C:" and
    // "\Users\me" giving "C:\Users\me".
    if (auto profile = environment_path("USERPROFILE")) return profile;
    if (auto home_path = environment_path("HOMEPATH")) {
        const fs::path drive = environment_path("HOMEDRIVE").value_or(fs::path());
        return fs::path(drive.native() + home_path->native());
    }
    return std::nullopt;
#else
    // An empty HOME is skipped in favour of the password entry of the effective user.
    if (auto home = environment_path("HOME"); home && !home->empty()) return home;
    return passwd_home_of_uid(geteuid());
#endif
}

fs::path expand_user(const fs::path& path) {
    const auto& native = path.native();
    if (native.empty() || native.front() != native_char('~')) return path;
    std::size_t end = 1;
    while (end < native.size() && !is_separator(native[end])) ++end;
    const auto name = native.substr(1, end - 1);

    std::optional<fs::path> home = home_folder();
#ifdef _WIN32
    // On Windows another user's home is taken as a sibling of the current one, and only when the
    // current home folder is named after USERNAME; otherwise the path cannot be expanded.
    if (!name.empty() && home) {
        const std::wstring current = environment_text(L"USERNAME").value_or(std::wstring());
        if (name != current) {
            if (current != home->filename().native()) throw_unexpandable(path);
            home = home->parent_path() / name;
        }
    }
#else
    if (!name.empty()) home = passwd_home_of_name(name);
#endif
    if (!home) throw_unexpandable(path);

    auto expanded = home->native();
    while (!expanded.empty() && is_separator(expanded.back())) expanded.pop_back();
    expanded += native.substr(end);
    // A home of "/" with a bare "~" leaves nothing, which becomes the root separator.
    if (expanded.empty()) expanded = fs::path::string_type(1, fs::path::preferred_separator);
    return fs::path(expanded);
}

fs::path local_app_data() {
    if (auto value = environment_path("LOCALAPPDATA")) return *value;
#ifndef _WIN32
    // XDG_DATA_HOME counts only when absolute; a relative value falls through to the home folder.
    if (auto xdg = environment_path("XDG_DATA_HOME"); xdg && xdg->is_absolute()) return *xdg;
#endif
    const std::optional<fs::path> home = home_folder();
    if (!home)
        throw RuntimeError(QStringLiteral("The user's home folder could not be determined."));
#ifdef _WIN32
    return *home / "AppData" / "Local";
#else
    return *home / ".local" / "share";
#endif
}

fs::path resolve_path(const fs::path& path) {
    fs::path resolved =
        translate_filesystem_errors([&] { return fs::weakly_canonical(fs::absolute(path)); });
    // A path ending in a separator can keep an empty last element, so "/a/b/" becomes "/a/b"; the
    // root has no relative part and stays.
    if (resolved.filename().empty() && resolved.has_relative_path())
        resolved = resolved.parent_path();
    return resolved;
}

void replace_file(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // Write-through makes the call return only once the move is on disk; an existing target is
    // replaced.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw_last_error(from);
#else
    translate_filesystem_errors([&] { fs::rename(from, to); });
#endif
}

void rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        // An existing target is reported against to; the code is set back so throw_last_error
        // reads it for the source.
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            throw_filesystem_error(std::make_error_code(std::errc::file_exists), to);
        SetLastError(code);
        throw_last_error(from);
    }
#else
#ifdef __linux__
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error == EEXIST) throw_errno(EEXIST, to);
    // EINVAL, ENOSYS and ENOTSUP mean the kernel or file system lacks the call or flag, so only
    // these fall through to link and unlink; anything else is raised.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) throw_errno(error, from);
#endif
    // No atomic no-replace rename here: a hard link refuses an existing target.
    if (link(from.c_str(), to.c_str()) != 0) {
        const int link_error = errno;
        throw_errno(link_error, link_error == EEXIST ? to : from);
    }
    if (unlink(from.c_str()) != 0) {
        const int unlink_error = errno;
        // If the source cannot be unlinked, the new link is removed again so the file keeps only
        // its old name.
        unlink(to.c_str());
        throw_errno(unlink_error, from);
    }
#endif
}

void copy_file_to_disk(const fs::path& from, const fs::path& to) {
    // The new file may carry a hidden working name: what fails in making it
    // is told of the folder it is made in.
    const fs::path folder = to.parent_path();
#ifdef _WIN32
    // TRUE makes CopyFileW refuse an existing target; each error is reported against the target,
    // the source or the folder by its code.
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) throw_last_error(to);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_SHARING_VIOLATION) throw_last_error(from);
        throw_last_error(folder);
    }
    const HANDLE file = CreateFileW(to.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw_last_error(folder);
    const BOOL flushed = FlushFileBuffers(file);
    // The error code is taken before CloseHandle can change it, then restored for
    // throw_last_error.
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!flushed) {
        SetLastError(code);
        throw_last_error(folder);
    }
    // On Windows the hook runs after the handle is closed; on other systems it runs before the
    // close.
    report_flushed(to);
#else
    const Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) throw_errno(errno, from);
    struct stat status {};
    if (fstat(source.get(), &status) != 0) throw_errno(errno, from);
    // O_EXCL refuses an existing target, and the new file takes the source's permission bits,
    // subject to the umask.
    Descriptor copy(
        open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0777));
    if (copy.get() < 0) throw_errno(errno, errno == EEXIST ? to : folder);
    // Copies through a 1 MiB buffer, retrying reads cut short by a signal; a zero read ends the
    // source.
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw_errno(errno, from);
        if (got == 0) break;
        if (!write_all(copy.get(), buffer.data(), static_cast<std::size_t>(got)))
            throw_errno(errno, folder);
    }
    // The data is synced before the hook is told and before the close, whose own failure is still
    // raised.
    if (fsync(copy.get()) != 0) throw_errno(errno, folder);
    report_flushed(to);
    if (!copy.close()) throw_errno(errno, folder);
#endif
}

void set_flush_hook_for_testing(std::function<void(const fs::path&)> hook) {
    flush_hook() = std::move(hook);
}

SystemDescription system_description() {
#ifdef _WIN32
    return {QStringLiteral("Windows"), QSysInfo::productVersion(),
            QSysInfo::currentCpuArchitecture()};
#else
    utsname names{};
    if (uname(&names) != 0) return {};
    return {QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
            QString::fromLocal8Bit(names.machine)};
#endif
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Any error, such as a path that does not exist, gives false.
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

bool paths_equal(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    // Separators are made uniform and the texts compared ordinally ignoring case, so "C:/Data"
    // equals "c:\data".
    const std::wstring left = fs::path(a).make_preferred().native();
    const std::wstring right = fs::path(b).make_preferred().native();
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
#else
    return a == b;
#endif
}

QString to_qstring(const fs::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    // Non-Windows paths are bytes, decoded with Qt's local file-name encoding; to_path uses the
    // matching encoding back.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

fs::path to_path(const QString& text) {
#ifdef _WIN32
    return fs::path(text.toStdWString());
#else
    return fs::path(QFile::encodeName(text).toStdString());
#endif
}

}  // namespace vaspen::platform
