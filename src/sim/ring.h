#pragma once

#include <cstdint>
#include <optional>

#include "sim/sim_config.h"

namespace ts::sim {

/// The ring as the readhead sees it over the turn: the air gap at each angle of the shaft,
/// and the signal level the encoder reports for it.
struct Ring {
    double meanGapUm = 0.0;
    double runoutUm = 0.0;    ///< the gap swings by this much either way, once per turn
    double closestDeg = 0.0;  ///< where the gap is smallest
    float slope = 0.0f;       ///< of the air-gap estimate the host works out
    float offset = 0.0f;

    /// The air gap at `shaftDeg`: mean - runout × cos(shaftDeg - closest).
    double gapUm(double shaftDeg) const;
    /// The signal level the host reads as `gapUm`: the estimate's formula turned round,
    /// exp((gap - offset) / slope), rounded and kept within 0..65535.
    std::uint16_t levelFor(double gapUm) const;
};

/// The ring `config` sets up, with the estimate's coefficients of its part number and
/// firmware; none for a centred ring at a fixed signal level (no runout, no air gap set, no
/// move of the readhead).
std::optional<Ring> ringOf(const SimConfig& config);

/// The mean air gap over time as the fitter moves the readhead: from `fromUm` to `toUm`,
/// steadily over `durationMs` from `startMs` on, then `toUm` for good (at once for a
/// duration of 0). Times on the device's clock.
struct GapRamp {
    double fromUm = 0.0;
    double toUm = 0.0;
    std::uint64_t startMs = 0;
    std::uint32_t durationMs = 0;

    double meanGapUm(std::uint64_t nowMs) const;
};

}  // namespace ts::sim
