#pragma once

// What the tests of files beside a database compare: the names and bytes of
// a folder's files, and the text of the error an action raised.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/store_fixtures.h"

namespace vaspen::test {

// The names and bytes of the files in `folder` (a folder in it: no bytes).
inline std::map<std::string, QByteArray> folder_contents(const std::filesystem::path& folder) {
    std::map<std::string, QByteArray> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_regular_file() ? read_file(entry.path()) : QByteArray();
    return contents;
}

// Puts `folder`'s files back as `contents` holds them: files it does not
// name go, the others get their bytes back. Folders in it are left alone.
inline void restore_folder(const std::filesystem::path& folder,
                           const std::map<std::string, QByteArray>& contents) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && !contents.count(entry.path().filename().string()))
            std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : contents)
        if (!std::filesystem::is_directory(folder / name)) write_file(folder / name, bytes);
}

// What an error of kind E raised by `action` says, or "<none>".
template <typename E>
QString message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error.message();
    }
    return QStringLiteral("<none>");
}

}  // namespace vaspen::test
