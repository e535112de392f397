#pragma once

#include <array>
#include <cstdint>

#include "diagnostics/debug_frame.h"

namespace ts::diagnostics {

/// Tapered-cosine window coefficient for point n of a window of `length` points
/// (M = length - 1): a cosine rise while n < alpha*M/2, 1 up to and including
/// (1 - alpha/2)*M, a cosine fall after that; 1 for every n when alpha < 0.01.
/// Evaluated in double precision, rounded to float once at the end.
float tukeyWindow(std::int32_t n, std::int32_t length, float alpha);

/// Number of samples N in the transform for code length L: 9 -> 54, 8 -> 48, 7 -> 49,
/// 6 -> 48, anything else -> 49.
int harmonicSampleCount(int L);

/// The harmonic orders of the left, centre and right bar: L - 1, L, L + 1.
std::array<int, 3> harmonicOrders(int L);

/// Bar heights in pixels for the orders of harmonicOrders(L): the magnitude of the
/// Tukey-windowed (alpha 0.9, length N + 2) discrete Fourier term over samples[2..N+1] with phase
/// index 0..N-1, divided by 25 and rounded half to even. samples[1] takes no part.
std::array<int, 3> harmonicHeights(const DebugRecord& rec, int L);

/// Where a bar of the given height stands on the background shape.
struct BarGeometry {
    int top = 0;
    int height = 0;
    bool operator==(const BarGeometry&) const = default;
};

/// A bar standing on the bottom edge of the background: top = bgTop + bgHeight - height.
/// No upper limit: a tall bar reaches above the background and its top may be negative.
BarGeometry barGeometry(int height, int bgTop, int bgHeight);

}  // namespace ts::diagnostics
