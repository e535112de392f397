/*
 * Tests the simulated device's programming frames and its frame parser by feeding bytes to
 * DeviceModel at chosen millisecond times. The fixture starts a still 18-bit multiturn encoder at
 * count 1000 of turn 5. It writes each frame a byte at a time and checks that no byte gets a
 * reply, then reads the effect through '1' polls, power cycles and the model's counters. The
 * framing cases check the limit on the gap between bytes, bytes inside a payload, broken prefixes
 * and unknown commands.
 */
#include <gtest/gtest.h>

#include "model_support.h"

namespace ts::sim {
namespace {

using test::ask;
using test::decodePosition;
using test::partNumber;
using test::standing;

/// A standing 18-bit multiturn encoder at position 1000, turn 5.
class SimProgramming : public testing::Test {
  protected:
    static SimConfig config() {
        SimConfig c = standing();
        c.partNumber = partNumber(18, true);
        c.startPosition = 1000;
        c.startTurns = 5;
        return c;
    }
    test::DecodedPosition read(std::uint64_t t) {
        return decodePosition(ask(model, '1', t), 2, 18, true);
    }
    /// Writes `frame` a byte every `gapMs`, starting at `t`; the time after the last byte.
    std::uint64_t send(const ByteString& frame, std::uint64_t t, std::uint64_t gapMs = 2) {
        for (const std::uint8_t b : frame) {
            EXPECT_TRUE(model.feed(b, t).empty()) << "a programming frame got an answer";
            t += gapMs;
        }
        // Bytes go at t, t + gapMs and so on; subtracting the last step gives the time of the
        // final byte, so a 5-byte frame started at 10 with gap 2 returns 18.
        return t - gapMs;
    }
    DeviceModel model{config(), 0};
};

TEST_F(SimProgramming, MultiturnZeroMakesThePresentTurnZero) {
    EXPECT_EQ(read(0).turns, 5);
    send(protocol::multiturnZeroFrame(), 10);
    EXPECT_EQ(read(100).turns, 0);
    EXPECT_EQ(read(100).singleTurn, 1000u);
    EXPECT_EQ(model.stats().programmingReceived[protocol::kCmdMultiturnZero], 1u);
}

TEST_F(SimProgramming, MultiturnCounterCountsOnFromItsNewZero) {
    // The zero takes effect when the frame's last byte arrives, some ms after 0. Moving back about
    // 262 counts a ms from count 1000, the shaft has by then crossed below the start of turn 5, so
    // the turn it is in becomes 0. The further 1.1 s then take it into turn -1.
    model.setSpeedRpm(-60, 0);  // one turn a second, backwards
    send(protocol::multiturnZeroFrame(), 0);
    EXPECT_EQ(read(1100).turns, -1);
}

TEST_F(SimProgramming, SetZeroHereSequenceEndsAtZero) {
    // The host's sequence: zero offset 2, read, zero offset with what it read, store.
    std::uint64_t t = send(protocol::zeroOffsetFrame(2), 0);
    // 1000 − 2 = 998. The next offset, 998, comes from the present reading, so the offsets add: 2
    // + 998 takes 1000 counts off in all and the reading becomes 0.
    EXPECT_EQ(read(t + 100).singleTurn, 998u);
    const std::uint32_t seen = read(t + 100).singleTurn;
    t = send(protocol::zeroOffsetFrame(seen), t + 200);
    EXPECT_EQ(read(t + 100).singleTurn, 0u);
    send(protocol::saveFrame(), t + 200);
    model.powerCycle(2000);
    EXPECT_EQ(read(2100).singleTurn, 0u) << "a stored zero survives a power cycle";
}

TEST_F(SimProgramming, UnstoredZeroIsLostAtPowerCycle) {
    send(protocol::zeroOffsetFrame(1000), 0);
    EXPECT_EQ(read(100).singleTurn, 0u);
    model.powerCycle(200);
    EXPECT_EQ(read(300).singleTurn, 1000u);
}

TEST_F(SimProgramming, ZeroOffsetWrapsAroundTheTurn) {
    const std::uint32_t cpr = 1u << 18;
    // Offsets are subtracted modulo the turn: 1000 − 1001 wraps to cpr − 1, and adding cpr + 5 on
    // top gives cpr − 6, since the whole turn drops out.
    send(protocol::zeroOffsetFrame(1001), 0);
    EXPECT_EQ(read(100).singleTurn, cpr - 1);
    send(protocol::zeroOffsetFrame(cpr + 5), 200);  // a whole turn and 5 counts
    EXPECT_EQ(read(300).singleTurn, cpr - 6);
}

TEST_F(SimProgramming, FactoryResetUndoesZeroSettingsAndRelocksDebug) {
    send(protocol::zeroOffsetFrame(500), 0);
    send(protocol::saveFrame(), 50);
    send(protocol::multiturnZeroFrame(), 100);
    model.feed(protocol::debugUnlockFrame(), 150);
    ask(model, 'G', 200);
    ASSERT_TRUE(model.debugUnlocked());
    // Clearing the latched start-up bits here means the 0x10 read after the factory reset shows
    // the reset raised them again, rather than old bits still being latched.
    model.feed(protocol::persistentResetFrame(), 1000);

    send(protocol::factoryResetFrame(), 2000);
    EXPECT_FALSE(model.debugUnlocked());
    EXPECT_EQ(read(2100).singleTurn, 1000u);
    EXPECT_EQ(read(2100).turns, 5);
    // The reset restarts the device: the start-up status bits come on again.
    EXPECT_EQ(byteAt(ask(model, 'j', 2200), 7), 0x10);
    model.powerCycle(3000);
    EXPECT_EQ(read(3100).singleTurn, 1000u) << "the stored offset is gone too";
}

TEST(SimFraming, FrameTakesAnyGapUpToTheLimit) {
    struct Case {
        std::uint64_t gapMs;
        bool accepted;
    };
    const Case cases[] = {{0, true}, {2, true}, {16, true}, {100, true}, {101, false}};
    for (const auto& k : cases) {
        SimConfig c = standing();
        c.partNumber = partNumber(18, true);
        c.startTurns = 9;
        // Bytes go at 0, gap, 2·gap and so on. A gap of exactly 100 is still within the 100 ms
        // limit; 101 is not.
        c.frameGapMs = 100;
        DeviceModel model(c);
        std::uint64_t t = 0;
        for (const std::uint8_t b : protocol::multiturnZeroFrame()) {
            model.feed(b, t);
            t += k.gapMs;
        }
        const auto turns = decodePosition(ask(model, '1', t), 2, 18, true).turns;
        // An accepted frame zeroes the turn counter from 9; a dropped one leaves 9 and adds one
        // dropped frame.
        EXPECT_EQ(turns, k.accepted ? 0 : 9) << "gap " << k.gapMs;
        EXPECT_EQ(model.stats().droppedFrames, k.accepted ? 0u : 1u) << "gap " << k.gapMs;
    }
}

TEST(SimFraming, PayloadBytesAreNeverTakenForCommands) {
    DeviceModel model(standing());
    // 0x76 is "v" and 0x31 is "1": inside a payload they are data.
    EXPECT_TRUE(model.feed(protocol::zeroOffsetFrame(0x76317631), 0).empty());
    EXPECT_EQ(model.stats().plainReceived['v'], 0u);
    EXPECT_EQ(model.stats().programmingReceived[protocol::kCmdZeroOffset], 1u);
}

TEST(SimFraming, BrokenPrefixDropsTheFrameAndTakesTheByteAfresh) {
    DeviceModel model(standing());
    // 0x71 0x2E begins a frame and 'v' breaks it, so the frame is dropped and 'v' is handled as a
    // plain command with its full identification reply.
    const ByteString reply = test::joined(model.feed(ByteString{0x71, 0x2E, 'v'}, 0));
    EXPECT_EQ(reply.size(), static_cast<std::size_t>(protocol::kIdentReplyLength));
    EXPECT_EQ(model.stats().droppedFrames, 1u);
    // A new prefix right after a broken one starts a frame.
    model.feed(ByteString{0x71, 0x71, 0x2E, 0xB4, 0x58, 0x62}, 10);
    EXPECT_EQ(model.stats().programmingReceived[protocol::kCmdPersistentReset], 1u);
}

TEST(SimFraming, UnknownProgrammingCommandIsDroppedSilently) {
    DeviceModel model(standing());
    // '1' wrapped in a programming frame is not a programming command: there is no reply, it is
    // not counted as a plain '1', and one frame is dropped.
    EXPECT_TRUE(model.feed(protocol::programmingFrame('1'), 0).empty());
    EXPECT_EQ(model.stats().plainReceived['1'], 0u);
    EXPECT_EQ(model.stats().droppedFrames, 1u);
    EXPECT_EQ(ask(model, '1', 1).size(), 6u) << "the parser is ready again";
}

TEST(SimFraming, PlainTAndProgrammedTAreDifferentCommands) {
    DeviceModel model(standing());
    // The same letter 't' has two roles. The timeout frame gets no reply and is counted as
    // programming, while plain 't' answers with 7 bytes and is counted as plain.
    EXPECT_TRUE(model.feed(protocol::timeoutFrame(20), 0).empty());
    EXPECT_EQ(ask(model, 't', 10).size(), 7u);
    EXPECT_EQ(model.stats().programmingReceived['t'], 1u);
    EXPECT_EQ(model.stats().plainReceived['t'], 1u);
}

}  // namespace
}  // namespace ts::sim
