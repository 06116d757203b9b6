#pragma once
// A file-size limit (ulimit -f) for the life of the object: the kernel then refuses writes past
// it with EFBIG, as a full disk refuses them with ENOSPC.
#include <sys/resource.h>

#include <csignal>

namespace sleevit::test {

class FileSizeLimit {
public:
    // With `ignoreSignal` false the signal keeps its default action, which ends the process: the
    // code under test must ignore it itself.
    explicit FileSizeLimit(rlim_t bytes, bool ignoreSignal = true) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

}  // namespace sleevit::test
