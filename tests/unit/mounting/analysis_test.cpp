/*
 * Checks the ring analysis against simulated rings of known mean gap, off-centre offset and
 * out-of-roundness. Each test sweeps a test Ring through AngleBins, then checks that fitHarmonics
 * and analyse recover the extremes, the mean and both harmonics from the bins' contents. The cases
 * vary how much of the turn is read, in which direction, with how much noise and with which
 * stretches left without a signal. Whether enough of the turn was read decides whether harmonics
 * are reported at all. apart and readRing compare angles round the circle and produce the noisy,
 * holed readings; coverageOf and normalDegrees are also checked on their own.
 */
#include "mounting/analysis.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mounting/advice.h"
#include "mounting/check_texts.h"
#include "ring.h"

namespace ts::mounting {
namespace {

using test::Noise;
using test::Ring;
using test::sweep;

/// The shortest angle between two directions.
double apart(double a, double b) {
    // Both angles are normalised before subtracting, and the turn's far side is taken when
    // shorter: 359.6 and 0.3 give d = 359.3, so the result is 0.7.
    const double d = std::fabs(normalDegrees(a) - normalDegrees(b));
    return std::min(d, 360.0 - d);
}

// The bins are one degree wide, so the fit works from at most 360 bin means and not from the
// individual readings.
TEST(Analysis, FindsWhereTheRingIsClosestAndHowFarOffCentreItIs) {
    struct Case {
        const char* name;
        Ring ring;
        double from;  ///< the arc read
        double arc;
    };
    const Case cases[] = {
        {"off centre, closest at 135", {200.0, 15.0, 135.0}, 0.0, 360.0},
        {"closest just before 0", {250.0, 8.0, 359.6}, 10.0, 360.0},
        {"closest just after 0", {180.0, 30.0, 0.3}, 200.0, 360.0},
        {"out of round too", {200.0, 12.0, 270.0, 5.0, 30.0}, 0.0, 360.0},
        {"half a turn read", {200.0, 20.0, 45.0, 4.0, 100.0}, 300.0, 180.0},
        {"centred and round", {220.0, 0.0, 0.0}, 0.0, 360.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AngleBins bins(1);
        // The three readings over arc / 0.25 make up for the first readings, which only start the
        // sweep and fill no bin: 360° gives 1443 readings.
        sweep(bins, c.ring, c.from, 0.25, static_cast<int>(c.arc / 0.25) + 3);
        const auto fit = fitHarmonics(bins.bins());
        ASSERT_TRUE(fit.has_value());
        // The bins' means stand for their mean angles: the fit is that of the ring itself
        // but for the rounding of the signal level (a few hundredths of a micrometre).
        EXPECT_NEAR(fit->meanUm, c.ring.meanUm, 0.05);
        EXPECT_NEAR(fit->once.amplitudeUm, c.ring.onceUm, 0.05);
        EXPECT_NEAR(fit->twice.amplitudeUm, c.ring.twiceUm, 0.05);
        // A ring with no offset has no closest angle to compare, so its angle is checked only when
        // the offset is non-zero.
        if (c.ring.onceUm > 0) {
            EXPECT_LT(apart(fit->once.closestDegrees, c.ring.closestDeg), 0.3);
        }
        if (c.ring.twiceUm > 0) {
            // Largest at 30° and 210°: closest at 120° (and 300°), reported below 180°.
            EXPECT_GE(fit->twice.closestDegrees, 0.0);
            EXPECT_LT(fit->twice.closestDegrees, 180.0);
            const double t = fit->twice.closestDegrees;
            // The twice-per-turn term is largest at twiceAtDeg and closest 90° either side of it,
            // so both candidates are tried: twiceAtDeg 30 gives 120 or -60 (that is, 300).
            EXPECT_LT(
                std::min(apart(t, c.ring.twiceAtDeg + 90.0), apart(t, c.ring.twiceAtDeg - 90.0)),
                0.3);
        }
    }
}

// Ten readings of 0.5° from 10° reach 14.5°. The first two only start the sweep, which leaves bins
// 11 to 14.
TEST(Analysis, NoHarmonicsFromTooFewBinsOrTooShortAnArc) {
    const Ring ring{200.0, 15.0, 90.0};
    AngleBins few(1);
    sweep(few, ring, 10.0, 0.5, 10);  // bins 11 to 14
    EXPECT_EQ(few.binsSeen(), 4);
    EXPECT_FALSE(fitHarmonics(few.bins()).has_value());
    AngleBins narrow(1);
    // 40 readings of 0.25° span about 10°. That fills at least five bins, but the arc is still too
    // short for a fit.
    sweep(narrow, ring, 10.0, 0.25, 40);  // 10° of the turn
    EXPECT_GE(narrow.binsSeen(), 5);
    EXPECT_FALSE(fitHarmonics(narrow.bins()).has_value());
    // The analysis drops only the harmonics when coverage is short: the extremes still come from
    // whatever was read.
    EXPECT_FALSE(analyse(narrow.bins()).oncePerTurn.has_value());
    EXPECT_TRUE(analyse(narrow.bins()).gapMin.has_value());
}

TEST(Analysis, FiguresComeFromTheBinsRead) {
    // A ring of mean 200 µm that is 15 µm off centre towards 135° has its least gap of 185 µm at
    // 135° and its largest of 215 µm opposite, at 315°.
    const Ring ring{200.0, 15.0, 135.0};
    AngleBins bins(1);
    // 1444 readings of 0.25° are a whole turn plus the few readings that start the sweep.
    sweep(bins, ring, 0.0, 0.25, 1444);
    const Figures f = analyse(bins.bins());
    ASSERT_TRUE(f.gapMin && f.gapMax && f.gapMeanUm && f.gapPeakToPeakUm && f.signalMin);
    EXPECT_NEAR(f.gapMin->value, 185.0, 0.05);
    EXPECT_LT(apart(f.gapMin->angleDegrees, 135.0), 1.0);
    EXPECT_NEAR(f.gapMax->value, 215.0, 0.05);
    EXPECT_LT(apart(f.gapMax->angleDegrees, 315.0), 1.0);
    EXPECT_NEAR(*f.gapMeanUm, 200.0, 0.05);
    EXPECT_NEAR(*f.gapPeakToPeakUm, f.gapMax->value - f.gapMin->value, 1e-12);
    // The smallest gap gives the strongest signal; the lowest signal is where the gap is
    // largest (the first reading of it: whole levels stay the same for a degree or two there).
    EXPECT_EQ(f.signalMin->value, Ring::levelFor(215.0));
    EXPECT_LT(apart(f.signalMin->angleDegrees, 315.0), 2.5);

    // A fresh AngleBins has no bin read, so every optional figure must be empty.
    const Figures none = analyse(AngleBins(1).bins());
    EXPECT_FALSE(none.gapMin || none.gapMax || none.gapMeanUm || none.gapPeakToPeakUm ||
                 none.oncePerTurn || none.twicePerTurn || none.signalMin);
}

/// An arc of the turn left unread: from `from`, `length` degrees on.
struct Hole {
    // Start of the unread arc, in degrees; it may lie anywhere, and the arc may run past 360.
    double from;
    double length;
};

/// Reads `ring` from `from` over `arc` degrees in steps of `step` (negative: turned the other
/// way), with `noise` on each gap; the holes are turned past with no signal read (the "d"
/// replies alone).
void readRing(AngleBins& bins, const Ring& ring, double from, double arc, double step, Noise& noise,
              const std::vector<Hole>& holes = {}) {
    // The step's absolute value is used so that a backwards read covers the same arc; the extra 3
    // readings start the sweep, as in sweep.
    const int count = static_cast<int>(arc / std::fabs(step)) + 3;
    for (int i = 0; i < count; ++i) {
        const double a = normalDegrees(from + i * step);
        Reading r = ring.at(a);
        // The noise is added to the gap alone, so the signal level still matches the noiseless
        // ring.
        r.signal->airGapUm += noise();
        for (const Hole& h : holes) {
            // Subtracting the hole's start and normalising handles holes that run past 0: for hole
            // {310, 100}, a = 20 gives normalDegrees(-290) = 70 < 100, which is inside.
            if (normalDegrees(a - h.from) < h.length) r.signal.reset();
        }
        // A reading whose signal was dropped is still handed to the bins, so the sweep keeps its
        // footing across the hole.
        bins.take(r);
    }
}

// The cases bracket the coverage rule. One arc of 230° is not enough and one of 245° is. 230° read
// with a single 130° gap is not enough, while 260° read around a 100° gap is.
TEST(Analysis, HarmonicsOnlyFromEnoughOfTheTurnAndThenWithinTwoMicrometresAndFiveDegrees) {
    struct Case {
        const char* name;
        Ring ring;
        double from;
        double arc;
        std::vector<Hole> holes;
        bool enough;
    };
    const Ring offCentre{200.0, 30.0, 70.0};
    const Case cases[] = {
        {"30 um off centre at 70, 60 degrees read", offCentre, 40.0, 60.0, {}, false},
        {"30 um off centre at 70, 90 degrees read", offCentre, 40.0, 90.0, {}, false},
        {"30 um off centre at 70, half a turn read", offCentre, 10.0, 180.0, {}, false},
        {"30 um off centre at 70, 230 degrees read", offCentre, 100.0, 230.0, {}, false},
        {"30 um off centre at 70, 245 degrees read", offCentre, 100.0, 245.0, {}, true},
        {"30 um off centre at 70, the whole turn", offCentre, 0.0, 360.0, {}, true},
        {"15 um at 200, two unread stretches of 60",
         {210.0, 15.0, 200.0},
         0.0,
         360.0,
         {{10.0, 60.0}, {190.0, 60.0}},
         true},
        {"25 um at 300 and out of round, 130 unread",
         {230.0, 25.0, 300.0, 3.0, 45.0},
         0.0,
         360.0,
         {{150.0, 130.0}},
         false},
        {"40 um at 10 and out of round, three unread stretches of 40",
         {190.0, 40.0, 10.0, 8.0, 100.0},
         0.0,
         360.0,
         {{0.0, 40.0}, {120.0, 40.0}, {240.0, 40.0}},
         true},
        {"20 um at 135 and out of round, 100 unread across 0",
         {200.0, 20.0, 135.0, 10.0, 0.0},
         0.0,
         360.0,
         {{310.0, 100.0}},
         true},
    };
    // The seed runs on across every case, direction and run, so each run gets its own noise and
    // the whole test still repeats exactly.
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        for (const double step : {0.25, -0.25}) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(c.name) + (step > 0 ? ", forwards" : ", backwards") +
                             ", run " + std::to_string(run));
                Noise noise(3.0, seed++);
                AngleBins bins(1);
                // A backwards read starts at the arc's far end, so it covers the same degrees as
                // the forwards one.
                const double from = step > 0 ? c.from : c.from + c.arc;
                readRing(bins, c.ring, from, c.arc, step, noise, c.holes);
                const Figures f = analyse(bins.bins());
                EXPECT_EQ(f.coverage.enough(), c.enough)
                    << f.coverage.readDegrees << " read, " << f.coverage.longestUnreadDegrees
                    << " unread in a row";
                // Minimum, maximum and mean come from whatever was read.
                EXPECT_TRUE(f.gapMin && f.gapMax && f.gapMeanUm);
                if (!c.enough) {
                    EXPECT_FALSE(f.oncePerTurn || f.twicePerTurn || f.fittedMeanUm);
                    EXPECT_EQ(harmonicText(f, false), needsMoreOfTurnText(f.coverage.readDegrees));
                    double unread = 0.0;
                    for (const Hole& h : c.holes) unread += h.length;
                    // A 2° tolerance allows for the readings that start the sweep and for the
                    // holes' edges falling inside bins.
                    EXPECT_NEAR(f.coverage.readDegrees, c.arc - unread, 2.0);
                    continue;
                }
                ASSERT_TRUE(f.oncePerTurn && f.twicePerTurn && f.fittedMeanUm);
                EXPECT_NEAR(f.oncePerTurn->amplitudeUm, c.ring.onceUm, 2.0);
                EXPECT_LT(apart(f.oncePerTurn->closestDegrees, c.ring.closestDeg), 5.0);
                EXPECT_TRUE(f.oncePerTurn->found());
                EXPECT_NEAR(*f.fittedMeanUm, c.ring.meanUm, 2.0);
                EXPECT_NEAR(f.twicePerTurn->amplitudeUm, c.ring.twiceUm, 2.0);
            }
        }
    }
}

