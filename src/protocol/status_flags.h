#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/colours.h"

namespace ts::protocol {

/// Colours of the status panels (0xRRGGBB).
inline constexpr std::uint32_t kStatusOffColour = kGrey;        ///< the bit is 0
inline constexpr std::uint32_t kStatusInitialColour = kSilver;  ///< no word shown yet

/// One status panel: the bit that drives it, its control, caption and lit colour.
struct StatusFlag {
    std::uint16_t mask;
    std::string_view name;
    std::string_view caption;
    std::uint32_t colour;
};

/// The fourteen panels from bit 15 down to bit 0; bits 7 and 2 have none.
inline constexpr std::array<StatusFlag, 14> kStatusFlags{{
    {0x8000, "pnlMultiturnErr", "Multiturn Err", kLightRed},
    {0x4000, "pnlClipADC", "Ext Magn Field", kRed},
    {0x2000, "pnlAmplitudaHi", "Signal High", kOrange},
    {0x1000, "pnlAsicReset", "Sensor Init", kRed},
    {0x0800, "pnlSyncErr", "Sensor Err", kRed},
    {0x0400, "pnlNoOffsetTable", "No Calibration", kRed},
    {0x0200, "pnlAError", "Error", kRed},
    {0x0100, "pnlAWarning", "Warning", kOrange},
    {0x0040, "pnlAmplitudaWarn", "Signal Low", kOrange},
    {0x0020, "pnlAmplitudaErr", "Signal Lost", kRed},
    {0x0010, "pnlTemperaturaAsic", "Temerature", kOrange},
    {0x0008, "pnlVref_out_of_range", "Supply Err", kRed},
    {0x0002, "pnlInvalidPNcode", "Wrong Reading", kRed},
    {0x0001, "pnlSkokPozicije", "Accelerat Err", kRed},
}};

/// A panel and the colour a status word gives it.
struct StatusPanelColour {
    std::string_view name;
    std::uint32_t colour;
};

/// The colours of the fourteen panels for `word`, in the order of kStatusFlags:
/// the lit colour where the bit is 1, grey where it is 0.
std::array<StatusPanelColour, 14> statusPanelColours(std::uint16_t word);

}  // namespace ts::protocol
