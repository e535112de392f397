// The real QSerialPort line against a tiny echo device on a pseudo-terminal.
#include <gtest/gtest.h>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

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
    // A spinning wait would burn the whole 300 ms of CPU.
    EXPECT_LT(cpu, 0.1) << "cpu seconds spent in a silent wait";
}

TEST(QSerialLinePty, PurgingDropsEveryReceivedByteAndAGoneDeviceFailsTheWrite) {
    test::EchoDevice device;
    ASSERT_FALSE(device.path().empty()) << "no pseudo-terminal available";
    auto line = QSerialLine::open(QString::fromStdString(device.path()));
    ASSERT_NE(line, nullptr);

    // Written bytes leave in order; their echoes wait in the driver, then in the port's
    // own buffer once counted: a purge drops them wherever they are.
    for (const char c : std::string("xyz")) EXPECT_TRUE(line->writeByte(std::uint8_t(c)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    line->purgeInput();
    EXPECT_EQ(line->bytesWaiting(), 0);
    for (const char c : std::string("pq")) EXPECT_TRUE(line->writeByte(std::uint8_t(c)));
    while (line->bytesWaiting() < 2 && line->waitForBytes(500)) {
    }
    ASSERT_EQ(line->bytesWaiting(), 2);
    line->purgeInput();
    EXPECT_EQ(line->bytesWaiting(), 0);
    EXPECT_TRUE(line->writeByte('r'));
    EXPECT_TRUE(line->waitForBytes(500));
    EXPECT_EQ(line->read(8), bytesOf("R"));

    device.hangUp();
    EXPECT_FALSE(line->writeByte('s'));
}

TEST(QSerialLinePty, AbsentDeviceDoesNotOpen) {
    EXPECT_EQ(QSerialLine::open(QStringLiteral("/dev/turnscope-no-such-port")), nullptr);
}

}  // namespace
}  // namespace ts
