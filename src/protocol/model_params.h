#pragma once

#include <cstdint>

namespace ts::protocol {

/// What the identification tells about the connected model; read by the reply decoder,
/// the maintenance sequences and the diagnostics.
struct ModelParams {
    std::uint8_t resolucija_bitov = 0;   ///< single-turn resolution in bits
    std::int32_t Enkoder_CPR = 1;        ///< counts per revolution
    std::uint8_t Multiturn = 0;          ///< 0 single-turn, 1 multiturn
    std::uint32_t Singleturn_maska = 0;  ///< the resolucija_bitov lowest bits set
    float PremerKodeRinga = 0.0f;        ///< code ring diameter in millimetres
    std::int32_t EncDolzinaKode = 0;     ///< code length class of the ring, 5..9
    float AirGapK = 0.0f;                ///< slope of the air-gap estimate
    float AirGapN = 0.0f;                ///< offset of the air-gap estimate
};

}  // namespace ts::protocol
