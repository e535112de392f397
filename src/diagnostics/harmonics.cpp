/*
 * Works out the three bar heights of the harmonics display from a debug record's samples, and
 * where each bar stands. harmonicSampleCount picks the sample count N for code length L.
 * tukeyWindow weights each sample. harmonicHeights sums sine and cosine terms at orders L - 1, L
 * and L + 1 and scales each magnitude to pixels. barGeometry stands a bar on the bottom edge of
 * the background.
 */
#include "diagnostics/harmonics.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace ts::diagnostics {

float tukeyWindow(std::int32_t n, std::int32_t length, float alpha) {
    const double a = alpha;
    // This early return also keeps a * m, a divisor below, away from zero.
    if (a < 0.01) return 1.0f;
    const double m = static_cast<double>(length) - 1.0;
    const double x = n;
    const double pi = std::numbers::pi;
    double w;
    if (x < a * m / 2.0) {
        w = (1.0 + std::cos(pi * (2.0 * x / (a * m) - 1.0))) / 2.0;
    } else if (x <= (1.0 - a / 2.0) * m) {
        w = 1.0;
    } else {
        w = (1.0 + std::cos(pi * (2.0 * x / (a * m) - 2.0 / a + 1.0))) / 2.0;
    }
    return static_cast<float>(w);
}

int harmonicSampleCount(int L) {
    switch (L) {
        case 9:
            return 54;
        case 8:
        case 6:
            return 48;
        default:
            return 49;
    }
}

std::array<int, 3> harmonicOrders(int L) {
    return {L - 1, L, L + 1};
}

std::array<int, 3> harmonicHeights(const DebugRecord& rec, int L) {
    const int n = harmonicSampleCount(L);
    constexpr float kAlpha = 0.9f;
    std::vector<float> w(static_cast<std::size_t>(n) + 1);
    // The window has N + 2 points, but only points 1..N are taken, so its two zero-weight end
    // points never weight a sample and w[0] stays unused; for L = 7, N = 49 and m = 50.
    for (int i = 1; i <= n; ++i) w[static_cast<std::size_t>(i)] = tukeyWindow(i, n + 2, kAlpha);

    std::array<int, 3> heights{};
    const auto orders = harmonicOrders(L);
    for (std::size_t b = 0; b < orders.size(); ++b) {
        double s = 0.0;
        double c = 0.0;
        for (int i = 1; i <= n; ++i) {
            // The phase index runs 0..N-1 while the sample index below runs 2..N+1.
            const double a = orders[b] * 2.0 * std::numbers::pi * (i - 1) / n;
            const double sample = rec.sampleAt(i + 1);
            const double weight = w[static_cast<std::size_t>(i)];
            s += std::sin(a) * sample * weight;
            c += std::cos(a) * sample * weight;
        }
        // In the default rounding mode nearbyint rounds ties to even.
        heights[b] = static_cast<int>(std::nearbyint(std::sqrt(s * s + c * c) / 25.0));
    }
    return heights;
}

BarGeometry barGeometry(int height, int bgTop, int bgHeight) {
    return {bgTop + bgHeight - height, height};
}

}  // namespace ts::diagnostics
