/*
 * Decodes a debug-frame reply into a DebugRecord and turns a record into chart series and a
 * two-row code label. Multi-byte fields are read big-endian, and decoding writes into a copy that
 * replaces the caller's record only once every field has been read. codeLayout() supplies, for
 * each code length, the sample step used by codePoints() and the spacing used by codeLabel().
 */
#include "diagnostics/debug_frame.h"

#include <stdexcept>
#include <string>

#include "util/text.h"

namespace ts::diagnostics {

namespace {

constexpr std::uint8_t kHeader = 'D';

// Big-endian: pos holds the high byte, so bytes 0x01 0x02 give 0x0102, which is 258.
std::uint16_t u16At(const ByteString& s, std::size_t pos) {
    return static_cast<std::uint16_t>((byteAt(s, pos) << 8) | byteAt(s, pos + 1));
}

std::uint32_t u32At(const ByteString& s, std::size_t pos) {
    return (static_cast<std::uint32_t>(u16At(s, pos)) << 16) | u16At(s, pos + 2);
}

}  // namespace

// Index 0 is refused even though the array has it, since samples are numbered from 1.
std::int16_t DebugRecord::sampleAt(int k) const {
    if (k < 1 || k > kSampleEntries) {
        throw std::out_of_range("MIS index " + std::to_string(k) + " outside 1.." +
                                std::to_string(kSampleEntries));
    }
    return samples[static_cast<std::size_t>(k)];
}

bool decodeDebugFrame(const ByteString& reply, DebugRecord& rec) {
    // Decode into a copy so that a short reply leaves the record as it was.
    DebugRecord next = rec;
    next.decoderThreshold = 255;
    next.decoderWarning = 255;
    // Sample 1 therefore starts at byte 2, and sample 53 ends at byte 107, just before the 32-bit
    // position at bytes 108..111.
    for (int k = 1; k <= kFrameSamples; ++k) {
        // Sample k: high byte at 2k, low byte at 2k + 1, two's complement.
        next.samples[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(u16At(reply, static_cast<std::size_t>(2 * k)));
    }
    next.absolutePosition = u32At(reply, 108);
    next.decodeSelect = byteAt(reply, 114);
    next.codeA = u16At(reply, 115);
    next.codeB = u16At(reply, 117);
    next.mcuTemperature = u16At(reply, 121);
    next.cycleTime = u16At(reply, 123);
    next.status = u16At(reply, 125);
    next.supply = u16At(reply, 127);
    next.resetCount = byteAt(reply, 129);
    // The header is only reported, not enforced: a frame with a wrong header still replaces the
    // record.
    const bool headerOk = byteAt(reply, 1) == kHeader;
    rec = next;
    return headerOk;
}

CodeLayout codeLayout(int codeLength) {
    switch (codeLength) {
        case 5:
            return {std::string(13, ' '), 10};
        case 6:
            return {std::string(11, ' '), 8};
        case 7:
            return {std::string(10, ' '), 7};
        case 8:
            return {std::string(9, ' '), 6};
        case 9:
            return {std::string(8, ' '), 6};
        default:
            return {};
    }
}

std::vector<ChartPoint> samplePoints(const DebugRecord& rec) {
    std::vector<ChartPoint> points;
    points.reserve(kFrameSamples);
    for (int k = 1; k <= kFrameSamples; ++k) points.push_back({k, rec.sampleAt(k)});
    return points;
}

std::vector<ChartPoint> codePoints(const DebugRecord& rec, int codeLength) {
    std::vector<ChartPoint> points;
    // For example, codeLength 7 gives step 7, so with decodeSelect 3 the points fall on samples 3,
    // 10, 17, 24, 31, 38 and 45. A length outside 5..9 has step 0, so every point lands on one
    // sample.
    if (rec.decodeSelect >= 10 || codeLength <= 0) return points;
    const int step = codeLayout(codeLength).step;
    for (int j = 1; j <= codeLength; ++j) {
        int k = (j - 1) * step + rec.decodeSelect;
        if (k < 1) k = 1;
        points.push_back({k, rec.sampleAt(k)});
    }
    return points;
}

std::string codeLabel(const DebugRecord& rec, int codeLength) {
    const std::string spacing = codeLayout(codeLength).spacing;
    std::string label;
    // Every bit, the last included, is followed by the spacing, so both rows come out the same
    // width.
    for (char bit : toBinaryText(codeLength, rec.codeA)) {
        label += bit;
        label += spacing;
    }
    label += "\r\n";
    for (char bit : toBinaryText(codeLength, rec.codeB)) {
        label += bit;
        label += spacing;
    }
    return label;
}

}  // namespace ts::diagnostics
