/*
 * Exercises the live mounting advice and the limit checks. liveReadhead and liveReadheadLine
 * compare a present air gap with a nominal one, and degreesToGo and angleGuidance turn a shaft
 * angle into the shortest signed turn to a target angle. gapValue and signalValue parse limit
 * text, and limitsConflict explains limits that cannot all hold at once. Each test is table-driven
 * and uses SCOPED_TRACE, so a failing row names its input. An optional separator argument puts a
 * comma in place of the decimal point.
 */
#include "mounting/live_advice.h"

#include <gtest/gtest.h>

#include "mounting/limit_values.h"

namespace ts::mounting {
namespace {

// A gap above nominal asks for Closer (249.3 - 225 = 24.3) and a gap below it asks for Away (225 -
// 180 = 45). Deviations of 15 and 20 µm give Move::None, in line with the ±20 µm estimate quoted
// in the text. The distance is reported even when no move is asked for.
TEST(LiveAdvice, TheReadheadIsJudgedOnThePresentGapAgainstTheNominal) {
    struct Case {
        double gap;
        double nominal;
        Move move;
        double distance;
    };
    const Case cases[] = {
        {249.3, 225.0, Move::Closer, 24.3},
        {180.0, 225.0, Move::Away, 45.0},
        {240.0, 225.0, Move::None, 15.0},
        {205.0, 225.0, Move::None, 20.0},  // the estimate's own uncertainty is no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        const ReadheadAdvice r = liveReadhead(c.gap, c.nominal);
        EXPECT_EQ(r.move, c.move);
        EXPECT_NEAR(r.distanceUm, c.distance, 1e-9);
    }
    // With "," every number in the line takes the comma, the nominal and the estimate included.
    EXPECT_EQ(liveReadheadLine(249.3, 225.0, ","),
              "Move the readhead 24,3 \u00B5m closer to the ring (the gap at this angle against "
              "the nominal 225,0 \u00B5m, estimate \u00B120 \u00B5m).");
    // rfind(prefix, 0) == 0 checks only that the text starts with the prefix, so the figures after
    // it are left free.
    EXPECT_EQ(liveReadheadLine(240.0, 225.0)
                  .rfind("Readhead: at the nominal gap within the "
                         "estimate (",
                         0),
              0u);
    // A missing nominal or a missing gap each give a fixed message instead of advice.
    EXPECT_EQ(liveReadheadLine(240.0, std::nullopt),
              "Readhead: no nominal gap to move it to (set one, or both air-gap limits).");
    EXPECT_EQ(liveReadheadLine(std::nullopt, 225.0), "Readhead: no air gap read yet.");
}

// The result is the target minus the present angle, wrapped into (-180, 180]. For example, 350 to
// 10 gives 10 - 350 = -340 + 360 = 20. The case 270 to 90 gives -180, which is reported as +180,
// so an exact half turn always goes forwards.
TEST(LiveAdvice, TheShaftIsToldTheShortestWayToTheAngleToWorkAt) {
    struct Case {
        double present;
        double target;
        double go;
    };
    const Case cases[] = {
        {100.0, 123.0, 23.0}, {123.0, 100.0, -23.0}, {350.0, 10.0, 20.0},
        {10.0, 350.0, -20.0}, {0.0, 180.0, 180.0},   {270.0, 90.0, 180.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " to " + std::to_string(c.target));
        EXPECT_NEAR(degreesToGo(c.present, c.target), c.go, 1e-9);
    }
    // The ring advice carries the move in µm (14.5) and the angle to make it at (123.0°).
    const RingAdvice ring{14.5, 123.0};
    EXPECT_EQ(angleGuidance(100.0, ring),
              "Shaft at 100.0\u00B0: turn it 23.0\u00B0 forwards to 123.0\u00B0, then move the "
              "ring 14.5 \u00B5m away from the readhead.");
    EXPECT_EQ(angleGuidance(130.0, ring, ","),
              "Shaft at 130,0\u00B0: turn it 7,0\u00B0 back to 123,0\u00B0, then move the ring "
              "14,5 \u00B5m away from the readhead.");
    // At 123.6°, 0.6° from the target, the text counts the shaft as arrived. At 130° (7° off) it
    // still asks for a turn back.
    EXPECT_EQ(angleGuidance(123.6, ring),
              "Shaft at 123.6\u00B0: here. Now move the ring 14.5 \u00B5m away from the readhead.");
}

// gapValue accepts any finite decimal or exponent form from 0 to 10000 inclusive. signalValue
// accepts only whole numbers from 1 to 65535, and "0" is rejected. Both reject a sign, leading
// space, trailing text, empty text, nan and inf.
TEST(LimitValues, TakenAsTheCommandLineTakesThem) {
    struct Case {
        const char* text;
        std::optional<double> gap;
        std::optional<int> signal;
    };
    const Case cases[] = {
        {"150", 150.0, 150},
        {"150.5", 150.5, std::nullopt},
        {"1.5e3", 1500.0, std::nullopt},
        {"0", 0.0, std::nullopt},
        {"10000", 10000.0, 10000},
        {"10000.1", std::nullopt, std::nullopt},
        {"-10", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"65535", std::nullopt, 65535},
        {"65536", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gapValue(c.text), c.gap);
        EXPECT_EQ(signalValue(c.text), c.signal);
    }
}

// The limits are least gap, largest gap, variation and least signal. The order of the two gap
// limits is checked before the nominal. Equal least and largest gaps are accepted, and a nominal
// with no gap limits set never conflicts.
TEST(LimitValues, LimitsThatCannotHoldTogetherSayWhy) {
    EXPECT_EQ(limitsConflict({260.0, 250.0, {}, {}}, std::nullopt),
              "the least air gap is above the largest");
    EXPECT_EQ(limitsConflict({200.0, 250.0, {}, {}}, 190.0),
              "the nominal gap is below the least air gap");
    EXPECT_EQ(limitsConflict({200.0, 250.0, {}, {}}, 251.0),
              "the nominal gap is above the largest air gap");
    EXPECT_EQ(limitsConflict({200.0, 250.0, {}, {}}, 225.0), std::nullopt);
    EXPECT_EQ(limitsConflict({250.0, 250.0, {}, {}}, std::nullopt), std::nullopt);
    EXPECT_EQ(limitsConflict({}, 5000.0), std::nullopt);
}

}  // namespace
}  // namespace ts::mounting
