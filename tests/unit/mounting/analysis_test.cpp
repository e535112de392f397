#include "mounting/analysis.h"

#include <gtest/gtest.h>

#include "ring.h"

namespace ts::mounting {
namespace {

using test::Ring;
using test::sweep;

/// The shortest angle between two directions.
double apart(double a, double b) {
    const double d = std::fabs(normalDegrees(a) - normalDegrees(b));
    return std::min(d, 360.0 - d);
}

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
        sweep(bins, c.ring, c.from, 0.25, static_cast<int>(c.arc / 0.25) + 3);
        const auto fit = fitHarmonics(bins.bins());
        ASSERT_TRUE(fit.has_value());
        // The bins' means stand for their mean angles: the fit is that of the ring itself
        // but for the rounding of the signal level (a few hundredths of a micrometre).
        EXPECT_NEAR(fit->meanUm, c.ring.meanUm, 0.05);
        EXPECT_NEAR(fit->once.amplitudeUm, c.ring.onceUm, 0.05);
        EXPECT_NEAR(fit->twice.amplitudeUm, c.ring.twiceUm, 0.05);
        if (c.ring.onceUm > 0) {
            EXPECT_LT(apart(fit->once.closestDegrees, c.ring.closestDeg), 0.3);
        }
        if (c.ring.twiceUm > 0) {
            // Largest at 30° and 210°: closest at 120° (and 300°), reported below 180°.
            EXPECT_GE(fit->twice.closestDegrees, 0.0);
            EXPECT_LT(fit->twice.closestDegrees, 180.0);
            const double t = fit->twice.closestDegrees;
            EXPECT_LT(
                std::min(apart(t, c.ring.twiceAtDeg + 90.0), apart(t, c.ring.twiceAtDeg - 90.0)),
                0.3);
        }
    }
}

TEST(Analysis, NoHarmonicsFromTooFewBinsOrTooShortAnArc) {
    const Ring ring{200.0, 15.0, 90.0};
    AngleBins few(1);
    sweep(few, ring, 10.0, 0.5, 10);  // bins 11 to 14
    EXPECT_EQ(few.binsSeen(), 4);
    EXPECT_FALSE(fitHarmonics(few.bins()).has_value());
    AngleBins narrow(1);
    sweep(narrow, ring, 10.0, 0.25, 40);  // 10° of the turn
    EXPECT_GE(narrow.binsSeen(), 5);
    EXPECT_FALSE(fitHarmonics(narrow.bins()).has_value());
    EXPECT_FALSE(analyse(narrow.bins()).oncePerTurn.has_value());
    EXPECT_TRUE(analyse(narrow.bins()).gapMin.has_value());
}

TEST(Analysis, FiguresComeFromTheBinsRead) {
    const Ring ring{200.0, 15.0, 135.0};
    AngleBins bins(1);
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

    const Figures none = analyse(AngleBins(1).bins());
    EXPECT_FALSE(none.gapMin || none.gapMax || none.gapMeanUm || none.gapPeakToPeakUm ||
                 none.oncePerTurn || none.twicePerTurn || none.signalMin);
}

TEST(Analysis, NormalDegreesStayBelowAFullTurn) {
    EXPECT_DOUBLE_EQ(normalDegrees(-90.0), 270.0);
    EXPECT_DOUBLE_EQ(normalDegrees(720.5), 0.5);
    EXPECT_DOUBLE_EQ(normalDegrees(360.0), 0.0);
    EXPECT_DOUBLE_EQ(normalDegrees(-1e-18), 0.0);
}

}  // namespace
}  // namespace ts::mounting