// found() compares a harmonic's amplitude with its uncertainty, so a ring with no offset or no
// out-of-roundness must come out as not found.
TEST(Analysis, AHarmonicNoLargerThanItsUncertaintyIsNotFound) {
    struct Case {
        const char* name;
        Ring ring;
        double noiseUm;
        bool onceFound;
        bool twiceFound;
    };
    const Case cases[] = {
        {"centred and round, noisy", {220.0, 0.0, 0.0}, 3.0, false, false},
        {"centred and round, quiet", {220.0, 0.0, 0.0}, 0.0, false, false},
        {"off centre, round", {200.0, 25.0, 30.6}, 3.0, true, false},
        {"off centre and out of round", {200.0, 12.0, 270.0, 5.0, 30.0}, 3.0, true, true},
        {"half a micrometre off centre, quiet", {200.0, 0.5, 90.0}, 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Noise noise(c.noiseUm, 7);
        AngleBins bins(1);
        readRing(bins, c.ring, 0.0, 360.0, 0.25, noise);
        const Figures f = analyse(bins.bins());
        ASSERT_TRUE(f.oncePerTurn && f.twicePerTurn);
        EXPECT_EQ(f.oncePerTurn->found(), c.onceFound) << f.oncePerTurn->amplitudeUm;
        EXPECT_EQ(f.twicePerTurn->found(), c.twiceFound) << f.twicePerTurn->amplitudeUm;
        // The scatter of noisy readings shows in the uncertainty; quiet ones leave the
        // smallest figure a ring is told by.
        if (c.noiseUm > 0) {
            EXPECT_GT(f.twicePerTurn->uncertaintyUm, 0.0);
            EXPECT_LT(f.twicePerTurn->uncertaintyUm, 2.0);
        }
        if (!c.twiceFound) {
            // rfind at position 0 returning 0 means the text begins with that prefix.
            EXPECT_EQ(harmonicText(f, true).rfind("none found (at most ", 0), 0u)
                << harmonicText(f, true);
        }
    }
}

// Bins 0 and 359 are neighbours: the unread stretches 0-9 and 350-359 join into one of 20°.
TEST(Analysis, CoverageCountsTheLongestUnreadStretchRoundPastZero) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> read;  ///< ranges of bins read, inclusive
        int readDegrees;
        int longestUnread;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 360},
        {"all", {{0, 359}}, 360, 0},
        {"from 10 to 349: 20 unread across 0", {{10, 349}}, 340, 20},
        {"two arcs", {{0, 99}, {200, 299}}, 200, 100},
        {"one bin", {{180, 180}}, 1, 359},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only count is set, which is all coverageOf needs to tell a bin as read.
        Bins bins{};
        for (const auto& [from, to] : c.read) {
            for (int i = from; i <= to; ++i) bins[static_cast<std::size_t>(i)].count = 1;
        }
        const Coverage coverage = coverageOf(bins);
        EXPECT_EQ(coverage.readDegrees, c.readDegrees);
        EXPECT_EQ(coverage.longestUnreadDegrees, c.longestUnread);
    }
}

TEST(Analysis, NormalDegreesStayBelowAFullTurn) {
    EXPECT_DOUBLE_EQ(normalDegrees(-90.0), 270.0);
    EXPECT_DOUBLE_EQ(normalDegrees(720.5), 0.5);
    EXPECT_DOUBLE_EQ(normalDegrees(360.0), 0.0);
    // A tiny negative angle must come out as 0 and not 360. Adding a turn to -1e-18 in double
    // arithmetic rounds to exactly 360.0, which lies outside the range.
    EXPECT_DOUBLE_EQ(normalDegrees(-1e-18), 0.0);
}

}  // namespace
}  // namespace ts::mounting
