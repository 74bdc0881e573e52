#pragma once

// A full disk for this process: while a FileSizeLimit lives, every write
// past `bytes` into any file fails (the process's file-size limit, with the
// signal that the limit sends ignored, so that the write itself fails).
// That includes a test's own output when it goes to a file, so checks belong
// after its scope. Linux only.

#include <signal.h>
#include <sys/resource.h>

namespace vaspen::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

}  // namespace vaspen::test
