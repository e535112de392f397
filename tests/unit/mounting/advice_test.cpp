/*
 * Checks the mounting advice built from one simulated revolution. A test Ring gives a reading at
 * any angle, and checkOf bins one noisy pass and summarizes it. The tests compare the resulting
 * ring-centring, readhead-distance and roundness advice, and its wording from adviceLines, with
 * the ring's known shape. Distances are allowed 2 µm and angles a few degrees, because the noise
 * added to every air-gap reading keeps the estimates inexact.
 */
#include "mounting/advice.h"

#include <gtest/gtest.h>

#include <string>

#include "mounting/check_result.h"
#include "ring.h"

namespace ts::mounting {
namespace {

using test::Noise;
using test::Ring;

// The angle between two directions, taken the shorter way round: 350 and 10 are 20 apart, not 340.
double apart(double a, double b) {
    const double d = std::fabs(normalDegrees(a) - normalDegrees(b));
    return std::min(d, 360.0 - d);
}

/// The result of one noisy revolution of `ring` turned `step` degrees a reading, judged by
/// `limits` with `nominal`.
CheckResult checkOf(const Ring& ring, double step, const Limits& limits,
                    std::optional<double> nominal, double arc = 362.0) {
    AngleBins bins(1);
    Noise noise(3.0, 11);
    // A backward pass starts at the far end, 10 + arc, so both directions cover the same angles.
    const double from = step > 0 ? 10.0 : 10.0 + arc;
    // At 0.2° over the default 362° this makes 1810 readings, a little more than one turn.
    const int count = static_cast<int>(arc / std::fabs(step));
    for (int i = 0; i < count; ++i) {
        Reading r = ring.at(from + i * step);
        // Only the air gap gets noise; the reading's angle stays exact.
        r.signal->airGapUm += noise();
        bins.take(r);
    }
    return summarize(bins, CheckSettings{1, 60.0, limits, nominal},
                     RunFacts{End::Complete, 10.0, 8000, 0});
}

TEST(Advice, SaysWhatToMoveWhichWayAndHowFar) {
    struct Case {
        const char* name;
        Ring ring;
        Limits limits;
        std::optional<double> nominal;
        std::optional<RingAdvice> ring_;
        std::optional<Move> move;  ///< none: no readhead advice
        double readheadUm;
        bool round;
    };
    // Worked rows: a 249 µm gap against limits 200 and 250 is 24 µm above their middle, 225, so
    // the readhead moves closer. 180 against 230 is 50 away. 215 against 230 differs by only 15,
    // which is still Move::None. With one limit and no nominal there is no readhead advice.
    const Case cases[] = {
        {"off centre, gap too large against the limits' middle",
         {249.0, 14.5, 123.0},
         {200.0, 250.0, {}, {}},
         {},
         RingAdvice{14.5, 123.0},
         Move::Closer,
         24.0,
         true},
        {"off centre at 350, gap too small against an explicit nominal",
         {180.0, 30.0, 350.0},
         {},
         230.0,
         RingAdvice{30.0, 350.0},
         Move::Away,
         50.0,
         true},
        {"centred, at the nominal within the estimate",
         {215.0, 0.0, 0.0},
         {},
         230.0,
         std::nullopt,
         Move::None,
         15.0,
         true},
        {"the explicit nominal wins over the limits",
         {215.0, 0.0, 0.0},
         {100.0, 200.0, {}, {}},
         230.0,
         std::nullopt,
         Move::None,
         15.0,
         true},
        {"no nominal and one limit: no readhead advice",
         {215.0, 20.0, 200.0},
         {150.0, {}, {}, {}},
         {},
         RingAdvice{20.0, 200.0},
         std::nullopt,
         0.0,
         true},
        {"out of round",
         {200.0, 10.0, 45.0, 6.0, 0.0},
         {},
         200.0,
         RingAdvice{10.0, 45.0},
         Move::None,
         0.0,
         false},
    };
    for (const Case& c : cases) {
        // Every ring is passed forwards and backwards, and the advice must be the same for both.
        for (const double step : {0.2, -0.2}) {
            SCOPED_TRACE(std::string(c.name) + (step > 0 ? ", forwards" : ", backwards"));
            const Advice a = checkOf(c.ring, step, c.limits, c.nominal).advice;
            ASSERT_TRUE(a.enoughOfTurn);
            EXPECT_EQ(a.readDegrees, 360);
            EXPECT_EQ(a.revolutions, 1u);
            EXPECT_EQ(a.ring.has_value(), c.ring_.has_value());
            if (a.ring && c.ring_) {
                EXPECT_NEAR(a.ring->distanceUm, c.ring_->distanceUm, 2.0);
                EXPECT_LT(apart(a.ring->atDegrees, c.ring_->atDegrees), 3.0);
            }
            EXPECT_EQ(a.readhead.has_value(), c.move.has_value());
            if (a.readhead && c.move) {
                EXPECT_EQ(a.readhead->move, *c.move);
                EXPECT_NEAR(a.readhead->distanceUm, c.readheadUm, 2.0);
            }
            EXPECT_EQ(!a.roundness, c.round);
            if (a.roundness) {
                EXPECT_NEAR(a.roundness->amplitudeUm, c.ring.twiceUm, 2.0);
                // The twice-per-turn part is largest at 0 and 180: closest at 90 and 270.
                EXPECT_LT(apart(a.roundness->closestDegrees, 90.0), 5.0);
            }
        }
    }
}

TEST(Advice, InWordsEachPieceSaysWhatItRestsOn) {
    // The first row's ring with two more values, so a roundness line follows the centring and
    // distance lines.
    const CheckResult r = checkOf({249.0, 14.5, 123.0, 6.0, 0.0}, 0.2, {200.0, 250.0, {}, {}}, {});
    const std::vector<std::string> lines = adviceLines(r.advice, ",");
    ASSERT_EQ(lines.size(), 3u);
    // Centring first, the distance second, the roundness last.
    EXPECT_EQ(lines[0].rfind("The ring runs 14,", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" off centre: turn the shaft to 12"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" away from the readhead at that point (from the whole turn, 1 "
                            "revolution)."),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("Move the readhead 2", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" closer to the ring: mean gap 24"), std::string::npos) << lines[1];
    EXPECT_NE(
        lines[1].find("against the nominal 225,0 \u00B5m (estimate \u00B120 \u00B5m; from the "
                      "whole turn, 1 revolution)."),
        std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("The ring is out of round by ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("): check its fit or clamping (from the whole turn"), std::string::npos)
        << lines[2];

    // A centred ring with neither limits nor a nominal; each of the three lines says why it gives
    // no advice.
    const CheckResult quiet = checkOf({215.0, 0.0, 0.0}, 0.2, {}, {});
    const std::vector<std::string> none = adviceLines(quiet.advice);
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(none[0].rfind("Ring centring: no change needed, off centre by at most ", 0), 0u)
        << none[0];
    EXPECT_EQ(none[1],
              "Readhead distance: no advice without a nominal gap (set one, or both air-gap "
              "limits).");
    EXPECT_EQ(none[2].rfind("Roundness: none found, out of round by at most ", 0), 0u) << none[2];
}

// Passes of 0 to 200 degrees give no advice of any kind, just one line naming how much of the turn
// was read.
TEST(Advice, NoneFromTooLittleOfTheTurn) {
    const Ring ring{200.0, 30.0, 70.0};
    for (const double arc : {0.0, 60.0, 90.0, 200.0}) {
        SCOPED_TRACE(arc);
        const CheckResult r = checkOf(ring, 0.2, {150.0, 250.0, {}, {}}, {}, arc);
        EXPECT_FALSE(r.advice.enoughOfTurn);
        EXPECT_FALSE(r.advice.ring || r.advice.readhead || r.advice.roundness);
        EXPECT_EQ(adviceLines(r.advice),
                  std::vector<std::string>{
                      "No advice: " + needsMoreOfTurnText(r.figures.coverage.readDegrees) + "."});
    }
    EXPECT_EQ(needsMoreOfTurnText(62), "needs more of the turn (62\u00B0 read)");
}

// The nominal is the given one when present, otherwise the middle of both limits; one limit or
// none gives no nominal.
TEST(Advice, TheNominalGapIsGivenOrTheMiddleOfBothLimits) {
    EXPECT_EQ(nominalGap({200.0, 250.0, {}, {}}, std::nullopt), 225.0);
    EXPECT_EQ(nominalGap({200.0, 250.0, {}, {}}, 240.0), 240.0);
    EXPECT_EQ(nominalGap({200.0, {}, {}, {}}, std::nullopt), std::nullopt);
    EXPECT_EQ(nominalGap({}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace ts::mounting
