#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/colours.h"
#include "util/number_format.h"

namespace ts::monitor {

/// Position panels while the encoder reports an error: five hyphens, two spaces apart.
inline constexpr std::string_view kPositionDashText = "-  -  -  -  -";
/// Speed label while the encoder reports an error.
inline constexpr std::string_view kSpeedDashText = "Speed: - - - - -";

/// The comm indicator's colour at start; each decoded reply flips its green byte.
inline constexpr std::uint32_t kCommInitialColour = 0x004400;

/// singleTurnCounts * 360 / countsPerRevolution, in extended precision, two decimals, grouped, at
/// most 8 significant digits, then " °". Throws std::domain_error when countsPerRevolution is 0.
std::string degreeText(std::int32_t singleTurnCounts, std::int32_t countsPerRevolution,
                       const NumberFormat& fmt);

/// Texts of the degree, count and multiturn panels; dashes in all three on an error.
struct PositionTexts {
    std::string degrees;     ///< degreesPanel
    std::string counts;      ///< countsPanel
    std::string multiturns;  ///< multiturnPanel
};
PositionTexts positionTexts(bool encoderError, std::int32_t singleTurnCounts,
                            std::int32_t countsPerRevolution, std::int16_t turnCount,
                            const NumberFormat& fmt);

/// "Speed: " and the speed grouped with no decimals; the dash text when there is none.
std::string speedText(std::optional<std::int32_t> speed, const NumberFormat& fmt);

/// "Temp: " N " °C".
std::string temperatureText(std::int8_t temperature);

/// "Signal level: " and the level as received.
std::string signalLevelText(std::uint16_t receivedSignalLevel);

/// "Air gap: ", the estimate grouped with no decimals (at most 5 digits), " (±20) µm".
std::string airGapText(double micrometres, const NumberFormat& fmt);

/// Background of degreesPanel after a decode: light red on an error, white otherwise.
std::uint32_t degreePanelColour(bool encoderError);

/// The comm indicator's next colour: the green byte inverted.
std::uint32_t toggleCommColour(std::uint32_t colour);

}  // namespace ts::monitor
