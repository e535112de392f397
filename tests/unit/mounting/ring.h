#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <random>

#include "mounting/angle_bins.h"

namespace ts::mounting::test {

/// A ring whose air gap is mean - once * cos(angle - closest) + twice * cos(2 (angle - at)):
/// smallest (once per turn) at `closest`.
struct Ring {
    double meanUm = 200.0;
    double onceUm = 0.0;
    double closestDeg = 0.0;
    double twiceUm = 0.0;
    double twiceAtDeg = 0.0;  ///< where the twice-per-turn part is largest

    double gapAt(double angle) const {
        const double r = std::numbers::pi / 180.0;
        return meanUm - onceUm * std::cos((angle - closestDeg) * r) +
               twiceUm * std::cos(2 * (angle - twiceAtDeg) * r);
    }
    /// The signal level such a gap gives with the coefficients of a KR106 ring.
    static std::uint16_t levelFor(double gapUm) {
        return static_cast<std::uint16_t>(std::lround(std::exp((gapUm - 748.0) / -71.61973)));
    }
    Reading at(double angle, std::optional<std::int16_t> turns = std::nullopt) const {
        const double a = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
        const double gap = gapAt(a);
        return Reading{a, turns, false, SignalReading{levelFor(gap), gap}};
    }
};

/// Noise on the readings: normal deviates from a generator whose sequence the standard fixes,
/// so that every library and system draws the same.
class Noise {
  public:
    Noise(double sigma, std::uint32_t seed) : sigma_(sigma), engine_(seed) {}
    double operator()() {
        // Box-Muller from two uniform deviates in (0, 1].
        const double u = (static_cast<double>(engine_()) + 1.0) / 4294967296.0;
        const double v = static_cast<double>(engine_()) / 4294967296.0;
        return sigma_ * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }

  private:
    double sigma_;
    std::mt19937 engine_;
};

/// Feeds `bins` readings of `ring` from `from` degrees on, `step` degrees apart, `count` of
/// them, all "a" replies of a single-turn encoder.
inline void sweep(AngleBins& bins, const Ring& ring, double from, double step, int count) {
    for (int i = 0; i < count; ++i) bins.take(ring.at(from + i * step));
}

}  // namespace ts::mounting::test
