// Self-calibration progress on standard error: a bar on a terminal, a line a second in a log.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/selfcal_progress.h"

namespace ts::cli {
namespace {

// Position and maximum are in tenths of a second, and the bar has 30 cells: 50 of 100 fills 15
// cells and shows 5.0 s of 10.0 s. A position of 440 past the maximum of 400 is clamped, showing a
// full bar and 40.0 s.
TEST(SelfCalProgress, TheBarFillsWithTheTimeAndStopsFull) {
    EXPECT_EQ(SelfCalProgress::bar(0, 100),
              "self-calibration [..............................] 0.0 s of 10.0 s");
    EXPECT_EQ(SelfCalProgress::bar(50, 100),
              "self-calibration [###############...............] 5.0 s of 10.0 s");
    EXPECT_EQ(SelfCalProgress::bar(440, 400),
              "self-calibration [##############################] 40.0 s of 40.0 s");
}

// Without a terminal, 25 positions from 0.1 s to 2.5 s give a line only when a whole second is
// reached, at 10 and 20; finish adds nothing more to this log.
TEST(SelfCalProgress, ALogGetsOneLineForEachWholeSecond) {
    std::ostringstream err;
    SelfCalProgress p(err, false, 100);
    for (int tenths = 1; tenths <= 25; ++tenths) p.setPosition(tenths);
    p.finish();
    EXPECT_EQ(err.str(),
              "self-calibration: 1 s of 10.0 s\n"
              "self-calibration: 2 s of 10.0 s\n");
}

// setMaximum(50) changes the total to 5.0 s; the bar is redrawn after carriage returns, twice in
// all, and finish ends with the output's only newline, as its last byte.
TEST(SelfCalProgress, ATerminalGetsTheBarRedrawnInPlaceAndOneLineEnd) {
    std::ostringstream err;
    SelfCalProgress p(err, true, 100);
    p.setMaximum(50);
    p.setPosition(10);
    p.setPosition(20);
    p.finish();
    const std::string out = err.str();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_NE(out.find("2.0 s of 5.0 s"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
}

}  // namespace
}  // namespace ts::cli
