// Low-latency delivery: asked of the driver when a port opens; a driver that refuses leaves
// the port as it is, and the port works.
#include "link/low_latency.h"

#include <fcntl.h>

#include <gtest/gtest.h>
#include <vector>

#include "echo_device.h"
#include "link/qserial_line.h"
#include "link/transaction.h"
#include "util/clock.h"

namespace ts {
namespace {

/// A driver that keeps its settings in memory and records what it is asked.
class FakeDriver final : public SerialDriver {
  public:
    // The driver's stored settings: a successful getSerial copies them out and a successful
    // setSerial replaces them, so a read after an accepted write sees the written values.
    serial_struct settings{};
    // Each refusal flag makes the matching call return false, but the call is still recorded
    // first, so a test can count attempts even when they are refused.
    bool refuseGet = false;
    bool refuseSet = false;
    std::vector<int> gets;  ///< the descriptor of every read
    // Every struct passed to setSerial, in order, whether it was accepted or refused.
    std::vector<serial_struct> sets;

    // Records the descriptor before checking the refusal flag; on refusal `out` is left untouched.
    bool getSerial(int fd, serial_struct& out) override {
        gets.push_back(fd);
        if (refuseGet) return false;
        out = settings;
        return true;
    }
    // The descriptor is not checked; only the requested settings are recorded.
    bool setSerial(int, const serial_struct& in) override {
        sets.push_back(in);
        if (refuseSet) return false;
        settings = in;
        return true;
    }
};

// Unrelated fields get distinctive values so the single write must carry them unchanged, with only
// ASYNC_LOW_LATENCY added to the two existing flags; the settings are read exactly once, from
// descriptor 7.
TEST(LowLatency, SetsTheFlagAndKeepsEveryOtherSetting) {
    FakeDriver driver;
    driver.settings.type = 4;
    driver.settings.baud_base = 24000000;
    driver.settings.flags = ASYNC_SKIP_TEST | ASYNC_SPD_CUST;
    driver.settings.custom_divisor = 13;
    EXPECT_TRUE(requestLowLatency(7, driver));
    ASSERT_EQ(driver.sets.size(), 1u);
    const serial_struct& sent = driver.sets.front();
    EXPECT_EQ(sent.flags, ASYNC_SKIP_TEST | ASYNC_SPD_CUST | ASYNC_LOW_LATENCY);
    EXPECT_EQ(sent.type, 4);
    EXPECT_EQ(sent.baud_base, 24000000);
    EXPECT_EQ(sent.custom_divisor, 13);
    EXPECT_EQ(driver.gets, std::vector<int>{7});
}

// An already-set flag is granted with no write; a failed read is not granted and nothing is
// written; a refused write is attempted once and is reported as not granted.
TEST(LowLatency, AlreadyOnIsLeftAloneAndARefusalIsReported) {
    struct Case {
        const char* name;
        bool alreadyOn, refuseGet, refuseSet;
        bool granted;
        std::size_t sets;
    };
    const Case cases[] = {
        {"already on", true, false, false, true, 0},
        {"no settings to read (a pseudo-terminal)", false, true, false, false, 0},
        {"the driver refuses the change", false, false, true, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeDriver driver;
        // The flags start either with only the low-latency bit or with none, so the first case
        // needs no change.
        driver.settings.flags = k.alreadyOn ? ASYNC_LOW_LATENCY : 0;
        driver.refuseGet = k.refuseGet;
        driver.refuseSet = k.refuseSet;
        EXPECT_EQ(requestLowLatency(3, driver), k.granted);
        EXPECT_EQ(driver.sets.size(), k.sets);
    }
}

// With the driver passed in, opening the port asks the driver once and lowLatency() reports the
// outcome; in every case the line must still exchange bytes with the echo device.
TEST(LowLatency, AskedForWhenAPortOpensAndARefusalLeavesTheLineWorking) {
    test::EchoDevice device;
    ASSERT_FALSE(device.path().empty()) << "no pseudo-terminal available";
    SteadyClock clock;
    struct Case {
        const char* name;
        bool refuseGet, refuseSet;
        bool lowLatency;
    };
    const Case cases[] = {
        {"granted", false, false, true},
        {"refused on reading", true, false, false},
        {"refused on writing", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeDriver driver;
        driver.refuseGet = k.refuseGet;
        driver.refuseSet = k.refuseSet;
        auto line = QSerialLine::open(QString::fromStdString(device.path()), driver);
        ASSERT_NE(line, nullptr);
        // Asked once, of the port's own open descriptor.
        ASSERT_EQ(driver.gets.size(), 1u);
        // fcntl(F_GETFD) returns -1 for a closed descriptor, so this checks that the recorded
        // descriptor is still open while the line lives, and isatty that it is the terminal
        // itself.
        EXPECT_NE(fcntl(driver.gets.front(), F_GETFD), -1);
        EXPECT_TRUE(isatty(driver.gets.front()));
        EXPECT_EQ(line->lowLatency(), k.lowLatency);
        EXPECT_TRUE(line->setRate(115200));
        ByteString reply;
        // The device echoes "lo" upper-cased, so "LO" shows the line works even after a refusal.
        EXPECT_EQ(runTransaction(line.get(), clock, bytesOf("lo"), 2, reply).result, kTxOk);
        EXPECT_EQ(reply, bytesOf("LO"));
    }
}

TEST(LowLatency, APseudoTerminalRefusesTheRealRequestAndOpensAsItIs) {
    test::EchoDevice device;
    ASSERT_FALSE(device.path().empty()) << "no pseudo-terminal available";
    // Without a driver argument the real request is made; the pseudo-terminal refuses it, and the
    // line still opens and exchanges bytes.
    auto line = QSerialLine::open(QString::fromStdString(device.path()));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->lowLatency());
    SteadyClock clock;
    ByteString reply;
    EXPECT_TRUE(line->setRate(115200));
    EXPECT_EQ(runTransaction(line.get(), clock, bytesOf("x"), 1, reply).result, kTxOk);
    EXPECT_EQ(reply, bytesOf("X"));
}

}  // namespace
}  // namespace ts
