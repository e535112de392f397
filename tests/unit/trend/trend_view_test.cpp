/*
 * Unit tests for TrendView. They check that a requested span is clamped to between ten seconds and
 * ten minutes, that a live view follows the newest time while a paused view holds its end, that
 * zooming keeps the point under the cursor in place, that panning stays within the data kept, and
 * how a span maps to one column per pixel.
 */
#include "trend/trend_view.h"

#include <gtest/gtest.h>

namespace ts::trend {
namespace {

TEST(TrendView, SpansFromTenSecondsToTenMinutes) {
    TrendView v;
    // Each case pairs a requested span with the span expected after clamping: 5 000 rises to 10
    // 000 and 3 600 000 falls to 600 000.
    const struct {
        std::int64_t asked, got;
    } cases[] = {{10'000, 10'000},
                 {5'000, 10'000},
                 {600'000, 600'000},
                 {3'600'000, 600'000},
                 {120'000, 120'000}};
    for (const auto& c : cases) {
        v.setSpan(c.asked);
        EXPECT_EQ(v.spanMs(), c.got) << c.asked;
    }
}

TEST(TrendView, LiveFollowsTheNewestReplyAndPauseHoldsWhileDataComesIn) {
    TrendView v;
    EXPECT_TRUE(v.live());
    EXPECT_EQ(v.endMs(5000), 5000);
    v.pause(5000);
    EXPECT_FALSE(v.live());
    EXPECT_EQ(v.endMs(9000), 5000);
    v.pause(9000);  // pausing again keeps where it stopped
    EXPECT_EQ(v.endMs(9000), 5000);
    v.resume();
    EXPECT_EQ(v.endMs(9000), 9000);
}

TEST(TrendView, ZoomKeepsTheTimeUnderTheCursorInPlace) {
    TrendView v;
    v.setSpan(60'000);
    v.pause(100'000);
    // The anchor a quarter of the span from the end stays a quarter from the end.
    v.zoom(0.5, 85'000, 100'000, 0);
    // End 100 000 and span 60 000 put the anchor 85 000 at 15 000 from the end. Halving gives span
    // 30 000 and keeps the anchor 7 500 from the end, so the new end is 92 500.
    EXPECT_EQ(v.spanMs(), 30'000);
    // The 200 000 passed here is ignored because the view is paused.
    EXPECT_EQ(v.endMs(200'000), 92'500);
    // Limits: a second at the narrowest, ten minutes at the widest.
    for (int i = 0; i < 20; ++i) v.zoom(0.5, 90'000, 100'000, 0);
    EXPECT_EQ(v.spanMs(), kNarrowestZoomMs);
    for (int i = 0; i < 20; ++i) v.zoom(2.0, 90'000, 1'000'000, 0);
    EXPECT_EQ(v.spanMs(), kLongestSpanMs);

    TrendView live;
    live.zoom(0.5, 1234, 100'000, 0);
    EXPECT_TRUE(live.live()) << "zooming a live view keeps it live";
    EXPECT_EQ(live.spanMs(), 30'000);
}

TEST(TrendView, PanPausesAndStaysWithinTheDataKept) {
    TrendView v;
    v.setSpan(10'000);
    v.pan(-3'000, 50'000, 0);
    EXPECT_FALSE(v.live());
    // Panning −3 000 from the newest reply at 50 000 pauses the view with its end at 47 000.
    EXPECT_EQ(v.endMs(60'000), 47'000);
    v.pan(+100'000, 50'000, 0);
    EXPECT_EQ(v.endMs(60'000), 50'000) << "not past the newest reply";
    v.pan(-100'000, 50'000, 20'000);
    // With the oldest reply at 20 000 and a span of 10 000, the end cannot go below 30 000.
    EXPECT_EQ(v.endMs(60'000), 30'000) << "the oldest reply stays in view";
}

TEST(TrendView, OneColumnPerPixelEndingWithTheColumnOfTheEnd) {
    TrendView v;
    v.setSpan(60'000);
    const ColumnRange r = v.columns(600, 12'345);
    // 60 000 ms over 600 pixels gives 100 ms per column. End 12 345 divided by 100 falls in column
    // 123, the last of 600.
    EXPECT_DOUBLE_EQ(r.columnMs, 100.0);
    EXPECT_EQ(r.last, 123);
    EXPECT_EQ(r.width(), 600);
}

}  // namespace
}  // namespace ts::trend
