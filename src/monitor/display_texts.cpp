/*
 * Formats the position, speed, temperature, signal and air-gap readings into the monitor's label
 * texts, and picks the degree panel and comm indicator colours; each function is independent and
 * keeps no state.
 */
#include "monitor/display_texts.h"

#include <stdexcept>

namespace ts::monitor {

std::string degreeText(std::int32_t singleTurnCounts, std::int32_t countsPerRevolution,
                       const NumberFormat& fmt) {
    // Checked first because a long double division by zero would not throw; it would hand an
    // infinity or NaN to the formatter.
    if (countsPerRevolution == 0) throw std::domain_error("division by zero");
    // Example: 1024 counts of 4096 give "90.00 °" with a '.' separator.
    const long double degrees = static_cast<long double>(singleTurnCounts) * 360.0L /
                                static_cast<long double>(countsPerRevolution);
    return formatNumber(static_cast<double>(degrees), 2, 8, fmt) + " \u00B0";
}

PositionTexts positionTexts(bool encoderError, std::int32_t singleTurnCounts,
                            std::int32_t countsPerRevolution, std::int16_t turnCount,
                            const NumberFormat& fmt) {
    if (encoderError) {
        // An encoder error never reaches degreeText, so a countsPerRevolution of 0 cannot throw
        // then.
        const std::string dash(kPositionDashText);
        return {dash, dash, dash};
    }
    return {degreeText(singleTurnCounts, countsPerRevolution, fmt),
            std::to_string(singleTurnCounts), std::to_string(turnCount)};
}

std::string speedText(std::optional<std::int32_t> speed, const NumberFormat& fmt) {
    if (!speed) return std::string(kSpeedDashText);
    return "Speed: " + formatNumber(static_cast<double>(*speed), 0, 8, fmt);
}

std::string temperatureText(std::int8_t temperature) {
    return "Temp: " + std::to_string(temperature) + " \u00B0C";
}

std::string signalLevelText(std::uint16_t receivedSignalLevel) {
    return "Signal level: " + std::to_string(receivedSignalLevel);
}

std::string airGapText(double micrometres, const NumberFormat& fmt) {
    return "Air gap: " + formatNumber(micrometres, 0, 5, fmt) + " (\u00B120) \u00B5m";
}

std::uint32_t degreePanelColour(bool encoderError) {
    return encoderError ? kLightRed : kWhite;
}

std::uint32_t toggleCommColour(std::uint32_t colour) {
    // Applying it twice restores the colour: 0x004400 becomes 0x00BB00, then 0x004400 again.
    return colour ^ 0x00FF00u;
}

}  // namespace ts::monitor
