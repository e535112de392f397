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
/// firmware; none for a centred ring at a fixed signal level (no runout, no air gap set).
std::optional<Ring> ringOf(const SimConfig& config);

}  // namespace ts::sim
