#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ts::protocol {

/// Colours of the status panels (0xRRGGBB).
inline constexpr std::uint32_t kStatusOffColour = 0x808080;      ///< grey: bit is 0
inline constexpr std::uint32_t kStatusInitialColour = 0xC0C0C0;  ///< silver: no word shown yet
inline constexpr std::uint32_t kColourLightRed = 0xFF5B5B;
inline constexpr std::uint32_t kColourRed = 0xFF0000;
inline constexpr std::uint32_t kColourOrange = 0xFFAA00;

/// One status panel: the bit that drives it, its control, caption and lit colour.
struct StatusFlag {
    std::uint16_t mask;
    std::string_view name;
    std::string_view caption;
    std::uint32_t colour;
};

/// The fourteen panels from bit 15 down to bit 0; bits 7 and 2 have none.
inline constexpr std::array<StatusFlag, 14> kStatusFlags{{
    {0x8000, "pnlMultiturnErr", "Multiturn Err", kColourLightRed},
    {0x4000, "pnlClipADC", "Ext Magn Field", kColourRed},
    {0x2000, "pnlAmplitudaHi", "Signal High", kColourOrange},
    {0x1000, "pnlAsicReset", "Sensor Init", kColourRed},
    {0x0800, "pnlSyncErr", "Sensor Err", kColourRed},
    {0x0400, "pnlNoOffsetTable", "No Calibration", kColourRed},
    {0x0200, "pnlAError", "Error", kColourRed},
    {0x0100, "pnlAWarning", "Warning", kColourOrange},
    {0x0040, "pnlAmplitudaWarn", "Signal Low", kColourOrange},
    {0x0020, "pnlAmplitudaErr", "Signal Lost", kColourRed},
    {0x0010, "pnlTemperaturaAsic", "Temerature", kColourOrange},
    {0x0008, "pnlVref_out_of_range", "Supply Err", kColourRed},
    {0x0002, "pnlInvalidPNcode", "Wrong Reading", kColourRed},
    {0x0001, "pnlSkokPozicije", "Accelerat Err", kColourRed},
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
