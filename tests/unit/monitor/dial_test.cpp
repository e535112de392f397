/*
 * Checks the dial's geometry for a square box of a given width: a needle from the centre to a
 * point set by the angle, the four degree labels and the circle outline. Angles run
 * counterclockwise from straight up, and past a full turn the needle shrinks and turns red.
 */
#include "monitor/dial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ts::monitor {
namespace {

struct NeedleCase {
    float angleDegrees;
    DialPoint end;
    int length;
    std::uint32_t colour;
};

// The radius is 50 and the centre (50, 50); 0° points up, 90° left and 270° right. Only angles
// above 360 count as past a turn: at 720.5 the half degree leaves the 32-pixel needle ending at
// (50, 50 - 32) = (50, 18).
TEST(DialNeedle, EndPointsInTheHundredPixelBox) {
    const NeedleCase cases[] = {
        {0.0f, {50, 0}, 50, 0x0000FF},      // straight up
        {90.0f, {0, 50}, 50, 0x0000FF},     // left edge, at the "90°" label
        {180.0f, {50, 100}, 50, 0x0000FF},  // bottom
        {270.0f, {100, 50}, 50, 0x0000FF},  // right edge
        {360.0f, {50, 0}, 50, 0x0000FF},    // a full turn is not yet over it
        {328.0f, {77, 8}, 50, 0x0000FF},    // pi taken as 3.14: exact pi would give x = 76
        {400.0f, {30, 25}, 32, 0xFF0000},   // above a turn: shorter and red
        {720.5f, {50, 18}, 32, 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angleDegrees);
        const auto n = dialNeedle(c.angleDegrees, 100);
        EXPECT_EQ(n.r, 50);
        EXPECT_EQ(n.centre, (DialPoint{50, 50}));
        EXPECT_EQ(n.end, c.end);
        EXPECT_EQ(n.length, c.length);
        EXPECT_EQ(n.colour, c.colour);
    }
}

// 101 / 2 is 50 in integer division, so a 101-pixel box draws like a 100-pixel one.
TEST(DialNeedle, RadiusIsHalfTheWidthRoundedDown) {
    EXPECT_EQ(dialNeedle(0.0f, 101).r, 50);
    EXPECT_EQ(dialNeedle(0.0f, 101).end, (DialPoint{50, 0}));
    const auto small = dialNeedle(361.0f, 20);
    EXPECT_EQ(small.r, 10);
    EXPECT_EQ(small.length, 6);  // (10 / 3) * 2
}

// NaN and infinity give no direction, so they are refused with std::domain_error.
TEST(DialNeedle, NonFiniteAngleThrows) {
    EXPECT_THROW(dialNeedle(std::numeric_limits<float>::quiet_NaN(), 100), std::domain_error);
    EXPECT_THROW(dialNeedle(std::numeric_limits<float>::infinity(), 100), std::domain_error);
}

TEST(DialLabels, PlacedAroundTheCircle) {
    const auto labels = dialLabels(100);
    const std::pair<std::string, DialPoint> expected[] = {
        {"0\u00B0", {45, 7}},
        {"90\u00B0", {7, 45}},
        {"180\u00B0", {40, 80}},
        {"270\u00B0", {73, 45}},
    };
    // Labels come in the order 0, 90, 180, 270.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].text, expected[i].first);
        EXPECT_EQ(labels[i].topLeft, expected[i].second) << expected[i].first;
    }
}

TEST(DialCircle, StaysInsideItsBoxWithAGapUnderAPixelAtTheUpperLeft) {
    const DialCircle c = dialCircle(100);
    EXPECT_DOUBLE_EQ(c.left, 0.5);  // pixels 0..99: whole inside the 100-pixel box
    EXPECT_DOUBLE_EQ(c.top, 0.5);
    EXPECT_DOUBLE_EQ(c.width, 99.0);
    EXPECT_DOUBLE_EQ(c.height, 99.0);
    EXPECT_DOUBLE_EQ(c.startDegrees, 135.0);  // the ray towards (0, 0)
    const double gapDegrees = 360.0 - c.spanDegrees;
    EXPECT_GT(gapDegrees, 0.0);
    // The gap angle as a fraction of a turn, times the circumference at radius 50, gives the gap's
    // length in pixels.
    EXPECT_LT(gapDegrees / 360.0 * 2.0 * 3.14159265 * 50.0, 1.0);  // under a pixel long
}

}  // namespace
}  // namespace ts::monitor
