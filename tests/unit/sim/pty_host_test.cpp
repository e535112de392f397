/*
 * Runs PtyHost on a real pseudo-terminal in real time and talks to it through SerialClient as a
 * host would, so waits and deadlines are wall-clock durations. The cases cover answering only at
 * the configured line rate, programming frames written in pieces, and unplug and replug with a
 * symbolic link that follows the device. They also cover timed faults, counters kept across
 * clients, live changes through withModel, stopping, and refusing to overwrite a file. Small
 * helpers check paths with stat, tell a new terminal from an old one by its change time, and poll
 * a condition until a time limit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "protocol/frames.h"
#include "serial_client.h"
#include "sim/pty_host.h"

namespace ts::sim {
namespace {

using namespace std::chrono_literals;
using test::SerialClient;

bool exists(const std::string& path) {
    struct stat st {};
    // An empty path counts as absent without calling stat.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

/// When the terminal at `path` was made (its inode's change time); nullopt when absent.
std::optional<std::pair<long, long>> madeAt(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The pair compares seconds first and nanoseconds second, which the later-than test in
    // goneFrom relies on.
    return std::pair<long, long>{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

/// True when the terminal made at `before` is no longer at `path`. Another test running
/// at the same time may be given the same pts number at once; that is a new terminal.
bool goneFrom(const std::string& path, const std::optional<std::pair<long, long>>& before) {
    const auto now = madeAt(path);
    // A path that exists now but was made later holds a different terminal, so the old one counts
    // as gone. With no earlier time known, only absence counts.
    return !now || (before && *now > *before);
}

// Checks every 10 ms until the limit, then once more, so a condition that becomes true right at
// the deadline still counts.
bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (holds()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return holds();
}

/// A folder of its own for symbolic links, removed with what is left in it.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/turnscope-sim-test-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place; if it fails, the path stays empty.
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    // Removes the folder with anything left in it, including links the host did not remove.
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string headerOf(const ByteString& reply) {
    // The first 9 characters are the echoed letter and the start of the identification text,
    // enough to tell a real answer from noise.
    return textOf(reply).substr(0, 9);
}

struct RateCase {
    std::uint32_t deviceRate;
    std::uint32_t clientRate;
    bool answers;
};

class PtyRateGate : public testing::TestWithParam<RateCase> {};

TEST_P(PtyRateGate, IdentifiesOnlyAtTheDevicesRate) {
    const RateCase k = GetParam();
    SimConfig c;
    c.baudRate = k.deviceRate;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(k.clientRate));

    // 42 is the length of an identification reply. The device sees whatever rate the client set,
    // as lineRate shows, and answers properly only when that rate matches its own.
    const ByteString reply = client.transact(protocol::plainFrame('v'), 42);
    EXPECT_EQ(host.stats().lineRate, k.clientRate);
    if (k.answers) {
        ASSERT_EQ(reply.size(), 42u);
        EXPECT_EQ(headerOf(reply), "vVemra-2 ");
    } else {
        // At a wrong rate the device sends noise at least as long as a real reply, and the 'v' is
        // never counted as received.
        EXPECT_GE(reply.size(), 42u) << "a full-length burst of garbage";
        EXPECT_NE(headerOf(reply), "vVemra-2 ");
        EXPECT_EQ(host.stats().received('v'), 0u);
    }
}

// Near misses, 921600 against 1000000 and 256000 against 250000, must still be refused.
INSTANTIATE_TEST_SUITE_P(
    StandardAndNonStandardRates, PtyRateGate,
    testing::Values(RateCase{115200, 115200, true}, RateCase{128000, 128000, true},
                    RateCase{230400, 230400, true}, RateCase{256000, 256000, true},
                    RateCase{500000, 500000, true}, RateCase{1000000, 1000000, true},
                    RateCase{921600, 921600, true}, RateCase{115200, 128000, false},
                    RateCase{128000, 115200, false}, RateCase{921600, 1000000, false},
                    RateCase{256000, 250000, false}));

TEST(PtyHost, WrongRateCanBeSilent) {
    SimConfig c;
    c.wrongRate = WrongRateMode::Silence;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(230400));
    // In Silence mode a wrong rate gets nothing back; switching to 115200 brings answers without
    // restarting the host.
    EXPECT_TRUE(client.transact(protocol::plainFrame('v'), 42).empty());
    ASSERT_TRUE(client.setRate(115200));
    EXPECT_EQ(client.transact(protocol::plainFrame('v'), 42).size(), 42u);
}

TEST(PtyHost, ProgrammingFrameWrittenByteByByteTakesEffect) {
    SimConfig c;
    c.frameGapMs = 60000;  // a busy machine's pauses between a frame's bytes count for nothing
    c.speedRpm = 0;
    c.startTurns = 7;
    c.startPosition = 300;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(115200));

    const ByteString before = client.transact(protocol::plainFrame('1'), 6);
    ASSERT_EQ(before, (ByteString{'1', 0x00, 0x07, 0x00, 0x25, 0x82}));  // 300 << 5 | 2

    // purge drops anything pending, so the checks below see only what these frames produce.
    client.purge();
    ASSERT_TRUE(client.write(protocol::multiturnZeroFrame(), 2ms));
    ASSERT_TRUE(client.write(protocol::zeroOffsetFrame(300), 2ms));
    // The host handles bytes on its own schedule, so the test waits until the 'Z' count reaches 1
    // before checking the effect.
    ASSERT_TRUE(host.waitForStats([](const SimStats& s) { return s.programmed('Z') == 1; }, 2s));
    EXPECT_TRUE(client.read(1, 50ms).empty()) << "programming frames get no reply";
    // After the multiturn zero and a zero offset of 300, turns and position both read 0, with only
    // the 0x02 bit set in the last byte.
    EXPECT_EQ(client.transact(protocol::plainFrame('1'), 6),
              (ByteString{'1', 0x00, 0x00, 0x00, 0x00, 0x02}));
    EXPECT_EQ(host.stats().programmed('M'), 1u);
    EXPECT_EQ(host.stats().model.droppedFrames, 0u);
}

TEST(PtyHost, UnplugClosesTheLineAndReplugComesBackAtTheLink) {
    TempDir dir;
    SimConfig c;
    c.link = dir.file("ttyVEMRA");
    PtyHost host;
    std::string error;
    ASSERT_TRUE(host.start(c, &error)) << error;
    const std::string first = host.devicePath();
    const auto firstMade = madeAt(first);
    ASSERT_TRUE(firstMade);
    ASSERT_TRUE(exists(c.link));

    SerialClient client;
    ASSERT_TRUE(client.open(c.link));
    ASSERT_TRUE(client.setRate(115200));
    ASSERT_EQ(client.transact(protocol::plainFrame('v'), 42).size(), 42u);

    host.unplug();
    EXPECT_FALSE(host.plugged());
    EXPECT_TRUE(host.devicePath().empty());
    EXPECT_FALSE(client.write(protocol::plainFrame('v'))) << "writes fail on a pulled cable";
    EXPECT_TRUE(client.read(1, 100ms).empty());
    EXPECT_TRUE(goneFrom(first, firstMade)) << "the device path is gone";
    EXPECT_FALSE(exists(c.link)) << "and so is the link";
    SerialClient stranger;
    // While the link is missing, a new client cannot open it.
    EXPECT_FALSE(stranger.open(c.link));
    client.close();

    // Replug makes a new terminal, points the link at it and power-cycles the model, as the
    // counters at the end show.
    host.replug();
    EXPECT_TRUE(host.plugged());
    ASSERT_TRUE(exists(host.devicePath()));
    ASSERT_TRUE(client.open(c.link)) << "the link points at the new device";
    ASSERT_TRUE(client.setRate(115200));
    EXPECT_EQ(headerOf(client.transact(protocol::plainFrame('v'), 42)), "vVemra-2 ");
    const SimStats s = host.stats();
    EXPECT_EQ(s.unplugs, 1u);
    EXPECT_EQ(s.replugs, 1u);
    EXPECT_EQ(s.model.powerCycles, 1u);
}

TEST(PtyHost, UnpluggedFaultTakesTheDeviceAwayForItsWindow) {
    SimConfig c;
    c.fault.mode = FaultMode::Unplugged;
    c.fault.afterMs = 300;
    c.fault.forMs = 400;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    const std::string first = host.devicePath();
    SerialClient client;
    ASSERT_TRUE(client.open(first));
    // The unplug comes 300 ms after start and lasts 400 ms, and eventually waits up to 3 s for
    // each change. The old path may be gone afterwards, so the client reopens at the path the host
    // reports now.
    ASSERT_TRUE(eventually([&] { return !host.plugged(); }));
    EXPECT_FALSE(client.write(protocol::plainFrame('v')));
    ASSERT_TRUE(eventually([&] { return host.plugged(); }));
    client.close();
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(115200));
    EXPECT_EQ(client.transact(protocol::plainFrame('v'), 42).size(), 42u);
}

TEST(PtyHost, SplitReplyArrivesInTimedPieces) {
    SimConfig c;
    c.fault.mode = FaultMode::Split;
    c.fault.splitPieces = 2;
    c.fault.splitGapMs = 200;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(115200));
    client.purge();
    ASSERT_TRUE(client.write(protocol::plainFrame('v')));
    // The 42-byte reply comes in two pieces of 21 bytes; within 100 ms only the first has arrived,
    // and the second follows 200 ms later.
    const ByteString early = client.read(42, 100ms);
    EXPECT_EQ(early.size(), 21u);
    ByteString all = early;
    const ByteString rest = client.read(21, 1s);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(headerOf(all), "vVemra-2 ");
    EXPECT_EQ(all.size(), 42u);
}

TEST(PtyHost, LateReplyMissesA300MsTransaction) {
    SimConfig c;
    c.fault.mode = FaultMode::Late;
    c.fault.lateMs = 450;
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(115200));
    // 450 ms late is past the 300 ms deadline, so the transaction gets nothing; the reply still
    // comes and is read afterwards.
    EXPECT_TRUE(client.transact(protocol::plainFrame('v'), 42, 300ms).empty());
    EXPECT_EQ(client.read(42, 1s).size(), 42u) << "it does come, too late";
}

TEST(PtyHost, CountsDebugFramesAndSurvivesClientsComingAndGoing) {
    PtyHost host;
    ASSERT_TRUE(host.start(SimConfig{}));
    // Each round opens a new client on the same terminal, and the answer counts carry over: 3 'D'
    // replies and one 'G' per round make 6 and 2.
    for (int round = 0; round < 2; ++round) {
        SerialClient client;
        ASSERT_TRUE(client.open(host.devicePath()));
        ASSERT_TRUE(client.setRate(115200));
        EXPECT_EQ(client.transact(protocol::debugUnlockFrame(), 5).size(), 5u);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(client.transact(protocol::plainFrame('G'), 1), ByteString{'G'});
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(client.transact(protocol::plainFrame('D'), 129).size(), 129u);
        }
    }
    EXPECT_EQ(host.stats().answered('D'), 6u);
    EXPECT_EQ(host.stats().answered('G'), 2u);
}

TEST(PtyHost, WithModelChangesTheDeviceWhileServing) {
    PtyHost host;
    ASSERT_TRUE(host.start(SimConfig{}));
    SerialClient client;
    ASSERT_TRUE(client.open(host.devicePath()));
    ASSERT_TRUE(client.setRate(115200));
    ASSERT_EQ(client.transact(protocol::plainFrame('1'), 6).size(), 6u);
    // The callback gets the model and the host's present time; a Silent fault set this way leaves
    // the next '1' unanswered.
    host.withModel([](DeviceModel& m, std::uint64_t now) {
        SimFault f;
        f.mode = FaultMode::Silent;
        m.setFault(f, now);
    });
    EXPECT_TRUE(client.transact(protocol::plainFrame('1'), 6).empty());
}

TEST(PtyHost, StopIsQuickAndCleansUp) {
    TempDir dir;
    SimConfig c;
    c.link = dir.file("ttyStop");
    PtyHost host;
    ASSERT_TRUE(host.start(c));
    std::string error;
    // A second start on a running host fails and explains why in error.
    EXPECT_FALSE(host.start(c, &error)) << "one device per host";
    EXPECT_FALSE(error.empty());
    const std::string path = host.devicePath();
    const auto made = madeAt(path);
    const auto begin = std::chrono::steady_clock::now();
    // stop must finish within 500 ms, remove both the terminal and the link, and leave the host
    // not running.
    host.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
    EXPECT_FALSE(host.running());
    EXPECT_TRUE(goneFrom(path, made));
    EXPECT_FALSE(exists(c.link));
    host.stop();  // again: nothing happens
    ASSERT_TRUE(host.start(c)) << "a stopped host starts again";
}

TEST(PtyHost, RefusesToReplaceAFileThatIsNoLink) {
    TempDir dir;
    SimConfig c;
    c.link = dir.file("precious");
    // A plain file where the link would go must stay untouched: start fails, the error names the
    // path, and the file keeps its text.
    std::ofstream(c.link) << "keep me";
    PtyHost host;
    std::string error;
    EXPECT_FALSE(host.start(c, &error));
    EXPECT_NE(error.find("precious"), std::string::npos) << error;
    std::ifstream in(c.link);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

}  // namespace
}  // namespace ts::sim
