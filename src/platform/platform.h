#pragma once

// The small layer over operating-system calls. The real call is made under
// _WIN32; elsewhere each function does the nearest honest thing, as described
// on it. Failures of the file-system functions are raised as the kinds of
// common/errors.h (FileSystemError, FileNotFoundError, FileExistsError);
// std::filesystem::filesystem_error never passes through.

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

namespace vaspen::platform {

// The Windows application user model identifier set at process start.
inline constexpr wchar_t APP_USER_MODEL_ID[] = L"Orvande Divaruzavaza.Vaspen";

// Process start, before anything else runs (steps 1 to 3):
// 1. Windows: sets the application user model id through Shell32's
//    SetCurrentProcessExplicitAppUserModelID, looked up in the Shell32 module
//    already loaded in the process (never loaded for this); skipped silently
//    when absent. Elsewhere: nothing.
// 2. Windows: removes the current directory from the DLL search order
//    (SetDllDirectoryW with the empty text). Elsewhere: nothing.
// 3. Opens the standard streams that the process lacks on the null device:
//    "NUL:" on Windows; on Linux only descriptors 0 to 2 that are closed are
//    opened on /dev/null (0 for reading, 1 and 2 for writing).
// Never raises and reports nothing.
void prepare_process() noexcept;

// The directory of the running executable, resolved (absolute, links followed).
// Raises FileSystemError when it cannot be determined.
std::filesystem::path executable_directory();

// The value of an environment variable as a path: nothing when the variable
// is not set, the empty path when it is set to the empty text. The bytes are
// taken unchanged on Linux and as UTF-16 on Windows.
std::optional<std::filesystem::path> environment_path(const char* name);

// The user's home folder, or nothing when there is none.
// Windows: USERPROFILE when set, else HOMEDRIVE (or nothing) followed by
// HOMEPATH when HOMEPATH is set. Linux: HOME when set and not empty, else the
// password database's entry of the effective user.
std::optional<std::filesystem::path> home_folder();

// Expands a leading "~" of `path`; a path whose first component does not
// begin with "~" is returned unchanged.
// - "~" becomes the home folder (home_folder()).
// - Windows: "~name" where name is USERNAME becomes the home folder; another
//   name becomes the folder of that name beside the home folder, provided the
//   home folder's own name is USERNAME.
// - Linux: "~name" becomes that user's home directory from the password
//   database.
// Raises InvalidValueError when the "~" cannot be expanded (no home folder,
// unknown user, or the Windows proviso fails).
std::filesystem::path expand_user(const std::filesystem::path& path);

// The local application data folder: LOCALAPPDATA when it is set, also when
// it is empty (the empty path); else on Windows the home folder joined with
// "AppData" and "Local"; elsewhere XDG_DATA_HOME when set to an absolute path,
// else the home folder joined with ".local" and "share". Not resolved.
// Raises RuntimeError when the home folder is needed and there is none.
std::filesystem::path local_app_data();

// Makes `path` absolute against the current directory, folds "." and "..",
// follows links and drops a trailing separator; the path need not exist
// (weakly_canonical of the absolute path). No "~" expansion.
std::filesystem::path resolve_path(const std::filesystem::path& path);

// Renames `from` to `to` in one atomic step, replacing an existing `to`
// (std::filesystem::rename; MoveFileExW with MOVEFILE_REPLACE_EXISTING on
// Windows). Raises the file-system kinds.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` only when `to` does not exist; raises
// FileExistsError and changes nothing when it does. Linux: renameat2 with
// RENAME_NOREPLACE, or, where the file system or kernel lacks it, a hard link
// followed by removing `from`. Windows: MoveFileExW without replacing.
// Raises the file-system kinds for other failures.
void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the bytes of `from` into the new file `to` and flushes them to
// disk before returning; raises FileExistsError and writes nothing when `to`
// exists. A failure to read names `from`; one to make or write `to` (a full
// disk, a read-only folder) names the folder of `to`, whose name may be a
// working one; a partial `to` is the caller's to remove. Linux: a read and
// write loop, then fsync. Windows: CopyFileW refusing an existing target,
// then FlushFileBuffers.
void copy_file_to_disk(const std::filesystem::path& from, const std::filesystem::path& to);

// Test seam: `hook` is called with `to` each time copy_file_to_disk has
// flushed it to disk. An empty hook ends it.
void set_flush_hook_for_testing(std::function<void(const std::filesystem::path&)> hook);

// True when both paths name the same existing file (std::filesystem::equivalent);
// any failure, such as a missing file, counts as not the same.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Compares two paths as the platform does: without regard to letter case on
// Windows, exactly (component by component) elsewhere. No resolving is done.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// The operating system and the processor, as the platform reports them.
struct SystemDescription {
    QString name;
    QString release;
    // The processor architecture's name; empty when the platform gives none.
    QString machine;
};

// Windows: "Windows", the product version (such as "10" or "11") and the
// processor architecture (QSysInfo). Elsewhere: uname()'s system name, release
// and machine (such as "Linux", "6.1.0-18-amd64" and "x86_64"); empty texts
// when uname() fails. Never raises.
SystemDescription system_description();

// Conversions between paths and Qt texts: UTF-16 on Windows, the file-name
// encoding (UTF-8) elsewhere.
QString to_qstring(const std::filesystem::path& path);
std::filesystem::path to_path(const QString& text);

}  // namespace vaspen::platform
