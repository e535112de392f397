/*
 * Checks TrendHistory, a fixed-capacity ring of replies kept oldest first. The tests cover what it
 * keeps once full, finding times by bisection, how markGap and clear mark the trend, and that
 * storage stays in one block. They also check how long the default ring covers at various reply
 * rates, and how valueAt finds the last value of a series at a time.
 */
#include "trend/trend_history.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ts::trend {
namespace {

TrendSample at(std::int64_t timeMs, std::uint8_t k = 1) {
    TrendSample s;
    s.timeMs = timeMs;
    s.k = k;
    return s;
}

TEST(TrendHistory, KeepsTheNewestRepliesOnceFullAndCountsWhatWasPushed) {
    TrendHistory h(4);
    for (int t = 0; t < 10; ++t) h.push(at(t * 10));
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h.pushed(), 10u);
    // Index 0 is the oldest reply kept: after ten pushes at 0..90 into four slots, 60..90 remain.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(h.at(i).timeMs, 60 + 10 * int(i));
    EXPECT_EQ(h.newest().timeMs, 90);
    EXPECT_THROW(h.at(4), std::out_of_range);
}

TEST(TrendHistory, FindsTimesByBisectionAcrossTheRingsWrap) {
    TrendHistory h(5);
    for (int t = 0; t < 8; ++t) h.push(at(t * 10));  // keeps 30..70, wrapped in the ring
    const struct {
        std::int64_t time;
        std::size_t index;
    } cases[] = {{0, 0}, {30, 0}, {31, 1}, {50, 2}, {55, 3}, {70, 4}, {71, 5}};
    // lowerBound gives the position, counted from the oldest, of the first kept reply at or after
    // the time; a time before all gives 0 and one after all gives size(), here 5.
    for (const auto& c : cases) EXPECT_EQ(h.lowerBound(c.time), c.index) << c.time;
}

TEST(TrendHistory, AGapMarksTheNextReplyOnlyAndClearStartsANewTrend) {
    TrendHistory h(8);
    h.push(at(0));
    h.markGap();
    h.push(at(10));
    h.push(at(20));
    EXPECT_EQ(h.at(0).flags & TrendSample::kGapBefore, 0);
    EXPECT_NE(h.at(1).flags & TrendSample::kGapBefore, 0);
    EXPECT_EQ(h.at(2).flags & TrendSample::kGapBefore, 0);

    const auto generation = h.generation();
    // A gap marked just before clear must not flag the first reply of the new trend.
    h.markGap();
    h.clear();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.pushed(), 0u);
    EXPECT_GT(h.generation(), generation);
    h.push(at(5));
    EXPECT_EQ(h.at(0).flags, 0) << "a new trend starts without a gap";
}

TEST(TrendHistory, MemoryIsTakenOnceAndNeverGrows) {
    TrendHistory h(1000);
    // The comma expression pushes the first reply before taking the address of slot 0.
    const TrendSample* first = &h.at(0 + (h.push(at(0)), 0));
    for (int t = 1; t < 100000; ++t) h.push(at(t));
    EXPECT_EQ(h.capacity(), 1000u);
    // The storage is the same block: the oldest slot now holds a reply 99,000 later.
    EXPECT_GE(&h.at(0), first);
    EXPECT_LT(&h.at(0), first + 1000);
    EXPECT_EQ(h.at(0).timeMs, 99000);
}

