/*
 * Turns the 42-byte reply to the "v" command into an Identification. Fixed byte ranges give the
 * header, serial number, part number, version bytes and a big-endian revision. The part number
 * then selects the resolution, ring diameter, code length class and air-gap coefficients for
 * ModelParams. The caller's fallback resolution stands whenever the part number's code is not in
 * the table. airGapCoefficients is called last because it needs the class found just before it.
 */
#include "protocol/identification.h"

#include <array>
#include <cstring>
#include <string_view>

namespace ts::protocol {

namespace {

constexpr std::size_t kReplyLength = 42;

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

/// Bytes at 1-based positions first..last as raw characters.
std::string field(const ByteString& reply, std::size_t first, std::size_t last) {
    std::string out;
    for (std::size_t pos = first; pos <= last; ++pos)
        out.push_back(static_cast<char>(byteAt(reply, pos)));
    return out;
}

struct RingRow {
    std::string_view code;
    float diameter;
};

constexpr std::array<RingRow, 9> kRings{{
    {"KR101", 18.3f},
    {"KR102", 23.7f},
    {"KR103", 33.4f},
    {"KR104", 42.1f},
    {"KR105", 45.8f},
    {"KR106", 57.3f},
    {"KR107", 72.8f},
    {"KR108", 109.096f},
    {"KR109", 143.398f},
}};

}  // namespace

// The two characters must match exactly: "18" gives 18 bits and 262144 counts (2^18), and any code
// outside the six gives nullopt.
std::optional<Resolution> resolutionForCode(const std::string& code) {
    static constexpr std::array<std::pair<std::string_view, Resolution>, 6> kTable{{
        {"21", {21, 2097152}},
        {"20", {20, 1048576}},
        {"19", {19, 524288}},
        {"18", {18, 262144}},
        {"17", {17, 131072}},
        {"16", {16, 65536}},
    }};
    for (const auto& [c, r] : kTable) {
        if (code == c) return r;
    }
    return std::nullopt;
}

float ringDiameter(const std::string& partNumber) {
    // The nine codes all have the same length and differ from each other, so at most one row can
    // match and the table order does not matter.
    for (const auto& row : kRings) {
        if (startsWith(partNumber, row.code)) return row.diameter;
    }
    return kUnknownRingDiameter;
}

std::int32_t codeLengthClass(const std::string& partNumber) {
    // The tested prefixes are disjoint, so at most one assignment takes effect; KR105, KR106 and
    // KR107 stay at class 8.
    std::int32_t length = 8;
    if (startsWith(partNumber, "KR108") || startsWith(partNumber, "KR109")) length = 9;
    if (startsWith(partNumber, "KR103") || startsWith(partNumber, "KR104")) length = 7;
    if (startsWith(partNumber, "KR102") || startsWith(partNumber, "KR101")) length = 6;
    if (startsWith(partNumber, "KZ7")) length = 5;
    return length;
}

AirGapCoefficients airGapCoefficients(std::int32_t codeLength, std::uint8_t major,
                                      std::uint8_t minor) {
    // Any class other than 5..9 leaves K and N at zero. codeLengthClass yields only 5..9, so
    // parseIdentification never reaches the zero case.
    AirGapCoefficients c{0.0f, 0.0f};
    switch (codeLength) {
        case 5:
            c = {-119.36621f, 1236.0f};
            break;
        case 6:
            c = {-95.492966f, 977.1f};
            break;
        case 7:
            c = {-83.55634f, 846.1f};
            break;
        case 8:
            c = {-71.61973f, 748.0f};
            break;
        case 9:
            c = {-70.293434f, 735.0f};
            break;
        default:
            break;
    }
    // Firmware 2.5 reads a lower signal on class-8 rings.
    if (major == 2 && minor == 5 && codeLength == 8) c.N = 682.0f;
    return c;
}

std::uint32_t singleturnMask(std::uint8_t bits) {
    std::uint32_t mask = 0;
    // Shifts in one set bit per resolution bit, so 18 gives 0x3FFFF. Past 32 bits the mask stays
    // all ones, because an unsigned shift drops the top bit.
    for (unsigned i = 0; i < bits; ++i) mask = (mask << 1) | 1u;
    return mask;
}

std::optional<Identification> parseIdentification(const ByteString& reply,
                                                  std::uint8_t fallbackBits,
                                                  std::int32_t fallbackCpr) {
    const std::size_t prefixLength = std::strlen(kIdentPrefix);
    // The length is checked before any byteAt call, so every fixed position up to 42 below lies
    // within the reply.
    if (reply.size() < kReplyLength) return std::nullopt;
    if (field(reply, 1, prefixLength) != kIdentPrefix) return std::nullopt;

    Identification id;
    id.header = field(reply, 2, 8);
    id.serialNumber = field(reply, 10, 15);
    id.partNumber = field(reply, 19, 34);
    id.firmwareMajor = byteAt(reply, 36);
    id.firmwareMinor = byteAt(reply, 37);
    id.firmwareProtocol = byteAt(reply, 38);
    std::uint32_t revision = 0;
    // The most significant byte comes first: bytes 00 00 01 2C give revision 300.
    for (std::size_t pos = 39; pos <= 42; ++pos) revision = (revision << 8) | byteAt(reply, pos);
    id.firmwareRevision = revision;

    const std::string& part = id.partNumber;
    ModelParams& p = id.params;
    p.resolutionBits = fallbackBits;
    p.countsPerRevolution = fallbackCpr;
    // The part number is always 16 characters, so substr(8, 2) and at(10) stay in range. Its ninth
    // and tenth characters are the resolution code, and an 'M' as its eleventh character marks a
    // multiturn model.
    if (const auto r = resolutionForCode(part.substr(8, 2))) {
        p.resolutionBits = r->bits;
        p.countsPerRevolution = r->cpr;
    }
    p.multiturn = part.at(10) == 'M' ? 1 : 0;
    p.singleTurnMask = singleturnMask(p.resolutionBits);
    p.ringDiameter = ringDiameter(part);
    p.codeLength = codeLengthClass(part);
    const auto gap = airGapCoefficients(p.codeLength, id.firmwareMajor, id.firmwareMinor);
    p.airGapSlope = gap.K;
    p.airGapOffset = gap.N;

    id.newFirmwareControls = id.firmwareMinor >= 9;
    id.headerText = "Header: " + id.header;
    id.infoText = "p/n: " + part + "\r\n" + "s/n: " + id.serialNumber + "   " +
                  "ver.: " + std::to_string(id.firmwareMajor) + "." +
                  std::to_string(id.firmwareMinor) + "." + std::to_string(id.firmwareProtocol) +
                  "." + std::to_string(id.firmwareRevision);
    id.resolutionText = "Resolution: " + std::to_string(p.resolutionBits) + " bit";
    return id;
}

}  // namespace ts::protocol
