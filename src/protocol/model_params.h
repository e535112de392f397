#pragma once

#include <cstdint>

namespace ts::protocol {

/// What the identification tells about the connected model; read by the reply decoder,
/// the maintenance sequences and the diagnostics.
struct ModelParams {
    std::uint8_t resolutionBits = 0;       ///< single-turn resolution in bits
    std::int32_t countsPerRevolution = 1;  ///< counts per revolution
    std::uint8_t multiturn = 0;            ///< 0 single-turn, 1 multiturn
    std::uint32_t singleTurnMask = 0;      ///< the resolutionBits lowest bits set
    float ringDiameter = 0.0f;             ///< code ring diameter in millimetres
    std::int32_t codeLength = 0;           ///< code length class of the ring, 5..9
    float airGapSlope = 0.0f;              ///< slope of the air-gap estimate
    float airGapOffset = 0.0f;             ///< offset of the air-gap estimate
};

}  // namespace ts::protocol