TEST(TrendHistory, KeepsTheLastHourAndTheLongestSpanTwiceOverAtTheFastestRate) {
    struct Case {
        const char* what;
        double repliesPerSecond;
        std::int64_t forMs;
        std::int64_t leastKeptMs;  ///< the time from the oldest reply kept to the newest
        std::int64_t mostKeptMs;
    };
    const Case cases[] = {
        // A mounting check's exchanges back to back: never less than the longest span.
        {"a mounting check", 800.0, 11 * 60'000, 11 * 60'000 - 1, 11 * 60'000},
        {"the fastest rate there is", 1000.0, 25 * 60'000, 2 * 600'000 - 1, 20 * 60'000},
        // The poll cycle at its fastest: the hour, no more.
        {"polls every 10 ms", 100.0, 70 * 60'000, kKeptMs - 10, kKeptMs},
    };
    for (const Case& c : cases) {
        TrendHistory h;
        // count replies span forMs at the given rate, each timestamp truncated to whole
        // milliseconds.
        const auto count = static_cast<std::int64_t>(c.repliesPerSecond * c.forMs / 1000.0);
        for (std::int64_t i = 0; i <= count; ++i) {
            h.push(at(
                static_cast<std::int64_t>(static_cast<double>(i) * 1000.0 / c.repliesPerSecond)));
        }
        // At 100 replies a second the span stops at kKeptMs; at 1000 a second it stops at about 20
        // minutes, still within kHistoryCapacity.
        const std::int64_t kept = h.newest().timeMs - h.at(0).timeMs;
        EXPECT_GE(kept, c.leastKeptMs) << c.what;
        EXPECT_LE(kept, c.mostKeptMs) << c.what;
        EXPECT_LE(h.size(), kHistoryCapacity) << c.what;
    }
}

TEST(TrendHistory, ARingThatGrowsKeepsItsRepliesInOrder) {
    // The ring starts short and grows within its block as replies come, wrapped or not.
    TrendHistory h(20'000, 100'000);
    std::int64_t t = 0;
    for (; t < 3'000; ++t) h.push(at(t));
    for (; t < 200'000; ++t) {
        h.push(at(t));
        // 7919 shares no factor with 20,000, so the order checks fall at varied points of the
        // ring.
        if (t % 7'919 == 0) {
            for (std::size_t i = 1; i < h.size(); ++i) {
                ASSERT_EQ(h.at(i).timeMs, h.at(i - 1).timeMs + 1) << t << " " << i;
            }
        }
    }
    // Past 20,000 replies the ring holds exactly the newest 20,000.
    EXPECT_EQ(h.size(), 20'000u);
    EXPECT_EQ(h.newest().timeMs, t - 1);
}

}  // namespace
}  // namespace ts::trend

namespace ts::trend {
namespace {

TEST(TrendHistory, TheValueUnderTheCursorIsTheLastReplysOfThatSeriesUpToAGap) {
    TrendHistory h(16);
    // Every reply carries the angle; index 6 the temperature too.
    auto push = [&h](std::int64_t t, std::uint8_t k, float value, std::uint8_t flags = 0) {
        TrendSample s;
        s.timeMs = t;
        s.k = k;
        s.angle = k == 6 ? value + 1000 : value;
        s.value = value;
        s.flags = flags;
        h.push(s);
    };
    push(0, 6, 30);
    push(10, 1, 100);
    push(20, 6, 31);
    push(30, 1, 110);
    push(40, 6, 0, TrendSample::kNoValue);
    push(50, 1, 120);
    h.markGap();
    push(100, 1, 130);
    push(110, 6, 32);
    // Each case asks for a series at a time, ignoring replies before notBefore. At 25 the last
    // temperature is 31, from 20 ms, and at 19 it is 30, from 0 ms, unless notBefore 1 excludes
    // that reply. At 45 the reply at 40 carries temperature without a value, which yields nothing
    // rather than the older 31, while its angle still counts.
    const struct {
        Series series;
        std::int64_t time, notBefore;
        std::optional<float> value;
    } cases[] = {
        {Series::Temperature, 25, 0, 31.0f},
        {Series::Temperature, 20, 0, 31.0f},
        {Series::Temperature, 19, 0, 30.0f},
        {Series::Temperature, 19, 1, std::nullopt},  // older than the view
        {Series::Temperature, 45, 0, std::nullopt},  // a reply without a value
        {Series::Angle, 45, 0, 1000.0f},
        {Series::Angle, 99, 0, 120.0f},
        {Series::Temperature, 105, 0, std::nullopt},  // across the gap
        {Series::Temperature, 110, 0, 32.0f},
        {Series::Speed, 110, 0, std::nullopt},
        {Series::Angle, -5, -10, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueAt(h, c.series, c.time, c.notBefore), c.value)
            << seriesName(c.series) << " at " << c.time;
    }
}

}  // namespace
}  // namespace ts::trend
