#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/sim_config.h"
#include "util/bytes.h"

namespace ts::sim {

/// What the position field of a poll reply carries.
struct PositionWord {
    int resolutionBits = 18;  ///< 16..21
    bool multiturn = false;   ///< 5-byte field with the counter, else 3 bytes
    std::uint32_t singleTurn = 0;
    std::int16_t turns = 0;
    bool error = false;  ///< sent active low in bit 1
};

/// Everything a poll reply can carry besides the position.
struct PollValues {
    PositionWord position;
    std::uint16_t status = 0;
    std::uint16_t persistentStatus = 0;
    std::int32_t speed = 0;  ///< sent as 24-bit two's complement
    std::int8_t temperature = 0;
    std::uint16_t signalLevel = 0;
};

/// Number of signal samples in a debug frame.
inline constexpr std::size_t kDebugSampleCount = 53;

/// The fields of a debug frame.
struct DebugFrameFields {
    std::array<std::int16_t, kDebugSampleCount> samples{};
    std::uint32_t absPos = 0;
    std::uint8_t decodSelect = 0;
    std::uint16_t codeA = 0;
    std::uint16_t codeB = 0;
    std::uint16_t mcuTemp = 0;
    std::uint16_t cycleTime = 0;
    std::uint16_t status = 0;
    std::uint16_t vdda = 0;
    std::uint8_t resetCount = 0;
};

/// The position field, big-endian: counter in bits 39..24 (multiturn only), position in
/// bits 23..24-r, bit 1 set while there is no error, other bits 0.
ByteString positionField(const PositionWord& word);

/// The 42-byte reply to "v": "v", header, space, serial number, three spaces, part
/// number, a space, firmware major, minor, protocol, revision (big-endian).
ByteString identificationReply(const SimConfig& config);

/// The reply to poll letter "1", "3", "d", "j", "s", "t" or "a"; nullopt for any
/// other byte. Every reply but the one to "3" starts with the letter.
std::optional<ByteString> pollReply(std::uint8_t letter, const PollValues& values);

/// The 129-byte reply to "D".
ByteString debugFrame(const DebugFrameFields& fields);

/// The 5-byte reply to the debug unlock frame: the frame itself.
ByteString debugUnlockReply();

}  // namespace ts::sim
