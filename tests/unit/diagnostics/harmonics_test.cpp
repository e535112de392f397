/*
 * Tests the harmonic bar chart. tukeyWindow weighs the samples, and harmonicSampleCount and
 * harmonicOrders pick the sample count N and the orders L - 1, L and L + 1 from the code length L.
 * harmonicHeights sums samples 2 to N + 1 under a window of N + 2 points at each order, and takes
 * the magnitude over 25, rounded, as the bar height. barGeometry then stands each bar on a
 * background whose top and height the constants below fix. The records are built by hand, so a
 * known signal must give a known height.
 */
#include "diagnostics/harmonics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace ts::diagnostics {
namespace {

constexpr int kBgTop = 127;
// Bars stand on the background's bottom edge, at kBgTop + kBgHeight = 497.
constexpr int kBgHeight = 370;

TEST(TukeyWindow, FlatTopSpanByTransformLength) {
    struct Case {
        int n;  // transform length N; the window has N + 2 points
        int firstOne;
        int lastOne;
    };
    // For N = 48 the flat top runs from n = 23 to 26, and every other n weighs strictly between 0
    // and 1.
    for (const Case& c : {Case{48, 23, 26}, Case{49, 23, 27}, Case{54, 25, 30}}) {
        for (int i = 1; i <= c.n; ++i) {
            const float w = tukeyWindow(i, c.n + 2, 0.9f);
            if (i >= c.firstOne && i <= c.lastOne) {
                EXPECT_EQ(w, 1.0f) << "N " << c.n << " n " << i;
            } else {
                EXPECT_LT(w, 1.0f) << "N " << c.n << " n " << i;
                EXPECT_GT(w, 0.0f) << "N " << c.n << " n " << i;
            }
        }
    }
}

TEST(TukeyWindow, EdgesAreSymmetricAndSmall) {
    // With 50 points, the first and last used points, n = 1 and n = 48, weigh about 0.00507.
    EXPECT_NEAR(tukeyWindow(1, 50, 0.9f), 0.00507f, 5e-6f);
    EXPECT_NEAR(tukeyWindow(48, 50, 0.9f), 0.00507f, 5e-6f);
    for (int n : {48, 49, 54}) {
        for (int i = 1; i <= n; ++i) {
            // The window is symmetric: n and N + 1 - n weigh the same, such as 1 and 48 for N =
            // 48.
            EXPECT_NEAR(tukeyWindow(i, n + 2, 0.9f), tukeyWindow(n + 1 - i, n + 2, 0.9f), 1e-6f)
                << "N " << n << " n " << i;
        }
    }
}

TEST(TukeyWindow, RisesMonotonicallyToTheFlatTop) {
    for (int i = 1; i < 23; ++i) EXPECT_LT(tukeyWindow(i, 50, 0.9f), tukeyWindow(i + 1, 50, 0.9f));
}

TEST(TukeyWindow, AlphaBelowOneHundredthIsRectangular) {
    for (float alpha : {0.0f, 0.009f, -1.0f}) {
        // An alpha below 0.01 returns 1 for any index, even 0, a negative index, or one past the
        // window's length.
        for (int i : {-5, 0, 1, 25, 49, 50, 1000}) EXPECT_EQ(tukeyWindow(i, 50, alpha), 1.0f);
    }
    EXPECT_EQ(tukeyWindow(0, 50, 0.02f), 0.0f);  // a narrow taper still starts at 0
}

TEST(Harmonics, SampleCountAndOrdersByCodeLength) {
    struct Case {
        int L;
        int n;
    };
    // Length 9 uses 54 samples, 8 and 6 use 48, and 7 and 5 use 49. Any other length, 0, 10 and
    // negatives included, falls back to 49. The orders are L - 1, L and L + 1 whatever L is.
    for (const Case& c : {Case{9, 54}, Case{8, 48}, Case{7, 49}, Case{6, 48}, Case{5, 49},
                          Case{0, 49}, Case{10, 49}, Case{-2, 49}}) {
        EXPECT_EQ(harmonicSampleCount(c.L), c.n) << c.L;
        EXPECT_EQ(harmonicOrders(c.L), (std::array<int, 3>{c.L - 1, c.L, c.L + 1}));
    }
}

/// samples from entry 2 on repeats a cosine of period 8 samples; entry 1 holds `first`.
DebugRecord periodEight(std::int16_t first) {
    // Eight steps of a cosine scaled to 1000, one period every 8 samples.
    static constexpr std::array<std::int16_t, 8> kPattern{1000, 707, 0, -707, -1000, -707, 0, 707};
    DebugRecord rec;
    rec.samples[1] = first;
    for (int k = 2; k <= 53; ++k) rec.samples[static_cast<std::size_t>(k)] = kPattern[(k - 2) % 8];
    return rec;
}

TEST(Harmonics, AllZeroSamplesGiveZeroBarsOnTheBaseline) {
    for (int L : {0, 5, 6, 7, 8, 9}) {
        const auto heights = harmonicHeights(DebugRecord{}, L);
        EXPECT_EQ(heights, (std::array<int, 3>{0, 0, 0})) << L;
        // A zero height puts the bar's top on the baseline at 497.
        for (int h : heights) EXPECT_EQ(barGeometry(h, kBgTop, kBgHeight).top, 497);
    }
}

TEST(Harmonics, PeriodEightSignalPeaksAtOrderSixOfFortyEight) {
    // Length 6 gives N = 48 samples, which hold six periods of 8, so order 6 carries the peak.
    const auto heights = harmonicHeights(periodEight(0), 6);
    EXPECT_EQ(heights, (std::array<int, 3>{245, 539, 245}));
    EXPECT_EQ(barGeometry(heights[0], kBgTop, kBgHeight), (BarGeometry{252, 245}));
    // The top is 497 minus the height, and the height is kept: 539 puts the top at -42, above the
    // background, with no clamping.
    EXPECT_EQ(barGeometry(heights[1], kBgTop, kBgHeight), (BarGeometry{-42, 539}));
    EXPECT_EQ(barGeometry(heights[2], kBgTop, kBgHeight), (BarGeometry{252, 245}));
}

TEST(Harmonics, FirstSampleTakesNoPart) {
    for (int L : {5, 6, 9}) {
        // Sample 1 lies outside the sums, so even its extreme values change no height.
        EXPECT_EQ(harmonicHeights(periodEight(32767), L), harmonicHeights(periodEight(-32768), L))
            << L;
    }
}

TEST(Harmonics, SumsRunOverSamples2ToNPlus1) {
    // L = 6: N = 48, so samples[49] is the last sample used and samples[50] is past the sum.
    DebugRecord rec;
    rec.samples[50] = 30000;
    EXPECT_EQ(harmonicHeights(rec, 6), (std::array<int, 3>{0, 0, 0}));
    rec.samples[25] = 30000;  // mid-window sample, weight 1
    // One sample of 30000 under weight 1 has magnitude 30000 at every order, and 30000 / 25 =
    // 1200.
    EXPECT_EQ(harmonicHeights(rec, 6), (std::array<int, 3>{1200, 1200, 1200}));
}

TEST(Harmonics, OrderZeroIsTheWindowedSumOfTheSamples) {
    DebugRecord rec;
    double expected = 0.0;
    // With L = 0, N = 49: samples 2 to 50 hold 1000, each weighed by the 51-point window at its
    // index n.
    for (int n = 1; n <= 49; ++n) {
        rec.samples[static_cast<std::size_t>(n + 1)] = 1000;
        expected += 1000.0 * tukeyWindow(n, 51, 0.9f);
    }
    const auto heights = harmonicHeights(rec, 0);  // orders -1, 0, 1
    EXPECT_EQ(heights[1], static_cast<int>(std::nearbyint(expected / 25.0)));
    EXPECT_EQ(heights[0], heights[2]);  // a real signal: orders -1 and 1 have equal magnitude
}

TEST(Harmonics, HeightIsMagnitudeOver25RoundedToNearest) {
    // One sample under the flat top (n = 24) of value v has magnitude |v| at every order.
    struct Case {
        std::int16_t value;
        int height;
    };
    for (const Case& c : {Case{12, 0}, Case{13, 1}, Case{37, 1}, Case{38, 2}, Case{62, 2},
                          Case{63, 3}, Case{-62, 2}}) {
        DebugRecord rec;
        rec.samples[25] = c.value;
        // 12 / 25 = 0.48 rounds to 0, and 13 / 25 = 0.52 rounds to 1. Likewise 37 gives 1.48 and
        // 38 gives 1.52. A negative value counts by its magnitude, so -62 behaves as 62.
        EXPECT_EQ(harmonicHeights(rec, 6)[1], c.height) << c.value;
    }
}

}  // namespace
}  // namespace ts::diagnostics
