#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace ts::test {

/// Lowers the largest file this process may write to `bytes` and ignores SIGXFSZ, so a
/// write past it fails with EFBIG the way a full disk fails with ENOSPC: the bytes that
/// fit are written, the rest is refused. Restores both on destruction.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (sigaction(SIGXFSZ, &ignore, &oldAction_) != 0) throw std::runtime_error("sigaction");
        if (getrlimit(RLIMIT_FSIZE, &oldLimit_) != 0) throw std::runtime_error("getrlimit");
        struct rlimit lowered = oldLimit_;
        lowered.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("setrlimit");
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &oldLimit_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit oldLimit_ {};
    struct sigaction oldAction_ {};
};

}  // namespace ts::test
#endif
