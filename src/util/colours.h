#pragma once

#include <cstdint>

namespace ts {

/// A 24-bit RGB colour, 0xRRGGBB.
using Rgb = std::uint32_t;

/// The colour vocabulary of the indicators.
inline constexpr Rgb kGrey = 0x808080;       ///< an indicator that is off, once set
inline constexpr Rgb kSilver = 0xC0C0C0;     ///< indicators before they are first set
inline constexpr Rgb kRed = 0xFF0000;        ///< errors and failures
inline constexpr Rgb kOrange = 0xFFAA00;     ///< warnings
inline constexpr Rgb kGreen = 0x00FF00;      ///< success, an identified header
inline constexpr Rgb kDarkGreen = 0x008000;  ///< "Procedure finished"
inline constexpr Rgb kLightRed = 0xFF5B5B;   ///< the degree panel on an error; multiturn error
inline constexpr Rgb kWhite = 0xFFFFFF;      ///< the degree panel in normal state

}  // namespace ts
