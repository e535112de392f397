#pragma once

#include <cstdint>
#include <string>

#include "protocol/model_params.h"
#include "util/bytes.h"

namespace ts {

/// The state of the connected encoder, as the encoder session keeps it. Zero at creation but
/// for countsPerRevolution, which is 1 (the session's start sets it so, too). Which raw-reply label
/// shows the last cycle is the window's own business (monitor::RawReplyLines).
struct EncoderState {
    ByteString lastReply;                  ///< reply of the last transaction
    std::string lastReplyHex;              ///< the last decoded poll reply as hexadecimal text
    std::uint8_t nextPollIndex = 0;        ///< poll index of the next poll command
    std::uint32_t recordingStartTick = 0;  ///< tick count when recording started
    std::int8_t temperature = 0;
    std::uint16_t signalLevel = 0;
    std::string header;
    std::string serialNumber;
    std::string partNumber;
    /// What the identification derives from the part number and firmware: resolutionBits,
    /// countsPerRevolution, multiturn, singleTurnMask, ringDiameter, codeLength, airGapSlope
    /// and airGapOffset. The decoder, the maintenance sequences and the diagnostics read it.
    protocol::ModelParams model;
    std::int64_t positionWord = 0;
    std::int32_t singleTurnCounts = 0;
    std::int16_t turnCount = 0;
    bool encoderError = false;
    float angleDegrees = 0;
    std::uint8_t firmwareMajor = 0;
    std::uint8_t firmwareMinor = 0;
    std::uint8_t firmwareProtocol = 0;
    std::uint32_t firmwareRevision = 0;
};

}  // namespace ts
