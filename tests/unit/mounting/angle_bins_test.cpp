/*
 * Checks how AngleBins turns a stream of Reading values into one-degree bins. A reading fills a
 * bin only once the sweep is steady, that is, after two earlier readings that neither jumped more
 * than kLargestStepDegrees nor carried the error bit. Positions without a signal keep the sweep
 * going but fill nothing. The tests also check the per-bin extremes and means, how full passes are
 * counted, and how timestamps separate a pause in the readings from a shaft turned too fast for
 * the bins. turn simulates timed runs, with optional speed swings and stops, for the timing test.
 */
#include "mounting/angle_bins.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "ring.h"

namespace ts::mounting {
namespace {

using test::Ring;
using test::sweep;

TEST(AngleBins, OneSlowRevolutionReadsEveryBinOnce) {
    AngleBins bins(1);
    const Ring ring{200.0, 15.0, 40.0};
    // From 100° round past 360° to 99.5°, two readings a degree. The first two only start
    // the sweep: bin 100 is read when the shaft comes round to it again.
    sweep(bins, ring, 100.0, 0.5, 720);
    EXPECT_FALSE(bins.complete());
    EXPECT_EQ(bins.missing(), (std::vector<Range>{{100, 100}}));
    EXPECT_NEAR(bins.coveragePercent(), 100.0 * 359 / 360, 1e-9);
    // The same sweep continued from 100.0° is a steady half-degree step on from 99.5°, so bin 100
    // is filled at once.
    sweep(bins, ring, 100.0, 0.5, 2);
    EXPECT_TRUE(bins.complete());
    EXPECT_DOUBLE_EQ(bins.coveragePercent(), 100.0);
    EXPECT_EQ(bins.fullPasses(), 1u);
    EXPECT_EQ(bins.longSteps(), 0u);
    // Each bin got exactly two readings, 0.5° apart, over the first sweep and this one.
    EXPECT_EQ(bins.bins()[100].count, 2u);
    EXPECT_EQ(bins.bins()[200].count, 2u);
    EXPECT_EQ(bins.bins()[0].count, 2u);
}

TEST(AngleBins, ABinKeepsTheExtremesTheirAnglesAndTheMeans) {
    AngleBins bins(1);
    // Still on bin 30, then three readings in it with known gaps and levels.
    auto reading = [](double angle, std::uint16_t level, double gap) {
        // A reading with no turn count, no error bit and a signal of the given level and gap.
        return Reading{angle, std::nullopt, false, SignalReading{level, gap}};
    };
    // The first two readings carry no signal and only make the sweep steady, so 30.3 is the first
    // reading counted.
    bins.take({30.1, std::nullopt, false, std::nullopt});
    bins.take({30.2, std::nullopt, false, std::nullopt});
    bins.take(reading(30.3, 2100, 200.0));
    bins.take(reading(30.6, 1900, 210.0));
    bins.take(reading(30.9, 2000, 195.0));
    const Bin& b = bins.bins()[30];
    EXPECT_EQ(b.count, 3u);
    EXPECT_DOUBLE_EQ(b.gapMinUm, 195.0);
    // Each extreme keeps the exact angle of the reading that set it, not the bin's index.
    EXPECT_DOUBLE_EQ(b.gapMinAt, 30.9);
    EXPECT_DOUBLE_EQ(b.gapMaxUm, 210.0);
    EXPECT_DOUBLE_EQ(b.gapMaxAt, 30.6);
    EXPECT_NEAR(b.gapMeanUm(), 605.0 / 3, 1e-9);
    EXPECT_EQ(b.signalMin, 1900);
    EXPECT_DOUBLE_EQ(b.signalMinAt, 30.6);
    EXPECT_EQ(b.signalMax, 2100);
    EXPECT_DOUBLE_EQ(b.signalMean(), 2000.0);
    // meanAngle is the mean of the angles read in the bin: (30.3 + 30.6 + 30.9) / 3 = 30.6.
    EXPECT_NEAR(b.meanAngle(30), 30.6, 1e-9);
    EXPECT_EQ(bins.binsSeen(), 1);
    EXPECT_EQ(bins.missing(), (std::vector<Range>{{0, 29}, {31, 359}}));
}

TEST(AngleBins, RevolutionsCountPassesRoundTheTurnNotRockingToAndFro) {
    const Ring ring{200.0, 10.0, 0.0};
    // With 2 here, complete() becomes true once fullPasses reaches 2 below.
    AngleBins bins(2);
    sweep(bins, ring, 0.0, 0.5, 181);  // a quarter turn, to 90°
    // Rocking between 40° and 90° twenty times makes no second pass of those bins.
    for (int i = 0; i < 20; ++i) {
        // 100 steps back from 89.5° end at 40.0°; the next 99 steps forward from 40.5° return to
        // 89.5°.
        sweep(bins, ring, 89.5, -0.5, 100);
        sweep(bins, ring, 40.5, 0.5, 99);
    }
    EXPECT_EQ(bins.bins()[60].passes, 1u);
    EXPECT_EQ(bins.fullPasses(), 0u);
    // Going round does: twice round from 89.5° reads every bin on two passes.
    sweep(bins, ring, 90.0, 0.5, 1441);
    EXPECT_EQ(bins.bins()[60].passes, 3u);
    EXPECT_EQ(bins.fullPasses(), 2u);
    EXPECT_TRUE(bins.complete());
}

// When each step exceeds what a bin allows, no reading is ever steady. Every step after the first
// counts as long, which gives 5000 - 1 = 4999.
TEST(AngleBins, AShaftTooFastForTheBinsFillsNoneAndSaysHowFar) {
    struct Case {
        const char* name;
        double step;
        bool multiturn;
    };
    const Case cases[] = {
        {"steps of 7.3 degrees", 7.3, false},
        {"backwards, 2 degrees", -2.0, false},
        {"a turn and a half degree each, counted by the multiturn counter", 360.5, true},
    };
    const Ring ring{200.0, 10.0, 0.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AngleBins bins(1);
        for (int i = 0; i < 5000; ++i) {
            const double travel = 3.0 + i * c.step;
            // The turn count is floored so that it steps by one each time travel passes a multiple
            // of 360°.
            const auto turns = static_cast<std::int16_t>(std::floor(travel / 360.0));
            bins.take(ring.at(travel, c.multiturn ? std::optional(turns) : std::nullopt));
        }
        EXPECT_EQ(bins.binsSeen(), 0);
        EXPECT_EQ(bins.missing(), (std::vector<Range>{{0, 359}}));
        EXPECT_EQ(bins.longSteps(), 4999u);
        EXPECT_NEAR(bins.longestStepDegrees(), std::fabs(c.step), 1e-6);
    }
}

TEST(AngleBins, AReadingWithTheErrorBitStartsTheSweepAnew) {
    const Ring ring{200.0, 10.0, 0.0};
    AngleBins bins(1);
    // Readings at 10.0, 10.3, 10.6, 10.9 and 11.2 start the sweep with the first two, then fill
    // bins 10 and 11.
    sweep(bins, ring, 10.0, 0.3, 5);  // 10.0 .. 11.2: 10.6 on counts
    EXPECT_EQ(bins.binsSeen(), 2);
    Reading bad = ring.at(11.5);
    bad.encoderError = true;
    // The reading with the error bit fills nothing and makes the next two readings start the sweep
    // again.
    bins.take(bad);
    sweep(bins, ring, 11.8, 0.3, 2);  // 11.8, 12.1: not yet steady again
    EXPECT_EQ(bins.binsSeen(), 2);
    EXPECT_FALSE(bins.bins()[12].seen());
    sweep(bins, ring, 12.4, 0.3, 1);
    EXPECT_TRUE(bins.bins()[12].seen());
    EXPECT_EQ(bins.errorReadings(), 1u);
    // The count of 9 includes the error reading: 5 + 1 + 2 + 1.
    EXPECT_EQ(bins.readings(), 9u);
    EXPECT_EQ(bins.longSteps(), 0u);
}

TEST(AngleBins, PositionsWithoutASignalKeepTheSweepButFillNothing) {
    const Ring ring{200.0, 10.0, 0.0};
    AngleBins bins(1);
    for (int i = 0; i < 10; ++i) {
        Reading r = ring.at(50.0 + i * 0.3);
        if (i % 2 == 0) r.signal.reset();  // a "d" reply between the "a" ones
        bins.take(r);
    }
    // "a" at 50.3 (too early: one step), 50.9, 51.5, 52.1 and 52.7.
    EXPECT_EQ(bins.bins()[50].count, 1u);
    EXPECT_EQ(bins.bins()[51].count, 1u);
    EXPECT_EQ(bins.bins()[52].count, 2u);
    EXPECT_EQ(bins.binsSeen(), 3);
}

/// A shaft turned at `rpm` read every `periodMs`, with the readings held up for `pauseMs` at
/// `pauseAtMs`; `swing` makes the speed go up and down by that share every two seconds, as a
/// hand turns.
struct TimedRun {
    double rpm;
    double periodMs;
    double seconds;
    double pauseAtMs = -1.0;
    double pauseMs = 0.0;
    double swing = 0.0;
    /// The stop comes while the program waits for a reply: that reply is late, the position
    /// it carries is the one before the stop.
    bool whileWaiting = false;
};

// Turns the ring from 30°, taking one reading every periodMs. Each reading is stamped with when it
// was sent and when it was received.
void turn(AngleBins& bins, const TimedRun& run) {
    const Ring ring{200.0, 10.0, 0.0};
    double angle = 30.0;
    double lastMs = 0.0;
    bool paused = false;
    for (double t = 0.0; t < run.seconds * 1000.0; t += run.periodMs) {
        double late = 0.0;
        // The pause happens once, at the first reading at or after pauseAtMs.
        if (!paused && run.pauseAtMs >= 0.0 && t >= run.pauseAtMs) {
            paused = true;
            if (run.whileWaiting) {
                late = run.pauseMs;
            } else {
                // Without whileWaiting, time jumps over the stop and no reading falls inside it.
                t += run.pauseMs;
            }
        }
        const double rpm =
            run.rpm * (1.0 + run.swing * std::sin(2.0 * std::numbers::pi * t / 2000.0));
        // rpm × 360 / 60000 is degrees per millisecond: at 6 rpm that is 0.036°/ms, so a 400 ms
        // stop moves the shaft 14.4° between two readings.
        angle += rpm * 360.0 / 60000.0 * (t - lastMs);
        lastMs = t;
        Reading r = ring.at(angle);
        r.sentMs = t;
        // A late reply reports the position from before the stop, but it arrives pauseMs after it
        // was sent.
        r.timeMs = t + late;
        bins.take(r);
        // After a late reply, the next exchange starts only once that reply is in.
        t += late;
    }
}

TEST(AngleBins, APauseOfTheReadingsIsNoFastShaftAndAFastShaftIsTimed) {
    struct Case {
        const char* name;
        TimedRun run;
        bool fast;
        double fastestRpm;  ///< when fast
        double longestPauseMs;
        std::uint64_t pausesAcrossBins;
    };
    const Case cases[] = {
        {"6 rpm, the program stopped for 400 ms",
         {6.0, 1.25, 12.0, 3000.0, 400.0},
         false,
         0.0,
         400.0,
         1},
        {"5 rpm +-50 %, held up 100 ms on a busy machine",
         {5.0, 1.25, 8.0, 2500.0, 100.0, 0.5},
         false,
         0.0,
         100.0,
         1},
        {"200 rpm on a line of 800 exchanges a second", {200.0, 1.25, 1.0}, true, 200.0, 0.0, 0},
        {"20 rpm on an adapter's 17 ms", {20.0, 17.0, 6.0}, true, 20.0, 0.0, 0},
        {"8 rpm on an adapter's 17 ms, paused 300 ms",
         {8.0, 17.0, 10.0, 4000.0, 300.0},
         false,
         0.0,
         317.0,
         1},
        {"6 rpm, stopped for 400 ms while it waited for a reply",
         {6.0, 1.25, 12.0, 3000.0, 400.0, 0.0, true},
         false,
         0.0,
         401.25,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AngleBins bins(1);
        turn(bins, c.run);
        EXPECT_EQ(bins.fastSteps() > 0, c.fast);
        if (c.fast) {
            EXPECT_NEAR(bins.fastestRpm(), c.fastestRpm, c.fastestRpm * 0.1);
        }
        // The gap is measured between readings, so it can be off by up to one exchange period.
        EXPECT_NEAR(bins.longestPauseMs(), c.longestPauseMs, c.run.periodMs + 0.01);
        EXPECT_EQ(bins.pauseCount(), c.pausesAcrossBins);
        ASSERT_EQ(bins.pauses().size(), c.pausesAcrossBins);
        if (!bins.pauses().empty()) {
            const Pause& p = bins.pauses().front();
            EXPECT_NEAR(p.durationMs, c.run.pauseMs + c.run.periodMs, 0.01);
            // The shaft moved more than a steady step allows across the pause, yet the timestamps
            // count it as a pause and not as fast steps.
            EXPECT_GT(std::fabs(p.stepDegrees), kLargestStepDegrees);
        }
        // The exchange period is estimated from the readings' timestamps. It stays near periodMs
        // even with a pause in the run.
        EXPECT_NEAR(*bins.exchangePeriodMs(), c.run.periodMs, c.run.periodMs * 0.05);
    }
}

TEST(AngleBins, HighestSpeedIsOneBinPerExchange) {
    // At one 1° bin per exchange, r exchanges a second turn the shaft r degrees a second, that is
    // r × 60 / 360 = r / 6 rpm.
    EXPECT_NEAR(highestSpeedRpm(1000.0), 1000.0 / 6.0, 1e-9);
    EXPECT_NEAR(highestSpeedRpm(59.0), 59.0 / 6.0, 1e-9);
    EXPECT_EQ(highestSpeedRpm(0.0), 0.0);
}

}  // namespace
}  // namespace ts::mounting
