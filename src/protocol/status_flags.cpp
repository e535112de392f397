/*
 * Lights each panel of kStatusFlags whose bit is set in the word: 0x0401 lights noCalibrationPanel
 * and positionJumpPanel and greys the other twelve.
 */
#include "protocol/status_flags.h"

namespace ts::protocol {

std::array<StatusPanelColour, 14> statusPanelColours(std::uint16_t word) {
    std::array<StatusPanelColour, 14> out{};
    for (std::size_t i = 0; i < kStatusFlags.size(); ++i) {
        const auto& flag = kStatusFlags[i];
        out[i] = {flag.name, (word & flag.mask) != 0 ? flag.colour : kStatusOffColour};
    }
    return out;
}

}  // namespace ts::protocol
