#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/bytes.h"

namespace ts::diagnostics {

/// Number of signal samples a debug frame carries (samples 1..53).
inline constexpr int kFrameSamples = 53;
/// Number of sample entries in the record (samples 1..57); 54..57 are never written.
inline constexpr int kSampleEntries = 57;

/// The values of the last debug frame read from the encoder.
struct DebugRecord {
    /// Signal samples numbered 1..57; entry 0 is unused and stays 0. Index with sampleAt()
    /// wherever the index comes from outside data.
    std::array<std::int16_t, kSampleEntries + 1> samples{};
    std::uint32_t absolutePosition = 0;
    std::uint8_t decodeSelect = 0;
    std::uint16_t codeA = 0;
    std::uint16_t codeB = 0;
    std::uint16_t mcuTemperature = 0;
    std::uint16_t cycleTime = 0;
    std::uint16_t status = 0;
    std::uint16_t supply = 0;
    std::uint8_t resetCount = 0;
    std::uint16_t decoderThreshold = 0;  ///< not in the frame; 255 after every decoded frame
    std::uint16_t decoderWarning = 0;    ///< not in the frame; 255 after every decoded frame

    /// Sample k (1..57); throws std::out_of_range for any other k.
    std::int16_t sampleAt(int k) const;
};

/// Decodes the first 129 bytes of a debug-frame reply into `rec` (samples 1..53 and the named
/// fields; samples 54..57 keep their values; decoderThreshold and decoderWarning become 255). Bytes
/// beyond the 129th are ignored. Returns whether byte 1 is the header "D"; a wrong header is no
/// reason to skip the decoding. Throws std::out_of_range for a reply shorter than 129 bytes, and
/// then leaves `rec` unchanged.
bool decodeDebugFrame(const ByteString& reply, DebugRecord& rec);

/// What the code length class `codeLength` selects for the chart: the text written after
/// every bit of the code label and the distance, in samples, between code sample points.
struct CodeLayout {
    std::string spacing;
    int step = 0;
};

/// 5 -> 13 spaces/10, 6 -> 11/8, 7 -> 10/7, 8 -> 9/6, 9 -> 8/6, anything else -> ""/0.
CodeLayout codeLayout(int codeLength);

/// A point of a chart series.
struct ChartPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ChartPoint&) const = default;
};

/// The line series: (k, samples[k]) for k = 1..53.
std::vector<ChartPoint> samplePoints(const DebugRecord& rec);

/// The code sample points, in increasing x: for j = 1..codeLength the sample
/// k = (j - 1) * step + decodeSelect, moved to 1 when below 1. None when decodeSelect >= 10
/// or codeLength <= 0. Throws std::out_of_range if a point would lie past samples 57.
std::vector<ChartPoint> codePoints(const DebugRecord& rec, int codeLength);

/// The two-line code label: the low codeLength bits of codeA, most significant first,
/// each followed by the spacing text, then "\r\n", then those of codeB the same way.
std::string codeLabel(const DebugRecord& rec, int codeLength);

}  // namespace ts::diagnostics
