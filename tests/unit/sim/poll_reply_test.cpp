/*
 * Tests the simulated device's answers to one-letter polls by driving DeviceModel directly at
 * chosen millisecond times and reading the replies back with model_support's own decoders. Each
 * case builds a SimConfig, often from standing() and a made-up part number that sets resolution
 * and multiturn, then asks one letter at a time and checks raw bytes or decoded fields. Motion,
 * step changes and start-up status all depend on the time passed to ask, measured from the time
 * the model was built with, so no case sleeps. The status fixture keeps one model for the whole of
 * each test, so the order of asks and resets inside a test matters.
 */
#include <gtest/gtest.h>

#include "model_support.h"

namespace ts::sim {
namespace {

using test::ask;
using test::decodePosition;
using test::partNumber;
using test::standing;

TEST(SimPollReply, LengthsAndEchoFollowThePollTables) {
    for (const int multiturn : {0, 1}) {
        SimConfig c;
        c.partNumber = partNumber(19, multiturn == 1);
        DeviceModel model(c);
        // Only the poll part of the command table is walked. Row `multiturn` of the length table
        // gives the expected size, so the single-turn and multiturn passes check different lengths
        // for the same letters.
        for (int k = protocol::kFirstPollIndex; k <= protocol::kLastPollIndex; ++k) {
            const auto letter =
                static_cast<char>(protocol::kPollCommands[static_cast<std::size_t>(k)]);
            const ByteString reply = ask(model, letter, 10);
            EXPECT_EQ(reply.size(), protocol::kPollReplyLengths[multiturn][k])
                << "multiturn " << multiturn << " letter " << letter;
            // '3' is the one poll whose reply starts straight with the position, as the "no echo"
            // wire example below also shows.
            if (letter != '3') {
                EXPECT_EQ(byteAt(reply, 1), letter);
            }
        }
    }
}

TEST(SimPollReply, MatchesTheWireExamplesOfAn18BitEncoder) {
    struct Case {
        const char* what;
        bool multiturn;
        std::int16_t turns;
        bool error;
        double rpm;
        std::int8_t temperature;
        char letter;
        ByteString expected;
    };
    // At 18 bits, start position 1 << 16 sits 6 bits up in the 24-bit field: 65536 << 6 =
    // 0x400000, so the bytes are 0x40 0x00 0x00, and 0x02 is added while the error bit is off.
    // Setting the error clears that 0x02. Turns, speed and temperature are big-endian two's
    // complement: -2 is 0xFF 0xFE, -200 is 0xFF 0xFF 0x38 and -10 is 0xF6.
    const Case cases[] = {
        {"position", false, 0, false, 0, 35, '1', {0x31, 0x40, 0x00, 0x02}},
        {"error bit", false, 0, true, 0, 35, '1', {0x31, 0x40, 0x00, 0x00}},
        {"no echo", false, 0, false, 0, 35, '3', {0x40, 0x00, 0x02}},
        {"counter -2", true, -2, false, 0, 35, '1', {0x31, 0xFF, 0xFE, 0x40, 0x00, 0x02}},
        {"counter 1", true, 1, false, 0, 35, '1', {0x31, 0x00, 0x01, 0x40, 0x00, 0x02}},
        {"speed -200", false, 0, false, -200, 35, 's', {0x73, 0x40, 0x00, 0x02, 0xFF, 0xFF, 0x38}},
        {"temperature -10", false, 0, false, 0, -10, 't', {0x74, 0x40, 0x00, 0x02, 0xF6}},
    };
    for (const auto& k : cases) {
        SimConfig c;
        c.partNumber = partNumber(18, k.multiturn);
        c.startPosition = 1u << 16;  // a quarter turn
        c.startTurns = k.turns;
        c.errorBit = k.error;
        c.speedRpm = k.rpm;
        c.temperatureC = k.temperature;
        // The model is built at 1000 and asked at 1000, so no time passes and the position stays
        // at its start even with a speed set.
        DeviceModel model(c, 1000);
        EXPECT_EQ(ask(model, k.letter, 1000), k.expected) << k.what;
    }
}

TEST(SimPollReply, PositionWordFieldsAtEveryResolution) {
    for (int bits = 16; bits <= 21; ++bits) {
        const std::uint32_t top = (1u << bits) - 1;
        for (const bool multiturn : {false, true}) {
            for (const std::uint32_t position : {0u, 1u, top / 3, top}) {
                for (const bool error : {false, true}) {
                    // standing() keeps the shaft still so the decoded position equals
                    // startPosition; turns -32768 checks the lowest signed counter value.
                    SimConfig c = standing();
                    c.partNumber = partNumber(bits, multiturn);
                    c.startPosition = position;
                    c.startTurns = multiturn ? -32768 : 0;
                    c.errorBit = error;
                    DeviceModel model(c);
                    const ByteString reply = ask(model, 'd', 5);
                    const auto d = decodePosition(reply, 2, bits, multiturn);
                    SCOPED_TRACE(testing::Message() << bits << " bits, multiturn " << multiturn
                                                    << ", position " << position);
                    EXPECT_EQ(d.singleTurn, position);
                    EXPECT_EQ(d.turns, multiturn ? -32768 : 0);
                    EXPECT_EQ(d.error, error);
                    // Bits below the position other than the error bit stay 0.
                    const std::uint8_t last = byteAt(reply, multiturn ? 6 : 4);
                    // At 21 bits the low 3 bits of the field are spare: (1 << 3) - 1 = 0b111, and
                    // without the 0x02 error bit that leaves 0b101. At 16 bits every bit of the
                    // last byte except 0x02 is checked. Byte 6 or 4 is the last byte of the 5- or
                    // 3-byte field that starts at byte 2.
                    const std::uint8_t unused =
                        static_cast<std::uint8_t>(((1u << (24 - bits)) - 1) & ~0x2u);
                    EXPECT_EQ(last & unused, 0) << "unused bits set";
                }
            }
        }
    }
}

TEST(SimPollReply, ShaftTurnsAtTheConfiguredSpeed) {
    struct Case {
        double rpm;
        std::uint64_t atMs;
        std::uint32_t position;
        std::int16_t turns;
    };
    // 16 bits: 65536 counts per turn. 60 rpm is one turn a second.
    const Case cases[] = {
        {60, 0, 0, 0},        {60, 250, 16384, 0},   {60, 1000, 0, 1},
        {60, 2500, 32768, 2}, {-60, 250, 49152, -1}, {-60, 1000, 0, -1},
        {0.6, 1000, 655, 0},  {6000, 1000, 0, 100},  {60, 65536'000, 0, 0},
    };
    // The model starts at 100 and is asked at 100 + atMs. For example, 60 rpm for 250 ms is a
    // quarter turn, 16384 counts; -60 rpm for 250 ms lands at 49152 in turn -1; 0.6 rpm for 1 s is
    // 655.36 counts, read as 655; 65536 s at one turn a second is 65536 turns, which the 16-bit
    // counter shows as 0.
    for (const auto& k : cases) {
        SimConfig c;
        c.partNumber = partNumber(16, true);
        c.speedRpm = k.rpm;
        DeviceModel model(c, 100);
        const auto d = decodePosition(ask(model, '1', 100 + k.atMs), 2, 16, true);
        EXPECT_EQ(d.singleTurn, k.position) << k.rpm << " rpm at " << k.atMs;
        EXPECT_EQ(d.turns, k.turns) << k.rpm << " rpm at " << k.atMs;
    }
}

TEST(SimPollReply, SpeedChangeKeepsThePositionAndSetsTheSpeedField) {
    SimConfig c;
    c.partNumber = partNumber(16, false);
    c.speedRpm = 60;
    DeviceModel model(c);
    // Half a turn at 60 rpm gives 32768 at 500 ms. The speed field then reads -120 (0xFF 0xFF
    // 0x88), but the fraction still moves the shaft: 32768 − 32877.2 = −109.2 wraps to 65426.8,
    // which is read as 65426.
    model.setSpeedRpm(-120.4, 500);  // half a turn done
    EXPECT_EQ(decodePosition(ask(model, '1', 500), 2, 16, false).singleTurn, 32768u);
    const ByteString s = ask(model, 's', 500);
    EXPECT_EQ(ByteString(s.begin() + 4, s.end()), (ByteString{0xFF, 0xFF, 0x88}));  // -120
    // 120.4 rpm backwards for 250 ms: 32877.2 counts back from 32768.
    EXPECT_EQ(decodePosition(ask(model, '1', 750), 2, 16, false).singleTurn, 65426u);
}

TEST(SimPollReply, TheSpeedReplyFollowsAShaftTurnedByHand) {
    // 60 rpm swinging by `share` once a second: the speed of the moment, as the position
    // moves around it (counts over the next millisecond, in rpm).
    struct Case {
        double share;
        std::uint64_t atMs;
        std::int32_t rpm;
    };
    const Case cases[] = {
        {0.5, 0, 60},    {0.5, 250, 90},  {0.5, 500, 60},  {0.5, 750, 30},
        {0.5, 1250, 90}, {2.0, 750, -60}, {2.0, 250, 180}, {0.0, 750, 60},
    };
    // The cases fit 60 rpm plus share times 60 at a quarter period and minus it at three quarters.
    // Share 0.5 gives 90 at 250 ms and 30 at 750 ms, share 2 gives 180 and -60, and share 0 leaves
    // 60 throughout; 1250 ms repeats 250 ms one period later.
    for (const auto& k : cases) {
        SimConfig c;
        c.partNumber = partNumber(16, true);
        c.speedRpm = 60;
        c.unevenness = k.share;
        c.unevenPeriodMs = 1000;
        DeviceModel model(c, 100);
        const ByteString s = ask(model, 's', 100 + k.atMs);
        ASSERT_EQ(s.size(), 9u);  // the letter, the multiturn position, the speed
        // 0-based bytes 6 to 8 are the speed. Placing them in the top 24 bits and shifting right
        // by 8 carries the sign down, so 0xFF 0xFF 0xC4 reads -60.
        const auto field =
            static_cast<std::int32_t>((std::uint32_t{s[6]} << 24) | (std::uint32_t{s[7]} << 16) |
                                      (std::uint32_t{s[8]} << 8)) >>
            8;
        EXPECT_EQ(field, k.rpm) << "share " << k.share << " at " << k.atMs << " ms";
        // Turns times 65536 plus the single-turn count gives a position that does not jump when
        // the shaft crosses a turn boundary, so the one-millisecond difference stays small even at
        // the wrap.
        auto counts = [&](std::uint64_t t) {
            const auto d = decodePosition(ask(model, '1', 100 + t), 2, 16, true);
            return std::int64_t{d.turns} * 65536 + d.singleTurn;
        };
        const double moved = static_cast<double>(counts(k.atMs + 1) - counts(k.atMs));
        // Counts per ms, times 60000 ms a minute, divided by 65536 counts a turn, gives rpm: at 60
        // rpm about 65.5 counts pass in a ms. The 2 rpm tolerance is a little over 2 counts.
        EXPECT_NEAR(moved * 60000.0 / 65536.0, k.rpm, 2.0)
            << "share " << k.share << " at " << k.atMs << " ms";
    }
}

TEST(SimPollReply, SpeedFieldClampsTo24Bits) {
    SimConfig c = standing();
    c.partNumber = partNumber(16, false);
    // This speed is far beyond the field's range, so the reply must hold the largest positive
    // 24-bit value, 0x7FFFFF, not a wrapped one.
    c.speedRpm = 1e9;
    DeviceModel model(c);
    const ByteString s = ask(model, 's', 0);
    EXPECT_EQ(ByteString(s.begin() + 4, s.end()), (ByteString{0x7F, 0xFF, 0xFF}));
}

TEST(SimPollReply, SignalLevelAndTemperatureFields) {
    SimConfig c = standing();
    c.partNumber = partNumber(20, true);
    c.signalLevel = 0x1234;
    c.temperatureC = 127;
    DeviceModel model(c);
    // At 20 bits multiturn, the 'a' reply has the letter and 5 position bytes, and the signal
    // level starts at 0-based byte 6. In 't' the temperature is 1-based byte 7, right after the
    // position.
    const ByteString a = ask(model, 'a', 0);
    EXPECT_EQ(ByteString(a.begin() + 6, a.end()), (ByteString{0x12, 0x34}));
    EXPECT_EQ(byteAt(ask(model, 't', 0), 7), 0x7F);
}

TEST(SimPollReply, AStepInSignalLevelAndTemperatureComesAtItsTimeAfterTheStart) {
    SimConfig c = standing();
    c.partNumber = partNumber(20, true);
    c.stepAfterMs = 2000;
    c.stepTemperatureC = -5;
    c.stepSignalLevel = 300;
    DeviceModel model(c, 1000);  // started at 1000: the step is due at 3000
    auto signal = [&](std::uint64_t t) {
        const ByteString a = ask(model, 'a', t);
        return byteAt(a, 7) << 8 | byteAt(a, 8);
    };
    auto temperature = [&](std::uint64_t t) {
        return static_cast<std::int8_t>(byteAt(ask(model, 't', t), 7));
    };
    // 2000 and 35 are the unstepped signal level and temperature this configuration starts with.
    // The step also holds at exactly 3000, not only after it.
    EXPECT_EQ(signal(2999), 2000);
    EXPECT_EQ(temperature(2999), 35);
    EXPECT_EQ(signal(3000), 300);
    EXPECT_EQ(temperature(3000), -5);
    // Only what is given steps; setting a value by hand takes effect at once.
    SimConfig onlySignal = c;
    onlySignal.stepTemperatureC.reset();
    // Started at 0, so the signal step falls at 2000 and 5000 is well past it, yet the temperature
    // stays 35 because its step was reset.
    DeviceModel other(onlySignal, 0);
    EXPECT_EQ(static_cast<std::int8_t>(byteAt(ask(other, 't', 5000), 7)), 35);
    other.setTemperature(60);
    EXPECT_EQ(static_cast<std::int8_t>(byteAt(ask(other, 't', 5000), 7)), 60);
}

class SimStatusWords : public testing::Test {
  protected:
    // The liveStatus bit stays on throughout; startupStatus is added to it only for the first 500
    // ms after the model's start time, which is 0 here.
    static SimConfig config() {
        SimConfig c = standing();
        c.partNumber = partNumber(18, false);
        c.liveStatus = 0x0100;
        c.startupStatus = 0x1000;
        c.startupStatusMs = 500;
        return c;
    }
    std::uint16_t live(std::uint64_t t) { return word(ask(model, 'd', t)); }
    std::uint16_t persistent(std::uint64_t t) { return word(ask(model, 'j', t)); }
    // At 18 bits single-turn the status word follows the letter and the 3 position bytes, at
    // 1-based bytes 5 and 6, high byte first. 'd' gives the live word and 'j' the latched one.
    static std::uint16_t word(const ByteString& r) {
        return static_cast<std::uint16_t>(byteAt(r, 5) << 8 | byteAt(r, 6));
    }
    DeviceModel model{config(), 0};
};

TEST_F(SimStatusWords, StartUpBitsAreLiveForAWhileAndStayLatched) {
    EXPECT_EQ(live(0), 0x1100);
    EXPECT_EQ(live(499), 0x1100);
    EXPECT_EQ(live(500), 0x0100);
    EXPECT_EQ(persistent(10'000), 0x1100);  // never asked during start-up, still latched
}

TEST_F(SimStatusWords, PersistentResetForgetsOnlyWhatIsGone) {
    // Start-up ended at 500, so this reset drops 0x1000 but keeps 0x0100, because that bit is
    // still live.
    model.feed(protocol::persistentResetFrame(), 1000);
    EXPECT_EQ(persistent(1001), 0x0100);
    // A pulse between two polls is latched though no poll saw it live.
    model.setLiveStatus(0x0140, 2000);
    model.setLiveStatus(0x0100, 2100);
    EXPECT_EQ(live(3000), 0x0100);
    EXPECT_EQ(persistent(3000), 0x0140);
    // The pulse bit 0x0040 has left the live word by now, so this reset clears it from the latched
    // word.
    model.feed(protocol::persistentResetFrame(), 3001);
    EXPECT_EQ(persistent(3002), 0x0100);
}

TEST_F(SimStatusWords, ResetDuringStartUpKeepsTheBitsStillLive) {
    // At 100 ms the start-up bit is still live, so the reset cannot clear it.
    model.feed(protocol::persistentResetFrame(), 100);
    EXPECT_EQ(persistent(101), 0x1100);
}

TEST_F(SimStatusWords, PowerCycleBringsTheStartUpBitsBack) {
    model.feed(protocol::persistentResetFrame(), 1000);
    // The power cycle restarts the 500 ms start-up window from 5000, so the bit is live again at
    // 5100 and stays latched long after.
    model.powerCycle(5000);
    EXPECT_EQ(live(5100), 0x1100);
    EXPECT_EQ(persistent(9000), 0x1100);
}

}  // namespace
}  // namespace ts::sim
