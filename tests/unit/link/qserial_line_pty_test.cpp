// The real QSerialPort line against a tiny echo device on a pseudo-terminal.
#include <gtest/gtest.h>
#include <ctime>

#include "echo_device.h"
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

TEST(QSerialLinePty, ExchangesBytesAndWaitsWithoutBurningCpu) {
    test::EchoDevice device;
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
