#include "diagnostics/debug_frame.h"

#include <stdexcept>
#include <string>

#include "util/text.h"

namespace ts::diagnostics {

namespace {

constexpr std::uint8_t kHeader = 'D';

std::uint16_t u16At(const ByteString& s, std::size_t pos) {
    return static_cast<std::uint16_t>((byteAt(s, pos) << 8) | byteAt(s, pos + 1));
}

std::uint32_t u32At(const ByteString& s, std::size_t pos) {
    return (static_cast<std::uint32_t>(u16At(s, pos)) << 16) | u16At(s, pos + 2);
}

}  // namespace

std::int16_t DebugRecord::misAt(int k) const {
    if (k < 1 || k > kMisEntries) {
        throw std::out_of_range("MIS index " + std::to_string(k) + " outside 1.." +
                                std::to_string(kMisEntries));
    }
    return MIS[static_cast<std::size_t>(k)];
}

bool decodeDebugFrame(const ByteString& reply, DebugRecord& rec) {
    // Decode into a copy so that a short reply leaves the record as it was.
    DebugRecord next = rec;
    next.DcdTrs = 255;
    next.DcdWrn = 255;
    for (int k = 1; k <= kFrameSamples; ++k) {
        // Sample k: high byte at 2k, low byte at 2k + 1, two's complement.
        next.MIS[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(u16At(reply, static_cast<std::size_t>(2 * k)));
    }
    next.AbsPos = u32At(reply, 108);
    next.DecodSelect = byteAt(reply, 114);
    next.CodeA = u16At(reply, 115);
    next.CodeB = u16At(reply, 117);
    next.McuTemp = u16At(reply, 121);
    next.CycleTime = u16At(reply, 123);
    next.Status = u16At(reply, 125);
    next.Vdda = u16At(reply, 127);
    next.ResetCnt = byteAt(reply, 129);
    const bool headerOk = byteAt(reply, 1) == kHeader;
    rec = next;
    return headerOk;
}

CodeLayout codeLayout(int EncDolzinaKode) {
    switch (EncDolzinaKode) {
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
    for (int k = 1; k <= kFrameSamples; ++k) points.push_back({k, rec.misAt(k)});
    return points;
}

std::vector<ChartPoint> codePoints(const DebugRecord& rec, int EncDolzinaKode) {
    std::vector<ChartPoint> points;
    if (rec.DecodSelect >= 10 || EncDolzinaKode <= 0) return points;
    const int step = codeLayout(EncDolzinaKode).step;
    for (int j = 1; j <= EncDolzinaKode; ++j) {
        int k = (j - 1) * step + rec.DecodSelect;
        if (k < 1) k = 1;
        points.push_back({k, rec.misAt(k)});
    }
    return points;
}

std::string codeLabel(const DebugRecord& rec, int EncDolzinaKode) {
    const std::string spacing = codeLayout(EncDolzinaKode).spacing;
    std::string label;
    for (char bit : IntToBin(EncDolzinaKode, rec.CodeA)) {
        label += bit;
        label += spacing;
    }
    label += "\r\n";
    for (char bit : IntToBin(EncDolzinaKode, rec.CodeB)) {
        label += bit;
        label += spacing;
    }
    return label;
}

}  // namespace ts::diagnostics
