// How far from zero the position read after "Set zero here" is, and what that means.
#include "session/zero_check.h"

#include <gtest/gtest.h>

namespace ts::cli {
namespace {

// Builds the one input row checkZero reads; speed and the error bit default to a still shaft with
// no error, so each case sets only what it tests.
CycleRow row(std::int32_t st, std::int16_t turns, std::int32_t cpr, std::int32_t speed = 0,
             bool error = false) {
    CycleRow r;
    r.singleTurnCounts = st;
    r.turnCount = turns;
    r.countsPerRevolution = cpr;
    r.speed = speed;
    r.encoderError = error;
    return r;
}

// Each case gives the residual expected from a position and turn count. Counts past half a turn
// wrap to negative: 262143 of 262144 is one short of a full turn, so it reads -1, and exactly half
// a turn reads -131072.
TEST(ZeroCheck, TheResidualWrapsAroundZeroWithTurnsIncluded) {
    struct Case {
        const char* name;
        CycleRow row;
        bool multiturn;
        std::int64_t residual;
        ZeroVerdict verdict;
    };
    // In multiturn mode one count into turn -1 is a whole turn away, so it is TurnsOff.
    // Single-turn mode ignores turn 5. The error bit and a nonzero speed override a residual that
    // would pass.
    const Case cases[] = {
        {"at zero", row(0, 0, 262144), false, 0, ZeroVerdict::AtZero},
        {"a count past", row(2, 0, 262144), false, 2, ZeroVerdict::AtZero},
        {"the last count of the turn", row(262143, 0, 262144), false, -1, ZeroVerdict::AtZero},
        {"half a turn", row(131072, 0, 262144), false, -131072, ZeroVerdict::OffZero},
        {"not zeroed", row(300, 0, 262144), false, 300, ZeroVerdict::OffZero},
        {"multiturn, -1 in the turn before", row(524287, -1, 524288), true, -1,
         ZeroVerdict::AtZero},
        // Zeroed at -1: that turn is turn 0, and the count after it starts turn 1.
        {"multiturn, -1 in turn 0", row(524287, 0, 524288), true, -1, ZeroVerdict::AtZero},
        {"multiturn, 0 in turn 1", row(0, 1, 524288), true, 0, ZeroVerdict::AtZero},
        {"multiturn, 1 in turn -1", row(1, -1, 524288), true, 1, ZeroVerdict::TurnsOff},
        {"multiturn, turns not zeroed", row(2, 5, 524288), true, 2, ZeroVerdict::TurnsOff},
        {"single-turn ignores the counter", row(2, 5, 262144), false, 2, ZeroVerdict::AtZero},
        {"the error bit", row(0, 0, 262144, 0, true), false, 0, ZeroVerdict::ErrorBit},
        {"a turning shaft", row(1, 0, 262144, 60), false, 1, ZeroVerdict::Turning},
    };
    for (const Case& k : cases) {
        // Names the failing case, since all cases share the two expectations below.
        SCOPED_TRACE(k.name);
        const ZeroCheck check = checkZero(k.row, k.multiturn, 3);
        EXPECT_EQ(check.residual, k.residual);
        EXPECT_EQ(check.verdict, k.verdict);
    }
}

TEST(ZeroCheck, ATurningShaftIsReportedWithThePositionTheZeroWasTakenAt) {
    const CycleRow turning = row(4000, 0, 262144, 60);
    // 12345 is the position passed as where the zero was taken, and it reappears verbatim in the
    // report.
    const std::string text = zeroCheckText(checkZero(turning, true, 3), turning, true, 3, 12345);
    EXPECT_EQ(text,
              "the shaft turns (speed 60): the zero was taken at 12345 counts, and the position "
              "reads 4000 counts and 0 turns, not 0");
}

}  // namespace
}  // namespace ts::cli
