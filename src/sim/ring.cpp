/*
 * Maps the shaft angle to an air gap for a ring mounted off centre, and an air gap to the signal
 * level reported for it. GapRamp moves the mean gap linearly over time. ringOf takes its slope and
 * offset from the air-gap coefficients for the part number and firmware, so levelFor runs that
 * estimate backwards.
 */
#include "sim/ring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "protocol/decode.h"
#include "protocol/identification.h"

namespace ts::sim {

double Ring::gapUm(double shaftDeg) const {
    return meanGapUm - runoutUm * std::cos((shaftDeg - closestDeg) * std::numbers::pi / 180.0);
}

std::uint16_t Ring::levelFor(double gap) const {
    // A zero slope would divide by zero, so the level is 0.
    if (slope == 0.0f) return 0;
    const double level = std::exp((gap - offset) / static_cast<double>(slope));
    // A level that overflows to +infinity is capped at 65535; anything else that is not finite
    // gives 0.
    if (!std::isfinite(level)) return level > 0 ? 65535 : 0;
    return static_cast<std::uint16_t>(std::clamp(std::round(level), 0.0, 65535.0));
}

double GapRamp::meanGapUm(std::uint64_t nowMs) const {
    if (nowMs < startMs) return fromUm;
    const std::uint64_t moved = nowMs - startMs;
    if (moved >= durationMs) return toUm;
    // Example: a move from 100 to 200 µm over 1000 ms, 250 ms in, gives 125 µm.
    return fromUm + (toUm - fromUm) * static_cast<double>(moved) / durationMs;
}

std::optional<Ring> ringOf(const SimConfig& config) {
    if (config.ringRunoutUm == 0.0 && !config.airGapUm && !config.gapRampToUm) return std::nullopt;
    // The host's estimate: the code length class of the part number, and the firmware.
    const protocol::AirGapCoefficients c = protocol::airGapCoefficients(
        protocol::codeLengthClass(config.partNumber), config.firmwareMajor, config.firmwareMinor);
    Ring ring;
    ring.slope = c.K;
    ring.offset = c.N;
    ring.runoutUm = config.ringRunoutUm;
    ring.closestDeg = config.ringClosestDeg;
    // With no gap set, the mean gap is the one the configured signal level stands for under the
    // same coefficients.
    ring.meanGapUm = config.airGapUm ? *config.airGapUm
                                     : protocol::airGapMicrometres(config.signalLevel, c.K, c.N);
    return ring;
}

}  // namespace ts::sim
