/*
 * Checks how sampleOf turns a decoded reply into a TrendSample, which series each reply index
 * carries and holds a value for, and the size limit of a sample. It also checks how TrendClock
 * turns a wrapping 32-bit tick count, optionally checked against the wall clock, into milliseconds
 * since the trend began.
 */
#include "trend/trend_sample.h"

#include <gtest/gtest.h>

namespace ts::trend {
namespace {

// A reply with only its position decoded, to which each case adds its index's quantity.
protocol::DecodedReply position(float angle) {
    protocol::DecodedReply d;
    d.positionDecoded = true;
    d.angleDegrees = angle;
    return d;
}

TEST(TrendSample, EachReplyCarriesTheAngleAndTheQuantityOfItsIndex) {
    protocol::DecodedReply speed = position(10.5f);
    speed.speed = -200;
    protocol::DecodedReply temperature = position(11.0f);
    temperature.temperature = -10;
    protocol::DecodedReply signal = position(12.0f);
    signal.receivedSignalLevel = 0;
    signal.signalLevel = 1;
    signal.airGap = 748.0;
    const struct {
        int k;
        protocol::DecodedReply reply;
        Series series;
        float value;
    } cases[] = {
        {5, speed, Series::Speed, -200.0f},
        {6, temperature, Series::Temperature, -10.0f},
        {7, signal, Series::SignalLevel, 0.0f},  // as received, not the stored 1
        {7, signal, Series::AirGap, 748.0f},
    };
    // With no error, sampleOf keeps the time and holds the angle plus the quantity of its index;
    // it carries speed or temperature only when that is its index.
    for (const auto& c : cases) {
        const TrendSample s = sampleOf(1234, c.k, c.reply, false);
        EXPECT_EQ(s.timeMs, 1234);
        EXPECT_TRUE(hasValue(s, c.series)) << c.k;
        EXPECT_EQ(valueOf(s, c.series), c.value) << c.k;
        EXPECT_TRUE(hasValue(s, Series::Angle));
        EXPECT_EQ(valueOf(s, Series::Angle), c.reply.angleDegrees);
        for (Series other : {Series::Speed, Series::Temperature}) {
            if (other != c.series) {
                EXPECT_FALSE(carries(s, other)) << c.k;
            }
        }
    }
    // Indexes 1 to 4 hold only the angle.
    for (int k : {1, 2, 3, 4}) {
        const TrendSample s = sampleOf(0, k, position(1.0f), false);
        for (Series series : kAllSeries) {
            EXPECT_EQ(hasValue(s, series), series == Series::Angle) << k;
        }
    }
}

TEST(TrendSample, AnEncoderErrorLeavesTheAngleAndSpeedWithoutValueButKeepsTheOthers) {
    protocol::DecodedReply speed = position(10.0f);  // no speed is worked out during an error
    // With the error flag set, speed and angle are carried but hold no value, so their lines
    // break; a temperature reply in error keeps its temperature.
    const TrendSample s = sampleOf(0, 5, speed, true);
    EXPECT_TRUE(carries(s, Series::Speed));
    EXPECT_FALSE(hasValue(s, Series::Speed));
    EXPECT_TRUE(carries(s, Series::Angle));
    EXPECT_FALSE(hasValue(s, Series::Angle));

    protocol::DecodedReply temperature = position(10.0f);
    temperature.temperature = 40;
    const TrendSample t = sampleOf(0, 6, temperature, true);
    EXPECT_TRUE(hasValue(t, Series::Temperature));
    EXPECT_FALSE(hasValue(t, Series::Angle));
}

TEST(TrendSample, ASampleFitsInTwentyFourBytes) {
    // An hour at a reply every 10 ms: 360,000 replies in under 9 MB.
    EXPECT_LE(sizeof(TrendSample), 24u);
}

TEST(TrendClock, StartsAtZeroAndRunsOnOverTheWrapOfTheTickCount) {
    TrendClock clock;
    // The first tick read becomes time 0; 0xFFFFFFFF is 0xFF later, and 0x10 after the wrap is
    // 0x100 + 0x10 = 0x110 later.
    EXPECT_EQ(clock.at(0xFFFFFF00u), 0);
    EXPECT_EQ(clock.at(0xFFFFFFFFu), 0xFF);
    EXPECT_EQ(clock.at(0x00000010u), 0x110);  // wrapped
    EXPECT_EQ(clock.at(0x00000008u), 0x110);  // a tick read earlier never runs back
    EXPECT_EQ(clock.at(0x70000010u), 0x110 + std::int64_t{0x70000000});
    // Each step of 0x70000000 is read as forward; from 0xE0000010 to 0x10 is 0x20000000 more,
    // landing 0x100000000 past the first 0x10.
    EXPECT_EQ(clock.at(0xE0000010u), 0x110 + std::int64_t{0xE0000000});
    EXPECT_EQ(clock.at(0x00000010u), 0x110 + std::int64_t{0x100000000});  // a second wrap
    // After reset the next tick read is the new zero, and later ticks count from it.
    clock.reset();
    EXPECT_EQ(clock.at(5), 0);
    EXPECT_EQ(clock.at(25), 20);
}

TEST(TrendClock, KeepsUpWithTheWallClockAcrossASuspendAndNeverRunsBack) {
    constexpr std::int64_t kHour = 3'600'000;
    struct Step {
        const char* what;
        std::uint32_t ticks;  ///< the tick count moved on by this much
        std::int64_t wall;    ///< the wall clock by this much
        std::int64_t expected;
    };
    // When ticks barely move but the wall clock jumps an hour, the wall clock's advance is used.
    // When the wall clock goes back or runs a little ahead, the ticks' 10 ms are used. A tick move
    // of 0x90000000, which alone reads as earlier, counts as forward when the wall clock agrees.
    const Step steps[] = {
        {"a reply 10 ms later", 10, 10, 10},
        {"a suspend: the steady clock stopped", 10, kHour + 10, kHour + 10},
        {"a suspend: the steady clock went on", 0x1000, 0x1000, 0x1000},
        {"the wall clock set back an hour", 10, -kHour + 10, 10},
        {"then on as before", 10, 10, 10},
        {"the wall clock a little ahead", 10, 510, 10},
        {"a suspend of weeks: the ticks read as earlier", 0x90000000u, 0x90000000, 0x90000000},
        {"then on as before", 10, 10, 10},
    };
    TrendClock clock;
    std::uint32_t tick = 0xFFFFF000u;
    std::int64_t wall = 1'797'170'706'000;
    // The first reading is 0; each step checks how far the result moved, given how far the ticks
    // and the wall clock moved.
    std::int64_t time = clock.at(tick, wall);
    EXPECT_EQ(time, 0);
    for (const Step& s : steps) {
        tick += s.ticks;
        wall += s.wall;
        const std::int64_t next = clock.at(tick, wall);
        EXPECT_EQ(next - time, s.expected) << s.what;
        time = next;
    }
}

}  // namespace
}  // namespace ts::trend
