/*
 * Decodes one poll reply by its index. The position word is read big-endian after the echo byte
 * and split into flags, single-turn counts, turn count and angle. Then the field that only that
 * index carries is read: status, speed, temperature or signal level with its air-gap estimate.
 * Arguments outside the supported ranges throw before anything is read.
 */
#include "protocol/decode.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "protocol/frames.h"

namespace ts::protocol {

namespace {

/// Big-endian unsigned value of `count` bytes from 1-based position p; advances p.
std::uint64_t readBigEndian(const ByteString& reply, std::size_t& p, int count) {
    std::uint64_t value = 0;
    // byteAt takes 1-based positions. The bytes 0x01 0x02 0x03 give 0x010203 and leave p three
    // bytes further on.
    for (int i = 0; i < count; ++i) value = (value << 8) | byteAt(reply, p++);
    return value;
}

}  // namespace

DecodedReply decodeReply(int k, const ByteString& reply, const ModelParams& params,
                         bool persistentStatusChecked) {
    if (k < kFirstPollIndex || k > kLastPollIndex) {
        throw std::out_of_range("poll index outside 1..8");
    }
    if (params.multiturn > 1) throw std::out_of_range("Multiturn outside 0..1");

    DecodedReply out;
    std::size_t p = 1;
    // The reply to index 2 starts at its first byte; every other reply has one leading byte to
    // skip.
    if (k != 2) p = 2;  // every reply but the one to "3" starts with the echo
    // Indexes past kLastCycleIndex return with positionDecoded still false and every optional
    // field empty.
    if (k > kLastCycleIndex) return out;

    // These checks come after the early return, so an index without a position decodes whatever
    // the model's resolution.
    if (params.resolutionBits > 24) throw std::out_of_range("resolution above 24 bits");
    if (params.countsPerRevolution == 0) throw std::domain_error("division by zero");

    std::uint64_t word = 0;
    if (params.multiturn == 1) {
        word = readBigEndian(reply, p, 5);
        // A 40-bit word with bit 39 set is sign-extended by filling the upper 24 bits with ones.
        if (word & (std::uint64_t{1} << 39)) word |= ~((std::uint64_t{1} << 40) - 1);
    } else {
        word = readBigEndian(reply, p, 3);
    }
    out.positionDecoded = true;
    out.positionWord = static_cast<std::int64_t>(word);
    // An encoder error is bit 1 equal to zero.
    out.encoderError = (word & 0x2) == 0;
    out.singleTurnCounts =
        static_cast<std::int32_t>((word >> (24 - params.resolutionBits)) & params.singleTurnMask);
    // Bits 24 to 39 hold the turn count, which is 0 for a 3-byte word.
    out.turnCount = static_cast<std::int16_t>((word >> 24) & 0xFFFF);
    // The product is formed in 64 bits so that exceeding the 32-bit range can be detected instead
    // of wrapping.
    const std::int64_t product = std::int64_t{out.singleTurnCounts} * 360;
    if (product > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("integer overflow");
    }
    out.angleDegrees = static_cast<float>(static_cast<long double>(product) /
                                          static_cast<long double>(params.countsPerRevolution));

    switch (k) {
        case kStatusIndex:
        case kPersistentStatusIndex: {
            const auto status = static_cast<std::uint16_t>(readBigEndian(reply, p, 2));
            out.statusWord = status;
            // The status is shown only when the index matches the checkbox: the persistent index
            // while it is checked, the other status index while it is unchecked.
            if ((k == kPersistentStatusIndex) == persistentStatusChecked) {
                out.statusToShow = status;
            }
            break;
        }
        case kSpeedIndex:
            if (!out.encoderError) {
                auto raw = static_cast<std::uint32_t>(readBigEndian(reply, p, 3));
                // The 24-bit speed is sign-extended when bit 23 is set.
                if (raw & 0x800000u) raw |= 0xFF000000u;
                out.speed = static_cast<std::int32_t>(raw);
            }
            break;
        case kTemperatureIndex:
            out.temperature = static_cast<std::int8_t>(byteAt(reply, p));
            break;
        case kSignalIndex: {
            const auto level = static_cast<std::uint16_t>(readBigEndian(reply, p, 2));
            out.receivedSignalLevel = level;
            // Level 0 is stored as 1 so the air gap's logarithm exists, while the received value
            // is kept for display.
            out.signalLevel = level == 0 ? std::uint16_t{1} : level;
            out.airGap =
                airGapMicrometres(*out.signalLevel, params.airGapSlope, params.airGapOffset);
            break;
        }
        default:
            break;
    }
    return out;
}

double airGapMicrometres(std::uint16_t signalLevel, float airGapSlope, float airGapOffset) {
    // A level of 0 or 1 both give ln 1 = 0, so the air gap is then just the offset.
    const long double level = signalLevel == 0 ? 1.0L : static_cast<long double>(signalLevel);
    return static_cast<double>(std::log(level) * static_cast<long double>(airGapSlope) +
                               static_cast<long double>(airGapOffset));
}

std::string replyHex(const ByteString& reply) {
    return toHex(reply);
}

}  // namespace ts::protocol
