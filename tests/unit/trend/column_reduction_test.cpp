/*
 * Checks how replies are reduced to plot columns and how statistics are taken from those columns.
 * Most tests build replies with the reply helper and feed them one by one through
 * SeriesColumns::add via reduce. They then inspect each column's extremes, order, count and
 * joinsPrevious flag, or the figures statisticsOf and angleStatisticsOf derive. The TrendReduction
 * tests instead push replies into a TrendHistory and compare a reduction that is updated as the
 * view moves with a fresh one over the same ColumnRange. They use the rebuild count to tell a
 * followed view from one that had to be read anew.
 */
#include "trend/column_reduction.h"

#include "trend/trend_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace ts::trend {
namespace {

/// A reply of index `k` at `timeMs` carrying `value` (the angle for k = 1, the temperature
/// for k = 6).
TrendSample reply(std::int64_t timeMs, float value, std::uint8_t k = 1) {
    TrendSample s;
    s.timeMs = timeMs;
    s.k = k;
    // Index 6 puts the value in the value field and zeroes the angle, while every other index puts
    // it in the angle, so the tests use this helper for the Temperature and Angle series.
    if (k == 6) {
        s.value = value;
        s.angle = 0.0f;
    } else {
        s.angle = value;
    }
    return s;
}

// Adds the samples in the order given, which is the arrival order the join and extreme-order tests
// depend on; every call gets the same series and column width.
SeriesColumns reduce(const std::vector<TrendSample>& samples, Series series, double columnMs) {
    SeriesColumns c;
    for (const TrendSample& s : samples) c.add(s, series, columnMs);
    return c;
}

TEST(ColumnReduction, AOneSampleSpikeIsNeverLostAndNoColumnHoldsMoreThanOnePair) {
    // 10,000 replies over 100 columns, flat but for one spike, up or down, at many places.
    std::mt19937 random(7);
    // Replies are 1 ms apart in 100 ms columns, so reply i lands in column i / 100, and with no
    // empty column the position equals the index: a spike at 4321 must show in column 43.
    for (int trial = 0; trial < 50; ++trial) {
        const int at = std::uniform_int_distribution<int>(0, 9999)(random);
        // Even trials spike above the flat 100 and odd ones below it, so both the max and the min
        // path are checked.
        const float spike = trial % 2 == 0 ? 350.0f : -5.0f;
        std::vector<TrendSample> samples;
        for (int i = 0; i < 10000; ++i) samples.push_back(reply(i, i == at ? spike : 100.0f, 6));
        const SeriesColumns c = reduce(samples, Series::Temperature, 100.0);
        ASSERT_EQ(c.columns().size(), 100u);
        const Column& hit = c.columns()[static_cast<std::size_t>(at / 100)];
        EXPECT_EQ(hit.index, at / 100);
        EXPECT_EQ(spike > 100 ? hit.max : hit.min, spike) << "spike at " << at;
        // Every column but the spike's saw only 100, so its min and max must agree: the spike is
        // not spread into a neighbour.
        for (const Column& col : c.columns()) {
            if (col.index != hit.index) {
                EXPECT_EQ(col.min, col.max);
            }
        }
    }
}

TEST(ColumnReduction, TheExtremesOfAColumnKeepTheOrderTheyCameIn) {
    const struct {
        std::vector<float> values;
        float first, second;
    } cases[] = {
        {{1, 2, 3, 4}, 1, 4},  // rising: from the minimum to the maximum
        {{4, 3, 2, 1}, 4, 1},  // falling
        {{2, 9, 0, 5}, 9, 0},  // the maximum came first
        {{2, 0, 9, 5}, 0, 9},  // the minimum came first
        {{5, 5, 5}, 5, 5},
    };
    for (const auto& c : cases) {
        std::vector<TrendSample> samples;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            samples.push_back(reply(static_cast<std::int64_t>(i), c.values[i]));
        // All values fall at 0..4 ms, inside one 10 ms column, so firstValue and secondValue give
        // the two extremes in arrival order: in {2, 9, 0, 5} the 9 came before the 0, so first is
        // 9 and second is 0.
        const SeriesColumns cols = reduce(samples, Series::Angle, 10.0);
        ASSERT_EQ(cols.columns().size(), 1u);
        EXPECT_EQ(cols.columns()[0].firstValue(), c.first);
        EXPECT_EQ(cols.columns()[0].secondValue(), c.second);
    }
}

TEST(ColumnReduction, AGapOrAReplyWithoutValueBreaksTheLineButEmptyColumnsDoNot) {
    std::vector<TrendSample> samples = {
        reply(0, 20, 6),
        reply(70, 21, 6),
        reply(140, 22, 6),  // every 7th column: one line
        reply(210, 23, 6),
    };
    samples.push_back(reply(215, 23, 6));
    samples.back().flags |= TrendSample::kGapBefore;  // the connection was lost, same column
    samples.push_back(reply(300, 0, 1));  // a reply of another index changes nothing here
    samples.push_back(reply(400, 24, 6));
    samples.back().flags |= TrendSample::kNoValue;  // carries the series without a value
    samples.push_back(reply(500, 25, 6));
    // In 10 ms columns the replies at 0, 70, 140 and 210 fall in columns 0, 7, 14 and 21, and they
    // join across the empty columns. The gap reply at 215 opens a second column 21 that does not
    // join. The index-1 reply adds no Temperature column. The no-value reply at 400 adds no
    // column, yet it stops the reply at 500, in column 50, from joining.
    const SeriesColumns c = reduce(samples, Series::Temperature, 10.0);
    ASSERT_EQ(c.columns().size(), 6u);
    const bool joins[] = {false, true, true, true, false, false};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(c.columns()[i].joinsPrevious, joins[i]) << i;
    EXPECT_EQ(c.columns()[4].index, 21) << "after a gap in the same pixel: a column of its own";
}

TEST(ColumnReduction, TheAngleWrappingAroundATurnBreaksItsLineInsteadOfCrossingThePlot) {
    const std::vector<TrendSample> samples = {reply(0, 350), reply(10, 359), reply(20, 2),
                                              reply(30, 11), reply(40, 3),   reply(50, 358)};
    // In 10 ms columns each angle has its own column; the steps 359 to 2 and 3 to 358 cross 0 and
    // do not join, while 2, 11, 3 stay joined.
    const SeriesColumns c = reduce(samples, Series::Angle, 10.0);
    ASSERT_EQ(c.columns().size(), 6u);
    const bool joins[] = {false, true, false, true, true, false};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(c.columns()[i].joinsPrevious, joins[i]) << i;
    // Within one pixel the wrap starts a column of its own: no line from top to bottom.
    const SeriesColumns one = reduce(samples, Series::Angle, 100.0);
    ASSERT_EQ(one.columns().size(), 3u);
    EXPECT_EQ(one.columns()[0].max, 359.0f);
    EXPECT_EQ(one.columns()[1].min, 2.0f);
    EXPECT_EQ(one.columns()[1].max, 11.0f);
}

TEST(ColumnReduction, StatisticsOfAKnownSeries) {
    // 1..10 over several columns, and the same values in one column: the same figures.
    for (double columnMs : {1.0, 3.0, 100.0}) {
        std::vector<TrendSample> samples;
        for (int i = 1; i <= 10; ++i) samples.push_back(reply(i, static_cast<float>(i)));
        // Widths 1, 3 and 100 ms put the replies at 1..10 ms into ten, four and one column, and
        // the figures must not depend on that grouping.
        const SeriesStatistics s = statisticsOf(reduce(samples, Series::Angle, columnMs));
        EXPECT_EQ(s.count, 10u);
        EXPECT_EQ(s.min, 1.0f);
        EXPECT_EQ(s.max, 10.0f);
        EXPECT_DOUBLE_EQ(s.mean, 5.5);
        // The spread is max minus min: 10 - 1 = 9.
        EXPECT_EQ(s.peakToPeak(), 9.0f);
    }
    EXPECT_EQ(statisticsOf(SeriesColumns{}).count, 0u);
}

TEST(ColumnReduction, TheAnglesStatisticsAreThoseOfAnglesOnACircle) {
    struct Case {
        const char* what;
        std::vector<float> angles;  ///< 10 ms apart; NaN: a gap in the data before the next
        bool allRound;
        float from;
        float to;
        double peakToPeak;
        double mean;
    };
    const float gap = std::numeric_limits<float>::quiet_NaN();
    // In each case from and to bound the arc the angles covered, peakToPeak is its length and mean
    // the circular mean: "up across 0" spans 350 through 10, 20 degrees centred on 0, and the gap
    // case spans from 200 round to 10, 170 degrees, with its mean at 285.
    const Case cases[] = {
        {"up across 0", {350, 355, 5, 10}, false, 350, 10, 20, 0},
        {"down across 0", {10, 5, 355, 350}, false, 350, 10, 20, 0},
        {"standing still", {100, 100.5f, 99.5f, 100}, false, 99.5f, 100.5f, 1, 100},
        {"most of a turn and back", {0, 100, 200, 300, 200, 100}, false, 0, 300, 300, 150},
        {"two values with a gap between", {10, gap, 200}, false, 200, 10, 170, 285},
        {"a whole turn", {0, 60, 120, 180, 240, 300, 0, 60}, true, 0, 0, 0, 0},
    };
    // Distance on the circle in degrees: for 350 and 10 the raw difference 340 folds to 20, so
    // expectations compare equal across 0/360.
    auto apart = [](double a, double b) {
        const double d = std::fmod(std::abs(a - b), 360.0);
        return std::min(d, 360.0 - d);
    };
    // Columns of 1 ms give each reply its own column, while 25 ms columns group several, and the
    // figures must agree.
    for (double columnMs : {1.0, 25.0}) {
        for (const Case& c : cases) {
            std::vector<TrendSample> samples;
            // A NaN entry adds no reply; it flags the next real reply with kGapBefore, and time
            // advances 10 ms per real reply only.
            bool gapNext = false;
            for (float a : c.angles) {
                if (std::isnan(a)) {
                    gapNext = true;
                    continue;
                }
                samples.push_back(reply(static_cast<std::int64_t>(samples.size()) * 10, a));
                if (gapNext) samples.back().flags |= TrendSample::kGapBefore;
                gapNext = false;
            }
            const AngleStatistics s = angleStatisticsOf(reduce(samples, Series::Angle, columnMs));
            SCOPED_TRACE(std::string(c.what) + " in columns of " + std::to_string(columnMs));
            EXPECT_EQ(s.count, samples.size());
            EXPECT_EQ(s.allRound, c.allRound);
            // A whole turn covers no bounded arc, so only the count and the flag are checked for
            // it.
            if (c.allRound) continue;
            EXPECT_NEAR(apart(s.from, c.from), 0.0, 1e-4);
            EXPECT_NEAR(apart(s.to, c.to), 0.0, 1e-4);
            EXPECT_NEAR(s.peakToPeak, c.peakToPeak, 1e-4);
            ASSERT_TRUE(s.mean.has_value());
            EXPECT_NEAR(apart(*s.mean, c.mean), 0.0, 1e-4);
        }
    }
    EXPECT_EQ(angleStatisticsOf(SeriesColumns{}).count, 0u);
    // Two opposite angles balance out: an arc, but no mean.
    const AngleStatistics opposite =
        angleStatisticsOf(reduce({reply(0, 90), reply(10, 270)}, Series::Angle, 1.0));
    EXPECT_NEAR(opposite.peakToPeak, 180.0, 1e-4);
    EXPECT_FALSE(opposite.mean.has_value());
}

/// The columns of `series` as a fresh reduction of the range would give them.
std::vector<Column> fresh(const TrendHistory& h, const ColumnRange& range, Series series) {
    // A new TrendReduction holds no columns, so its one update reads the whole range from the
    // history; the deque is copied so the result outlives r.
    TrendReduction r;
    r.update(h, range);
    const auto& d = r.series(series).columns();
    return {d.begin(), d.end()};
}

// Compares every stored field of each column, maxFirst and joinsPrevious included, so a change in
// extreme order or in line breaks counts as a difference.
void expectSameColumns(const std::deque<Column>& a, const std::vector<Column>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].index, b[i].index) << i;
        EXPECT_EQ(a[i].min, b[i].min) << i;
        EXPECT_EQ(a[i].max, b[i].max) << i;
        EXPECT_EQ(a[i].maxFirst, b[i].maxFirst) << i;
        EXPECT_EQ(a[i].count, b[i].count) << i;
        EXPECT_EQ(a[i].joinsPrevious, b[i].joinsPrevious) << i;
    }
}

