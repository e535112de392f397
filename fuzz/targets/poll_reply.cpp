// Fuzz target: poll reply decoding and the live-display texts built from it.
//
// Input: byte 1 picks the model (bit 0 multiturn, bits 1..3 the resolution 16..21, bit 4
// "Persistent status" checked, bits 5..7 the code length class and firmware 2.5); the rest
// is the reply, decoded as the reply to every poll index 1..8 in turn.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "monitor/display_texts.h"
#include "monitor/raw_reply_lines.h"
#include "protocol/decode.h"
#include "protocol/frames.h"
#include "protocol/identification.h"
#include "util/bytes.h"
#include "util/number_format.h"

namespace {

using ts::ByteString;
using ts::protocol::DecodedReply;
using ts::protocol::ModelParams;

// A text shorter than the prefix compares unequal, so it fails.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

/// The position word as the reply lays it out, read independently of the decoder.
std::uint64_t positionWord(int k, const ByteString& reply, int multiturn) {
    // Index 2 puts the word at byte 0; every other index has a leading byte before it. The word is
    // five bytes for multiturn and three otherwise; at() throws on a short reply.
    const std::size_t first = k == 2 ? 0 : 1;
    const std::size_t length = multiturn == 1 ? 5 : 3;
    std::uint64_t word = 0;
    // Bytes accumulate big-endian: 12 34 56 give 0x123456.
    for (std::size_t i = 0; i < length; ++i) word = (word << 8) | reply.at(first + i);
    return word;
}

void checkDecoded(int k, const ByteString& reply, const ModelParams& params, bool persistent,
                  const DecodedReply& d) {
    // Only indexes up to the last of the cycle carry a position; the rest leave every optional
    // field empty.
    FUZZ_CHECK(d.positionDecoded == (k <= ts::protocol::kLastCycleIndex));
    if (!d.positionDecoded) {
        FUZZ_CHECK(!d.statusWord && !d.statusToShow && !d.speed && !d.temperature &&
                   !d.receivedSignalLevel && !d.signalLevel && !d.airGap);
        return;
    }
    const std::uint64_t word = positionWord(k, reply, params.multiturn);
    const std::int32_t cpr = params.countsPerRevolution;
    FUZZ_CHECK(d.singleTurnCounts >= 0 && d.singleTurnCounts < cpr);
    // The single-turn value is left-aligned in the low 24 bits, so shifting by 24 minus the
    // resolution and masking extracts it; 0x123456 at 16 bits gives 0x1234 = 4660.
    FUZZ_CHECK(static_cast<std::uint64_t>(d.singleTurnCounts) ==
               ((word >> (24 - params.resolutionBits)) & params.singleTurnMask));
    // A set bit 1 means no error, so a clear bit flags one.
    FUZZ_CHECK(d.encoderError == ((word & 0x2) == 0));
    if (params.multiturn == 0) {
        FUZZ_CHECK(d.positionWord == static_cast<std::int64_t>(word));
        FUZZ_CHECK(d.turnCount == 0);
    } else {
        // The 40-bit word takes its sign from bit 39, so 0xFFFFFFFFFF gives -1; the turns are bits
        // 24..39 read as a signed 16-bit value.
        const std::int64_t signExtended = (word & (std::uint64_t{1} << 39))
                                              ? static_cast<std::int64_t>(word) - (1LL << 40)
                                              : static_cast<std::int64_t>(word);
        FUZZ_CHECK(d.positionWord == signExtended);
        FUZZ_CHECK(d.turnCount == static_cast<std::int16_t>((word >> 24) & 0xFFFF));
    }
    FUZZ_CHECK(std::isfinite(d.angleDegrees) && d.angleDegrees >= 0.0f && d.angleDegrees <= 360.0f);

    const bool statusIndex = k == 3 || k == 4;
    FUZZ_CHECK(d.statusWord.has_value() == statusIndex);
    // Indexes 3 and 4 both carry a status word, but index 4 shows it only when persistent is set,
    // and index 3 only when it is not.
    FUZZ_CHECK(d.statusToShow.has_value() == (statusIndex && (k == 4) == persistent));
    if (d.statusToShow) FUZZ_CHECK(*d.statusToShow == *d.statusWord);

    // Speed appears only at index 5 and only without an encoder error, within a signed 24-bit
    // range.
    FUZZ_CHECK(d.speed.has_value() == (k == 5 && !d.encoderError));
    if (d.speed) FUZZ_CHECK(*d.speed >= -(1 << 23) && *d.speed < (1 << 23));

    FUZZ_CHECK(d.temperature.has_value() == (k == 6));

    FUZZ_CHECK(d.receivedSignalLevel.has_value() == (k == 7));
    FUZZ_CHECK(d.signalLevel.has_value() == (k == 7));
    FUZZ_CHECK(d.airGap.has_value() == (k == 7));
    if (k == 7) {
        FUZZ_CHECK(*d.signalLevel >= 1);
        // A received level of 0 is shown as 1.
        FUZZ_CHECK(*d.signalLevel == (*d.receivedSignalLevel == 0 ? 1 : *d.receivedSignalLevel));
        FUZZ_CHECK(std::isfinite(*d.airGap));
    }
}

void checkTexts(const DecodedReply& d, const ModelParams& params, const ts::NumberFormat& fmt) {
    using namespace ts::monitor;
    if (!d.positionDecoded) return;
    const PositionTexts pos = positionTexts(d.encoderError, d.singleTurnCounts,
                                            params.countsPerRevolution, d.turnCount, fmt);
    // An encoder error puts dashes in all three position texts.
    if (d.encoderError) {
        FUZZ_CHECK(pos.degrees == kPositionDashText && pos.counts == kPositionDashText &&
                   pos.multiturns == kPositionDashText);
    } else {
        FUZZ_CHECK(pos.counts == std::to_string(d.singleTurnCounts));
        FUZZ_CHECK(pos.multiturns == std::to_string(d.turnCount));
        // Degrees must be written in fixed notation, never with an exponent.
        FUZZ_CHECK(pos.degrees.size() > 3 && pos.degrees.find('e') == std::string::npos);
    }
    FUZZ_CHECK(degreePanelColour(d.encoderError) == (d.encoderError ? ts::kLightRed : ts::kWhite));

    // With an error and no speed, the dash text is expected.
    if (d.speed || d.encoderError) {
        const std::string speed = speedText(d.speed, fmt);
        FUZZ_CHECK(d.speed ? startsWith(speed, "Speed: ") && speed != kSpeedDashText
                           : speed == kSpeedDashText);
    }
    if (d.temperature) {
        FUZZ_CHECK(temperatureText(*d.temperature) ==
                   "Temp: " + std::to_string(*d.temperature) + " \u00B0C");
    }
    if (d.receivedSignalLevel) {
        FUZZ_CHECK(signalLevelText(*d.receivedSignalLevel) ==
                   "Signal level: " + std::to_string(*d.receivedSignalLevel));
    }
    if (d.airGap) FUZZ_CHECK(startsWith(airGapText(*d.airGap, fmt), "Air gap: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts::protocol;
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const ByteString reply(data + 1, data + size);

    ModelParams params;
    params.multiturn = selector & 0x01;
    // Bits 1..3 give 0..7, and the remainder by 6 folds that to 16..21 bits, so 6 and 7 repeat 16
    // and 17; selector 0x0E gives 7, hence 17 bits.
    params.resolutionBits = static_cast<std::uint8_t>(16 + ((selector >> 1) & 0x07) % 6);
    params.countsPerRevolution = std::int32_t{1} << params.resolutionBits;
    params.singleTurnMask = singleturnMask(params.resolutionBits);
    const bool persistent = (selector & 0x10) != 0;
    // Bits 5..7 give 0..7, folded to code lengths 5..9. Bit 7 also chooses firmware 2.5 below, so
    // the two choices are not independent.
    params.codeLength = 5 + ((selector >> 5) & 0x07) % 5;
    const bool firmware25 = (selector & 0x80) != 0;
    // Minor version 5 is used for firmware 2.5 and 9 otherwise; the gap coefficients depend on it.
    const AirGapCoefficients gap = airGapCoefficients(params.codeLength, 2, firmware25 ? 5 : 9);
    params.airGapSlope = gap.K;
    params.airGapOffset = gap.N;

    const ts::NumberFormat fmt{".", ","};
    ts::monitor::RawReplyLines lines;
    // Toggled once per index below.
    std::uint32_t comm = ts::monitor::kCommInitialColour;
    FUZZ_CHECK(replyHex(reply).size() == 2 * reply.size());

    for (int k = kFirstPollIndex; k <= kLastPollIndex; ++k) {
        // This is the reply length the index needs for this model; only a shorter reply may make
        // the decoder throw.
        const std::size_t needed = kPollReplyLengths[params.multiturn][k];
        comm = ts::monitor::toggleCommColour(comm);
        // Applied before decoding, so that a reply too short to decode still reaches the raw
        // lines.
        lines.apply(k, reply);
        // The line has two characters, three per byte and two more, so a 4-byte reply gives 16.
        FUZZ_CHECK(ts::monitor::rawReplyLine(k, reply).size() == 2 + 3 * reply.size() + 2);

        DecodedReply decoded;
        try {
            decoded = decodeReply(k, reply, params, persistent);
        } catch (const std::out_of_range&) {
            // Expected only for a reply shorter than the layout of its index.
            FUZZ_CHECK(reply.size() < needed);
            // Skips the checks of this index only; the loop goes on.
            continue;
        }
        checkDecoded(k, reply, params, persistent, decoded);
        checkTexts(decoded, params, fmt);
    }
    // Eight flips of the green byte bring the indicator back.
    FUZZ_CHECK(comm == ts::monitor::kCommInitialColour);
    // Indexes 1..7 were collected in rawReplyLabel1, whose cycle index 7 ended; index 8 went
    // into rawReplyLabel2, which collects the next cycle while rawReplyLabel1 is shown.
    std::string cycle;
    // The same lines are built independently here, to compare with what the collector holds.
    for (int k = kFirstPollIndex; k <= kLastCycleIndex; ++k) {
        cycle += ts::monitor::rawReplyLine(k, reply);
    }
    FUZZ_CHECK(lines.activeLabel == 1);
    FUZZ_CHECK(lines.label1Visible);
    FUZZ_CHECK(lines.label1 == cycle);
    // Label 2 holds its initial text followed by index 8's line alone.
    FUZZ_CHECK(lines.label2 == "lblRxBuffer2" + ts::monitor::rawReplyLine(kLastPollIndex, reply));
    return 0;
}
