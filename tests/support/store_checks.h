#pragma once

// Small checks and scoped settings the store's file-operation tests share.

#include <QDir>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "sqlite_helper.h"

namespace vaspen::test {

// Whether the encrypted file at `path` opens with `password`.
inline bool opens_with(const std::filesystem::path& path, const QString& password) {
    try {
        Database::_open_encrypted(path, password).close();
        return true;
    } catch (const Error&) {
        return false;
    }
}

// The keys of the vaspen records behind `connection`, in id order.
inline QStringList keys_of(Connection& connection) {
    QStringList keys;
    for (const Row& row :
         connection.query(QStringLiteral("SELECT vp_key FROM vaspen ORDER BY vp_ID")))
        keys << row[0].text();
    return keys;
}

// Raises at one step of the store's operations while it lives.
class FailAt {
public:
    explicit FailAt(Database::Step step) {
        Database::set_step_hook_for_testing([step](Database::Step reached) {
            if (reached == step) throw SqlCipherDatabaseError(QStringLiteral("forced failure"));
        });
    }
    ~FailAt() { Database::set_step_hook_for_testing({}); }
};

// Runs with the current directory set to `folder`.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const QString& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~ScopedCurrentDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

}  // namespace vaspen::test
