/*
 * Builds the simulated debug frame's samples. codePeriodSamples gives the span over which a code
 * length's sinusoid completes codeLength periods. debugSamples fills the array with that sinusoid,
 * phase-shifted, plus seeded jitter clamped to the int16 range.
 */
#include "sim/debug_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/garbage.h"

namespace ts::sim {

int codePeriodSamples(int codeLength) {
    switch (codeLength) {
        case 9:
            return 54;
        case 8:
        case 6:
            return 48;
        default:
            return 49;
    }
}

std::array<std::int16_t, kDebugSampleCount> debugSamples(int codeLength, std::int16_t amplitude,
                                                         std::int16_t noise, double phaseRad,
                                                         std::uint32_t seed) {
    std::array<std::int16_t, kDebugSampleCount> out{};
    const double n = codePeriodSamples(codeLength);
    const int spread = std::max(0, static_cast<int>(noise));
    PseudoRandom random(seed);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Sample k = i + 1; the second sample (k = 2) is phase index 0.
        const double index = static_cast<double>(i) - 1.0;
        const double a = 2.0 * std::numbers::pi * codeLength * index / n + phaseRad;
        // Negative noise counts as none. No random number is drawn then, so the same seed gives
        // the same samples.
        const int jitter = spread == 0 ? 0 : random.uniform(-spread, spread);
        const long value = std::lround(amplitude * std::sin(a)) + jitter;
        out[i] = static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L));
    }
    return out;
}

}  // namespace ts::sim