TEST(TrendReduction, FollowingTheNewestRepliesGivesWhatAFreshReductionGivesAtLittleCost) {
    TrendHistory h(100000);
    TrendReduction live;
    std::mt19937 random(3);
    const double columnMs = 16.7;
    const int width = 300;
    // Replies come 10 ms apart, cycling through indexes 1..7, with a gap marked every 3 s,
    // including before the first. After each push the view moves to end at the newest reply's
    // column, 300 columns wide.
    for (int t = 0; t < 20000; t += 10) {
        TrendSample s = reply(t, std::uniform_real_distribution<float>(0, 360)(random),
                              static_cast<std::uint8_t>(1 + (t / 10) % 7));
        if (t % 3000 == 0) h.markGap();
        h.push(s);
        const std::int64_t last = columnOf(t, columnMs);
        live.update(h, ColumnRange{columnMs, last - width + 1, last});
    }
    // Every update after the first must extend the columns it already has; a second rebuild would
    // mean the view was read anew.
    EXPECT_EQ(live.rebuilds(), 1u) << "only the first update reads the history anew";
    for (Series s : kAllSeries)
        expectSameColumns(live.series(s).columns(), fresh(h, live.range(), s));
}

TEST(TrendReduction, ReadsTheHistoryAnewWhenTheViewCannotBeFollowed) {
    TrendHistory h(1000);
    for (int t = 0; t < 1000; ++t) h.push(reply(t * 10, static_cast<float>(t % 360)));
    TrendReduction r;
    // Replies sit at 0..9990 ms, so in 10 ms columns the view 500..999 covers the newer half,
    // 5000..9990 ms.
    const ColumnRange wide{10.0, 500, 999};
    r.update(h, wide);
    const struct {
        const char* what;
        ColumnRange range;
    } cases[] = {
        {"another column width", ColumnRange{20.0, 250, 499}},
        {"further left", ColumnRange{10.0, 400, 899}},
    };
    std::uint64_t rebuilds = r.rebuilds();
    // Each case starts from the same wide view, so the one change is what forces the single
    // rebuild and the true return.
    for (const auto& c : cases) {
        r.update(h, wide);
        rebuilds = r.rebuilds();
        EXPECT_TRUE(r.update(h, c.range)) << c.what;
        EXPECT_EQ(r.rebuilds(), rebuilds + 1) << c.what;
        expectSameColumns(r.series(Series::Angle).columns(), fresh(h, c.range, Series::Angle));
    }
    // Paused: replies newer than the view change nothing.
    r.update(h, wide);
    h.push(reply(10000, 1.0f));
    EXPECT_FALSE(r.update(h, wide));
    // A new trend.
    h.clear();
    h.push(reply(0, 1.0f));
    rebuilds = r.rebuilds();
    r.update(h, ColumnRange{10.0, -499, 0});
    EXPECT_EQ(r.rebuilds(), rebuilds + 1);
    ASSERT_EQ(r.series(Series::Angle).columns().size(), 1u);
    // Replies the ring dropped before they were taken.
    for (int t = 1; t < 2000; ++t) h.push(reply(t * 10, 2.0f));
    rebuilds = r.rebuilds();
    r.update(h, ColumnRange{10.0, 1500, 1999});
    EXPECT_EQ(r.rebuilds(), rebuilds + 1);
    EXPECT_EQ(r.series(Series::Angle).columns().size(), 500u);
}

TEST(TrendReduction, TheColumnsCountOnlyTheRepliesTheHistoryStillKeeps) {
    // A span longer than the history holds (a bounded ring at a fast rate): the plot's columns
    // and an export of the span (repliesIn) hold the same replies.
    TrendHistory h(1000);
    TrendReduction live;
    const double columnMs = 100.0;
    const int width = 300;  // 30 s; the ring holds 10 s
    for (int t = 0; t < 20'000; t += 10) {
        h.push(reply(t, static_cast<float>(t % 360)));
        const std::int64_t last = columnOf(t, columnMs);
        live.update(h, ColumnRange{columnMs, last - width + 1, last});
        // Checks on every 99th push, when t is a multiple of 990 ms.
        if (t % 990 != 0) continue;
        std::uint64_t counted = 0;
        // The columns' counts must leave out replies the ring has already overwritten, so their
        // sum matches what repliesIn finds in the same range.
        for (const Column& c : live.series(Series::Angle).columns()) counted += c.count;
        ASSERT_EQ(counted, repliesIn(h, live.range())) << t;
    }
}

}  // namespace
}  // namespace ts::trend
