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
