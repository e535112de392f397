#pragma once

#include <vector>

#include "protocol/frames.h"
#include "util/bytes.h"

namespace ts::test {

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
