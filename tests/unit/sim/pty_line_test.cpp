// The line shape of the simulated encoder over a real pseudo-terminal: byte times and a USB
// adapter as the host sees them, and the log of the frames the device received.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "serial_client.h"
#include "sim/pty_host.h"

namespace ts::sim {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;
using test::SerialClient;

/// Longer than any reply takes on these lines, even on a busy machine; the exact times are
/// the line model's own tests.
constexpr double kBusyMachineMs = 250;

struct Arrival {
    ByteString bytes;
    double lastMs = 0;  ///< from the command's write to its reply's last byte
};

/// Writes a one-letter command and times the reply's last byte.
Arrival timedReply(SerialClient& client, char letter, std::size_t length) {
    client.purge();
    const auto t0 = std::chrono::steady_clock::now();
    Arrival a;
    if (!client.write(protocol::plainFrame(static_cast<std::uint8_t>(letter)))) return a;
    a.bytes = client.read(length, 300ms);
    a.lastMs = Ms(std::chrono::steady_clock::now() - t0).count();
    return a;
}

TEST(PtyLine, RepliesReachTheHostAsTheLineCarriesThem) {
    constexpr double kByteMs = 10.0 * 1000.0 / 115200;  // 0.087 ms
    struct Case {
        const char* name;
        LineShape shape;
        char letter;
        std::size_t length;
        double lastAtLeastMs;  ///< the reply's last byte comes no earlier
    };
    const Case cases[] = {
        {"a pseudo-terminal: all at once", {}, 'D', 129, 0},
        // One byte time for the command, then the reply's bytes one after the other.
        {"wire", {true, std::nullopt}, 'D', 129, 130 * kByteMs},
        // The first reply byte starts the timer.
        {"wire and a 16 ms adapter: a poll reply", {true, 16}, '1', 6, 2 * kByteMs + 16},
        // The first 62 bytes fill a packet and go at once, as do the next 62; the last five
        // wait for the timer that the 125th started.
        {"wire and a 16 ms adapter: a debug frame", {true, 16}, 'D', 129, 126 * kByteMs + 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimConfig c;
        c.debugNeedsUnlock = false;
        c.line = k.shape;
        PtyHost host;
        ASSERT_TRUE(host.start(c));
        SerialClient client;
        ASSERT_TRUE(client.open(host.devicePath()));
        ASSERT_TRUE(client.setRate(115200));
        const Arrival a = timedReply(client, k.letter, k.length);
        ASSERT_EQ(a.bytes.size(), k.length);
        EXPECT_EQ(a.bytes[0], static_cast<std::uint8_t>(k.letter));
        EXPECT_GE(a.lastMs, k.lastAtLeastMs);
        EXPECT_LT(a.lastMs, kBusyMachineMs);
    }
}

TEST(PtyLine, TheWireTakesItsTimeAtTheRateTheHostSet) {
    SimConfig c;
    c.debugNeedsUnlock = false;
    c.baudRate = 1000000;
    c.line.wire = true;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(1000000));
    // 130 bytes at 10 us: 1.3 ms, where 115200 bit/s takes 11.3 ms. The quickest of a few
    // tries shows it on a busy machine too.
    double quickest = kBusyMachineMs;
    for (int i = 0; i < 5; ++i) {
        const Arrival a = timedReply(client, 'D', 129);
        ASSERT_EQ(a.bytes.size(), 129u);
        EXPECT_GE(a.lastMs, 1.3);
        quickest = std::min(quickest, a.lastMs);
    }
    EXPECT_LT(quickest, 10.0);
}

/// A file name in a folder of its own, removed with the folder.
class TempFile {
  public:
    TempFile() {
        char pattern[] = "/tmp/turnscope-frames-XXXXXX";
        dir_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempFile() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path() const { return dir_ + "/frames.log"; }

  private:
    std::string dir_;
};

TEST(PtyLine, TheFrameLogHasEveryFrameTheDeviceTookInOrder) {
    TempFile log;
    SimConfig c;
    c.frameLog = log.path();
    c.frameGapMs = 60000;  // a busy machine's pauses between a frame's bytes count for nothing
    PtyHost host;
    std::string error;
    ASSERT_TRUE(host.start(c, &error)) << error;
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(115200));
    EXPECT_EQ(client.transact(protocol::plainFrame('v'), 42).size(), 42u);
    EXPECT_EQ(client.transact(protocol::plainFrame('1'), 6).size(), 6u);
    ASSERT_TRUE(client.write(protocol::zeroOffsetFrame(300), 2ms));
    ASSERT_TRUE(host.waitForStats([](const SimStats& s) { return s.programmed('Z') == 1; }, 2s));
    ASSERT_TRUE(client.setRate(230400));  // a byte at a wrong rate is no frame
    EXPECT_FALSE(client.transact(protocol::plainFrame('v'), 42).empty());
    ASSERT_TRUE(client.setRate(115200));
    EXPECT_EQ(client.transact(protocol::plainFrame('a'), 8).size(), 8u);
    host.stop();

    std::ifstream in(log.path());
    std::vector<std::string> frames;
    long long before = -1;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const long long at = std::stoll(line.substr(0, tab));
        EXPECT_GE(at, before);
        before = at;
        frames.push_back(line.substr(tab + 1));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"76", "31", "71 2E B4 58 5A 00 00 01 2C", "61"}));
}

TEST(PtyLine, AFrameLogThatCannotBeMadeStopsTheStart) {
    SimConfig c;
    c.frameLog = "/nonexistent-folder/frames.log";
    PtyHost host;
    std::string error;
    EXPECT_FALSE(host.start(c, &error));
    EXPECT_NE(error.find("frames.log"), std::string::npos) << error;
    EXPECT_FALSE(host.running());
}

}  // namespace
}  // namespace ts::sim
