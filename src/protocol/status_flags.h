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
    {0x8000, "multiturnErrorPanel", "Multiturn Err", kLightRed},
    {0x4000, "magneticFieldPanel", "Ext Magn Field", kRed},
    {0x2000, "signalHighPanel", "Signal High", kOrange},
    {0x1000, "sensorInitPanel", "Sensor Init", kRed},
    {0x0800, "sensorErrorPanel", "Sensor Err", kRed},
    {0x0400, "noCalibrationPanel", "No Calibration", kRed},
    {0x0200, "errorPanel", "Error", kRed},
    {0x0100, "warningPanel", "Warning", kOrange},
    {0x0040, "signalLowPanel", "Signal Low", kOrange},
    {0x0020, "signalLostPanel", "Signal Lost", kRed},
    {0x0010, "temperaturePanel", "Temerature", kOrange},
    {0x0008, "supplyErrorPanel", "Supply Err", kRed},
    {0x0002, "wrongReadingPanel", "Wrong Reading", kRed},
    {0x0001, "positionJumpPanel", "Accelerat Err", kRed},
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
