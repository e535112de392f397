#pragma once

#include <cstdint>
#include <vector>

#include "protocol/frames.h"
#include "sim/sim_config.h"
#include "util/bytes.h"

namespace ts::test {

/// A still encoder at position 300 with no status bits set: the one the maintenance
/// sequences' tests (window and turnscope-cli) run against.
inline sim::SimConfig stillEncoderAt300(int major = 2, int minor = 9) {
    sim::SimConfig cfg;
    cfg.partNumber = "KR106BAA18X00000";
    cfg.firmwareMajor = static_cast<std::uint8_t>(major);
    cfg.firmwareMinor = static_cast<std::uint8_t>(minor);
    cfg.speedRpm = 0;
    cfg.startPosition = 300;
    cfg.startupStatus = 0;
    return cfg;
}

/// A ring 200 µm from the readhead on average, 15 µm off centre (closest, 185 µm, at 135°),
/// on a shaft turning a turn a second (a third of a degree an exchange), no status bits set,
/// a self-calibration that takes a second: the mounting check's and the commissioning's tests
/// run against it, and limits of 170 to 230 µm accept it.
inline sim::SimConfig turningRing() {
    sim::SimConfig cfg;
    cfg.speedRpm = 60.0;
    cfg.airGapUm = 200.0;
    cfg.ringRunoutUm = 15.0;
    cfg.ringClosestDeg = 135.0;
    cfg.startupStatus = 0;
    cfg.selfCalMs = 1000;
    return cfg;
}

/// The commands "Set zero here" sends to a still encoder at position 302 that adds every
/// offset it is sent (so the first one, 2, leaves it at 300), polling stopped at the click:
/// the window's button and turnscope-cli's zero must both send exactly these.
inline std::vector<ByteString> setZeroHereCommandsAt302() {
    using namespace ts::protocol;
    return {zeroOffsetFrame(2),
            multiturnZeroFrame(),
            {'1'},
            ByteString{0x71, 0x2E, 0xB4, 0x58, 0x5A, 0x00, 0x00, 0x01, 0x2C},  // offset 300
            {'3'},
            multiturnZeroFrame(),
            saveFrame(),
            multiturnZeroFrame()};
}

}  // namespace ts::test
