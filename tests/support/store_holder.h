#pragma once

// Drives the store_holder helper program: another process that keeps an
// encrypted database busy (a reader's snapshot or the write lock), or open
// after committing a record of its own, until the holder goes out of scope.

#include <QProcess>
#include <QString>
#include <filesystem>

namespace vaspen::test {

class StoreHolder {
public:
    enum class Mode { read, write, commit };

    // Starts the process and waits until it holds the file; a failure is
    // reported through GoogleTest and leaves `holding()` false.
    StoreHolder(const std::filesystem::path& database, const QString& password, Mode mode);
    ~StoreHolder();
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;

    bool holding() const { return holding_; }
    // Lets go of the file and waits for the process to end.
    void release();

private:
    QProcess process_;
    bool holding_ = false;
};

}  // namespace vaspen::test
