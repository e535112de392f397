#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/model_params.h"
#include "util/bytes.h"

namespace ts::protocol {

/// What one poll reply carries. Fields that the reply for its index does not carry are
/// empty (or, for the position, flagged), so the caller keeps its previous values.
struct DecodedReply {
    /// True for indexes 1..7; index 8 ("v") carries no position to decode.
    bool positionDecoded = false;
    std::int64_t positionWord = 0;      ///< position word, 40-bit words sign-extended from bit 39
    bool encoderError = false;          ///< bit 1 of the word is 0 (active low)
    std::int32_t singleTurnCounts = 0;  ///< single-turn position in counts, never negative
    std::int16_t turnCount = 0;         ///< multiturn counter; 0 for a single-turn encoder
    float angleDegrees = 0.0f;  ///< (singleTurnCounts * 360) / countsPerRevolution in degrees

    /// Index 3 or 4: the status word read from the reply, shown or not.
    std::optional<std::uint16_t> statusWord;
    /// The word to light the status panels with: "d" while "Persistent status" is
    /// unchecked, "j" while it is checked; empty otherwise.
    std::optional<std::uint16_t> statusToShow;
    /// Index 5 without an encoder error: signed 24-bit speed. Index 5 with an error
    /// leaves it empty and the speed shows dashes.
    std::optional<std::int32_t> speed;
    /// Index 6: temperature in degrees Celsius (also during an encoder error).
    std::optional<std::int8_t> temperature;
    /// Index 7: the signal level as received, for the label.
    std::optional<std::uint16_t> receivedSignalLevel;
    /// Index 7: the signal level as stored, 0 replaced by 1 so its logarithm exists.
    std::optional<std::uint16_t> signalLevel;
    /// Index 7: the air-gap estimate in micrometres.
    std::optional<double> airGap;
};

/// Decodes the reply to poll index k (1..8) for the model `params`. The echo byte, where
/// there is one, is skipped unchecked; bytes past the layout are ignored.
/// Throws std::out_of_range when k is outside 1..8, when multiturn is neither 0 nor 1, when
/// resolutionBits exceeds 24, or when the reply is shorter than its layout needs;
/// std::overflow_error when singleTurnCounts * 360 leaves the signed 32-bit range;
/// std::domain_error when countsPerRevolution is 0.
DecodedReply decodeReply(int k, const ByteString& reply, const ModelParams& params,
                         bool persistentStatusChecked);

/// Air gap in micrometres for a stored signal level: ln(level) * K + N, in extended
/// precision. A level of 0 is taken as 1.
double airGapMicrometres(std::uint16_t signalLevel, float airGapSlope, float airGapOffset);

/// Two upper-case hexadecimal digits per byte, nothing between them.
std::string replyHex(const ByteString& reply);

}  // namespace ts::protocol
