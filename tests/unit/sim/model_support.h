#pragma once

// Helpers for the device model tests: a decoder of position fields written here from
// the wire layout (not taken from the model), and shorthands for feeding commands.

#include <cstdint>
#include <string>

#include "protocol/frames.h"
#include "sim/device_model.h"
#include "sim/sim_config.h"
#include "util/bytes.h"

namespace ts::sim::test {

struct DecodedPosition {
    std::uint32_t singleTurn = 0;
    std::int16_t turns = 0;
    bool error = false;
};

/// Reads the 3-byte (single-turn) or 5-byte (multiturn) position field at 1-based
/// position `from` of `reply`.
inline DecodedPosition decodePosition(const ByteString& reply, std::size_t from, int bits,
                                      bool multiturn) {
    std::uint64_t w = 0;
    const std::size_t length = multiturn ? 5 : 3;
    for (std::size_t i = 0; i < length; ++i) w = (w << 8) | byteAt(reply, from + i);
    DecodedPosition d;
    d.singleTurn = static_cast<std::uint32_t>((w >> (24 - bits)) & ((1u << bits) - 1));
    d.turns = multiturn ? static_cast<std::int16_t>(static_cast<std::uint16_t>(w >> 24)) : 0;
    d.error = (w & 0x2) == 0;
    return d;
}

/// Everything the emissions carry, in order.
inline ByteString joined(const Emissions& emissions) {
    ByteString out;
    for (const auto& e : emissions) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

/// The reply to a one-letter command at `nowMs`.
inline ByteString ask(DeviceModel& model, char letter, std::uint64_t nowMs) {
    return joined(model.feed(static_cast<std::uint8_t>(letter), nowMs));
}

/// A configuration with the shaft standing still.
inline SimConfig standing(SimConfig c = {}) {
    c.speedRpm = 0;
    return c;
}

/// A 16-character part number for ring "KR106" with resolution `bits` and the
/// multiturn flag.
inline std::string partNumber(int bits, bool multiturn, const std::string& ring = "KR106") {
    std::string pn = ring;
    pn.resize(8, 'X');
    pn += std::to_string(bits);
    pn += multiturn ? 'M' : 'S';
    pn.resize(16, '0');
    return pn;
}

}  // namespace ts::sim::test
