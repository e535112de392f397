#pragma once

// A tiny serial device on a pseudo-terminal, for the tests of the real serial line.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace ts::test {

/// Echoes every byte it receives, upper-cased, unless told to keep quiet.
class EchoDevice {
  public:
    EchoDevice() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        path_ = name;
        thread_ = std::thread([this] { run(); });
    }
    ~EchoDevice() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& path() const { return path_; }
    /// The device goes away, as an unplugged adapter does: its end of the line is closed.
    void hangUp() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    std::atomic<bool> quiet{false};

  private:
    void run() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            unsigned char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            if (quiet) continue;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] >= 'a' && buf[i] <= 'z')
                    buf[i] = static_cast<unsigned char>(buf[i] - 32);
            }
            if (::write(master_, buf, static_cast<size_t>(n)) < 0) return;
        }
    }
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace ts::test
