// Fuzz target: debug frame decoding and everything the diagnostic view builds from it.
//
// Input: byte 1 is the code length class (as a signed byte, so also values no ring has);
// the rest is the reply to "D".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "diagnostics/debug_frame.h"
#include "diagnostics/harmonics.h"
#include "diagnostics/recording.h"
#include "fuzz_check.h"
#include "protocol/frames.h"
#include "util/bytes.h"

namespace {

using namespace ts::diagnostics;

/// Sample values that no reply writes, to show that samples 54..57 stay as they were.
constexpr std::int16_t kUntouched[] = {-12345, 23456, -32768, 32767};

// Sample k is the big-endian signed pair at bytes 2k-1 and 2k, so byte 0 (the 'D') is skipped; k =
// 1 with bytes 0xFF, 0xFE gives -2. Callers must have checked the length, as operator[] does not.
std::int16_t sampleOf(const ts::ByteString& reply, int k) {
    const auto hi = reply[static_cast<std::size_t>(2 * k - 1)];
    const auto lo = reply[static_cast<std::size_t>(2 * k)];
    return static_cast<std::int16_t>((hi << 8) | lo);
}

std::size_t countOf(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Read as signed so bytes 0x80..0xFF give negative classes, e.g. 0xFF gives -1, which reaches
    // the paths for L <= 0.
    const int L = static_cast<std::int8_t>(data[0]);
    const ts::ByteString reply(data + 1, data + size);

    DebugRecord rec;
    // These are markers the decoder must not touch: sample 1 when decoding throws, and samples
    // 54..57 in every case.
    rec.samples[1] = 777;
    for (int i = 0; i < 4; ++i) rec.samples[static_cast<std::size_t>(54 + i)] = kUntouched[i];

    bool headerOk = false;
    try {
        headerOk = decodeDebugFrame(reply, rec);
    } catch (const std::out_of_range&) {
        // A short reply, and the record is as it was.
        FUZZ_CHECK(reply.size() < static_cast<std::size_t>(ts::protocol::kDebugFrameLength));
        FUZZ_CHECK(rec.samples[1] == 777 && rec.decoderThreshold == 0 && rec.decoderWarning == 0);
        return 0;
    }
    FUZZ_CHECK(reply.size() >= static_cast<std::size_t>(ts::protocol::kDebugFrameLength));
    // A wrong first byte only clears the flag; the frame is still decoded.
    FUZZ_CHECK(headerOk == (reply[0] == 'D'));
    // Both decoder fields are set to 255 whatever the reply holds.
    FUZZ_CHECK(rec.decoderThreshold == 255 && rec.decoderWarning == 255);
    FUZZ_CHECK(rec.samples[0] == 0);
    for (int k = 1; k <= kFrameSamples; ++k) FUZZ_CHECK(rec.sampleAt(k) == sampleOf(reply, k));
    for (int i = 0; i < 4; ++i) FUZZ_CHECK(rec.sampleAt(54 + i) == kUntouched[i]);
    FUZZ_CHECK(rec.decodeSelect == reply[113]);
    FUZZ_CHECK(rec.resetCount == reply[128]);

    const auto samples = samplePoints(rec);
    FUZZ_CHECK(samples.size() == static_cast<std::size_t>(kFrameSamples));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        FUZZ_CHECK(samples[i].x == static_cast<int>(i) + 1);
    }

    // Fetched before the try because the catch needs its step.
    const CodeLayout layout = codeLayout(L);
    try {
        const auto points = codePoints(rec, L);
        // There are no points when decodeSelect is 10 or more or L is not positive; otherwise
        // there are exactly L points in sample order, each reading its own sample.
        if (rec.decodeSelect >= 10 || L <= 0) {
            FUZZ_CHECK(points.empty());
        } else {
            FUZZ_CHECK(points.size() == static_cast<std::size_t>(L));
            for (std::size_t i = 0; i < points.size(); ++i) {
                FUZZ_CHECK(points[i].x >= 1 && points[i].x <= kSampleEntries);
                FUZZ_CHECK(points[i].y == rec.sampleAt(points[i].x));
                if (i > 0) FUZZ_CHECK(points[i].x >= points[i - 1].x);
            }
        }
    } catch (const std::out_of_range&) {
        // Only a layout whose last point lies past samples 57 may throw.
        FUZZ_CHECK(L > 0 && rec.decodeSelect < 10 &&
                   (L - 1) * layout.step + rec.decodeSelect > kSampleEntries);
    }

    const std::string label = codeLabel(rec, L);
    const std::size_t bits = L > 0 ? static_cast<std::size_t>(L) : 0;
    // Each of the 2*bits digits carries the layout's spacing, plus 2 more characters. L = 5 with
    // one spacing character gives 2*5*2+2 = 22, of which 10 are digits, and a non-positive L gives
    // 2 characters with no digits.
    FUZZ_CHECK(label.size() == 2 * bits * (1 + layout.spacing.size()) + 2);
    FUZZ_CHECK(countOf(label, '0') + countOf(label, '1') == 2 * bits);

    const auto heights = harmonicHeights(rec, L);
    for (const int h : heights) FUZZ_CHECK(h >= 0);

    PollValues poll;
    // The checks above read byte 128, so these first 8 bytes exist.
    poll.lastReplyHex = ts::toHex(ts::ByteString(reply.begin(), reply.begin() + 8));
    poll.turnCount = sampleOf(reply, 1);
    poll.singleTurnCounts = static_cast<std::int32_t>(rec.absolutePosition & 0x1FFFFF);
    poll.signalLevel = rec.codeA;
    // Reinterpreted as signed, so 200 becomes -56.
    poll.temperature = static_cast<std::int8_t>(rec.resetCount);
    const std::string row = recordingRow(rec.absolutePosition, poll, rec);
    // The row has as many fields as the header and stays on one line.
    FUZZ_CHECK(countOf(row, ';') == countOf(recordingHeader(), ';'));
    FUZZ_CHECK(countOf(row, '\r') == 0 && countOf(row, '\n') == 0);
    return 0;
}
