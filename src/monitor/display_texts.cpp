#include "monitor/display_texts.h"

#include <stdexcept>

namespace ts::monitor {

std::string degreeText(std::int32_t ST_value, std::int32_t Enkoder_CPR, const NumberFormat& fmt) {
    if (Enkoder_CPR == 0) throw std::domain_error("division by zero");
    const long double degrees =
        static_cast<long double>(ST_value) * 360.0L / static_cast<long double>(Enkoder_CPR);
    return formatNumber(static_cast<double>(degrees), 2, 8, fmt) + " \u00B0";
}

PositionTexts positionTexts(bool Encoder_Error, std::int32_t ST_value, std::int32_t Enkoder_CPR,
                            std::int16_t MT_value, const NumberFormat& fmt) {
    if (Encoder_Error) {
        const std::string dash(kPositionDashText);
        return {dash, dash, dash};
    }
    return {degreeText(ST_value, Enkoder_CPR, fmt), std::to_string(ST_value),
            std::to_string(MT_value)};
}

std::string speedText(std::optional<std::int32_t> speed, const NumberFormat& fmt) {
    if (!speed) return std::string(kSpeedDashText);
    return "Speed: " + formatNumber(static_cast<double>(*speed), 0, 8, fmt);
}

std::string temperatureText(std::int8_t Temperatura) {
    return "Temp: " + std::to_string(Temperatura) + " \u00B0C";
}

std::string signalLevelText(std::uint16_t receivedSignalLevel) {
    return "Signal level: " + std::to_string(receivedSignalLevel);
}

std::string airGapText(double micrometres, const NumberFormat& fmt) {
    return "Air gap: " + formatNumber(micrometres, 0, 5, fmt) + " (\u00B120) \u00B5m";
}

std::uint32_t degreePanelColour(bool Encoder_Error) {
    return Encoder_Error ? kLightRed : kWhite;
}

std::uint32_t toggleCommColour(std::uint32_t colour) {
    return colour ^ 0x00FF00u;
}

}  // namespace ts::monitor
