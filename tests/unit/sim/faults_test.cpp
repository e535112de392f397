/*
 * Tests fault injection in the simulated device. Each fault mode reshapes the reply to '1'
 * compared with a fault-free twin built at the same time. Further tests cover even split pieces, a
 * short fault that removes a whole reply, time windows counted from creation or from a fault set
 * while running, and faults limited to named commands. Unplugging removes the device for a window
 * and brings it back power-cycled. A wrong line rate gives garbage or silence, counts no command
 * and drops a frame it interrupts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model_support.h"

namespace ts::sim {
namespace {

using test::ask;
using test::joined;
using test::standing;

/// The reply to "1" of a fault-free twin, for comparison.
ByteString goodReply(const SimConfig& c, std::uint64_t t) {
    // Only the fault is cleared: position, delay and time stay as given, so the twin's reply is
    // exactly what the faulty model would have sent without its fault.
    SimConfig clean = c;
    clean.fault = SimFault{};
    DeviceModel twin(clean);
    return ask(twin, '1', t);
}

TEST(SimFaults, EachModeShapesTheReply) {
    struct Case {
        FaultMode mode;
        std::function<void(const Emissions&, const ByteString& good)> check;
    };
    const Case cases[] = {
        {FaultMode::None,
         [](const Emissions& e, const ByteString& good) {
             ASSERT_EQ(e.size(), 1u);
             // Without a fault, the whole reply comes as one emission after the configured reply
             // delay of 5 ms.
             EXPECT_EQ(e[0], (Emission{good, 5}));
         }},
        {FaultMode::Silent, [](const Emissions& e, const ByteString&) { EXPECT_TRUE(e.empty()); }},
        {FaultMode::Garbage,
         [](const Emissions& e, const ByteString& good) {
             ASSERT_EQ(e.size(), 1u);
             EXPECT_EQ(e[0].bytes.size(), good.size());
             // Garbage keeps the reply's length but sets the top bit of every byte.
             for (const std::uint8_t b : e[0].bytes) EXPECT_GE(b, 0x80);
         }},
        {FaultMode::Short,
         [](const Emissions& e, const ByteString& good) {
             ASSERT_EQ(e.size(), 1u);
             // Short drops the last `shortBy` = 2 bytes and keeps the reply delay.
             EXPECT_EQ(e[0], (Emission{ByteString(good.begin(), good.end() - 2), 5}));
         }},
        {FaultMode::Split,
         [](const Emissions& e, const ByteString& good) {
             // The six-byte reply to '1' becomes three two-byte pieces, at 5, 35 and 65 ms: the
             // reply delay, then one 30 ms gap for each later piece.
             ASSERT_EQ(e.size(), 3u);
             EXPECT_EQ(joined(e), good);
             EXPECT_EQ(e[0].delayMs, 5u);
             EXPECT_EQ(e[1].delayMs, 35u);
             EXPECT_EQ(e[2].delayMs, 65u);
             for (const auto& piece : e) EXPECT_EQ(piece.bytes.size(), 2u);
         }},
        {FaultMode::Late,
         [](const Emissions& e, const ByteString& good) {
             ASSERT_EQ(e.size(), 1u);
             // Late replaces the 5 ms reply delay with 400 ms rather than adding to it.
             EXPECT_EQ(e[0], (Emission{good, 400}));
         }},
        {FaultMode::Unplugged,
         [](const Emissions& e, const ByteString&) { EXPECT_TRUE(e.empty()); }},
    };
    for (const auto& k : cases) {
        SimConfig c = standing();
        c.startPosition = 4711;
        c.replyDelayMs = 5;
        c.fault.mode = k.mode;
        c.fault.shortBy = 2;
        c.fault.splitPieces = 3;
        c.fault.splitGapMs = 30;
        c.fault.lateMs = 400;
        DeviceModel model(c);
        SCOPED_TRACE(faultModeName(k.mode));
        k.check(model.feed('1', 100), goodReply(c, 100));
    }
}

TEST(SimFaults, SplitPiecesAreAsEvenAsTheyCome) {
    SimConfig c = standing();
    c.fault.mode = FaultMode::Split;
    c.fault.splitPieces = 4;
    DeviceModel model(c);
    std::vector<std::size_t> sizes;
    for (const auto& e : model.feed('v', 0)) sizes.push_back(e.bytes.size());
    // The 42-byte 'v' reply in four pieces: 42 = 4 × 10 + 2, so the first two pieces take one
    // extra byte each.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{11, 11, 10, 10}));
    c.fault.splitPieces = 100;  // never more pieces than bytes
    DeviceModel many(c);
    // The reply to '3' is five bytes, so a request for 100 pieces yields five one-byte pieces.
    EXPECT_EQ(many.feed('3', 0).size(), 5u);
}

TEST(SimFaults, ShortByTheWholeReplyIsSilence) {
    SimConfig c = standing();
    c.fault.mode = FaultMode::Short;
    c.fault.shortBy = 6;
    DeviceModel model(c);
    // Cutting all six bytes of the reply to '1' leaves no emission at all, not an empty one, while
    // 'v' loses six of its 42 bytes.
    EXPECT_TRUE(model.feed('1', 0).empty());
    EXPECT_EQ(model.feed('v', 0)[0].bytes.size(), 36u);
}

TEST(SimFaults, ActOnlyInsideTheirWindow) {
    SimConfig c = standing();
    c.fault.mode = FaultMode::Silent;
    c.fault.afterMs = 1000;
    c.fault.forMs = 500;
    // The model is created at 200 ms, so `afterMs` and `forMs` place the silence from 1200 ms to
    // just before 1700 ms.
    DeviceModel model(c, 200);
    EXPECT_FALSE(ask(model, '1', 1199).empty());
    EXPECT_TRUE(ask(model, '1', 1200).empty());
    EXPECT_TRUE(ask(model, '1', 1699).empty());
    EXPECT_FALSE(ask(model, '1', 1700).empty());
}

TEST(SimFaults, HitOnlyTheNamedCommands) {
    SimConfig c = standing();
    c.debugNeedsUnlock = false;
    c.fault.mode = FaultMode::Silent;
    c.fault.commands = "Di";
    DeviceModel model(c);
    EXPECT_TRUE(ask(model, 'D', 0).empty());
    EXPECT_TRUE(ask(model, 'i', 0).empty());
    EXPECT_EQ(ask(model, 'v', 0).size(), 42u);
    EXPECT_EQ(ask(model, '1', 0).size(), 6u);
    // "Di" silences only 'D' and 'i'; 'v' and '1' keep their full lengths, and the unlock frame
    // still gets its five-byte reply.
    EXPECT_EQ(joined(model.feed(protocol::debugUnlockFrame(), 0)).size(), 5u)
        << "the unlock reply is hit only by a fault on every reply";
    EXPECT_EQ(model.stats().plainAnswered['D'], 0u);
    // The silenced 'D' still counts as received, but not as answered.
    EXPECT_EQ(model.stats().plainReceived['D'], 1u);
}

TEST(SimFaults, FaultSetWhileRunningCountsFromThen) {
    DeviceModel model(standing());
    SimFault f;
    f.mode = FaultMode::Late;
    f.lateMs = 350;
    f.afterMs = 100;
    // A fault set at 5000 ms counts its `afterMs` from then, so the late reply starts at 5100 ms.
    model.setFault(f, 5000);
    EXPECT_EQ(model.feed('1', 5099)[0].delayMs, 0u);
    EXPECT_EQ(model.feed('1', 5100)[0].delayMs, 350u);
}

TEST(SimUnplugged, DeviceIsGoneForTheWindowAndComesBackPowerCycled) {
    SimConfig c = standing();
    c.partNumber = test::partNumber(18, false);
    c.startPosition = 1000;
    c.fault.mode = FaultMode::Unplugged;
    c.fault.afterMs = 1000;
    c.fault.forMs = 2000;
    DeviceModel model(c);
    // The zero offset sent at 0 ms is not stored, so the power cycle when the device comes back
    // must drop it.
    model.feed(protocol::zeroOffsetFrame(1000), 0);  // not stored
    EXPECT_TRUE(model.present(999));
    // `nextPresenceChange` reports the next boundary of the window, here 1000 ms and then 3000 ms,
    // and `nullopt` once no change is left.
    EXPECT_EQ(model.nextPresenceChange(0), 1000u);
    EXPECT_FALSE(model.present(1000));
    EXPECT_EQ(model.nextPresenceChange(1000), 3000u);
    EXPECT_TRUE(model.feed('v', 2000).empty());
    EXPECT_EQ(model.stats().plainReceived['v'], 0u) << "a pulled cable carries nothing";
    EXPECT_TRUE(model.present(3000));
    EXPECT_EQ(model.nextPresenceChange(3000), std::nullopt);
    const ByteString r = ask(model, '1', 3500);
    EXPECT_EQ(test::decodePosition(r, 2, 18, false).singleTurn, 1000u)
        << "the unstored zero offset was lost with the power";
    EXPECT_EQ(model.stats().powerCycles, 1u);
}

TEST(SimUnplugged, ForEverMeansNoWayBack) {
    SimConfig c = standing();
    c.fault.mode = FaultMode::Unplugged;
    DeviceModel model(c);
    // With no window set, the unplugged device is absent from time 0, and no change is ever
    // scheduled.
    EXPECT_FALSE(model.present(0));
    EXPECT_EQ(model.nextPresenceChange(0), std::nullopt);
    EXPECT_TRUE(model.feed('v', 1'000'000).empty());
}

class SimRateGate : public testing::TestWithParam<WrongRateMode> {};

TEST_P(SimRateGate, AnswersOnlyAtItsOwnRate) {
    SimConfig c = standing();
    c.baudRate = 921600;
    c.wrongRate = GetParam();
    DeviceModel model(c);
    // The device runs at 921600 baud; each of these four other rates gets either nothing or 42
    // bytes with the top bit set, and none of them counts as a received 'v'.
    for (const std::uint32_t rate : {115200u, 128000u, 1000000u, 9600u}) {
        model.setLineRate(rate);
        const Emissions e = model.feed('v', 0);
        if (GetParam() == WrongRateMode::Silence) {
            EXPECT_TRUE(e.empty()) << rate;
            continue;
        }
        const ByteString bytes = joined(e);
        ASSERT_EQ(bytes.size(), 42u) << rate;
        EXPECT_NE(bytes.front(), 'v');
        for (const std::uint8_t b : bytes) EXPECT_GE(b, 0x80) << "rate " << rate;
    }
    EXPECT_EQ(model.stats().plainReceived['v'], 0u);
    // Each of the four 'v' bytes sent at a wrong rate is counted here instead.
    EXPECT_EQ(model.stats().wrongRateBytes, 4u);
    model.setLineRate(921600);
    EXPECT_EQ(textOf(ask(model, 'v', 0)).substr(0, 9), "vVemra-2 ");
}

INSTANTIATE_TEST_SUITE_P(BothModes, SimRateGate,
                         testing::Values(WrongRateMode::Garbage, WrongRateMode::Silence));

TEST(SimRateGateFraming, FrameBrokenByARateChangeIsDropped) {
    SimConfig c = standing();
    c.partNumber = test::partNumber(18, true);
    c.startTurns = 4;
    DeviceModel model(c);
    const ByteString frame = protocol::multiturnZeroFrame();
    // The multiturn zero frame is sent as three bytes, then one byte at another rate, then the
    // rest back at 115200; the turns staying at 4 show that the whole frame was dropped.
    model.feed(ByteString(frame.begin(), frame.begin() + 3), 0);
    model.setLineRate(230400);
    model.feed(frame[3], 1);
    model.setLineRate(115200);
    model.feed(ByteString(frame.begin() + 4, frame.end()), 2);
    EXPECT_EQ(test::decodePosition(ask(model, '1', 3), 2, 18, true).turns, 4);
}

}  // namespace
}  // namespace ts::sim
