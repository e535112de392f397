// The real QSerialPort line against a tiny echo device on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <ctime>
#include <thread>

#include "link/qserial_line.h"
#include "link/transaction.h"
#include "util/clock.h"

namespace ts {
namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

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

TEST(QSerialLinePty, ExchangesBytesAndWaitsWithoutBurningCpu) {
    EchoDevice device;
    ASSERT_FALSE(device.path().empty()) << "no pseudo-terminal available";
    auto line = QSerialLine::open(QString::fromStdString(device.path()));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->setRate(115200));
    EXPECT_TRUE(line->setRate(921600));

    SteadyClock clock;
    ByteString reply;
    const auto out = runTransaction(line.get(), clock, bytesOf("abc"), 3, reply);
    EXPECT_EQ(out.result, kTxOk);
    EXPECT_EQ(reply, bytesOf("ABC"));

    device.quiet = true;
    const double cpu0 = cpuSeconds();
    const std::uint32_t t0 = clock.tickCount();
    const auto silent = runTransaction(line.get(), clock, bytesOf("v"), 42, reply);
    const std::uint32_t wall = clock.tickCount() - t0;
    const double cpu = cpuSeconds() - cpu0;
    EXPECT_EQ(silent.result, kTxTimeout);
    EXPECT_TRUE(reply.empty());
    EXPECT_GE(wall, 300u);
    EXPECT_LT(wall, 600u);
    // A spinning wait would burn the whole 300 ms of CPU.
    EXPECT_LT(cpu, 0.1) << "cpu seconds spent in a silent wait";
}

TEST(QSerialLinePty, AbsentDeviceDoesNotOpen) {
    EXPECT_EQ(QSerialLine::open(QStringLiteral("/dev/turnscope-no-such-port")), nullptr);
}

}  // namespace
}  // namespace ts
