#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/model_params.h"
#include "util/bytes.h"
#include "util/colours.h"

namespace ts::protocol {

/// Resolution the port search sets before each identification attempt; a part number
/// whose resolution code is unknown keeps it. The count is 2^18, consistent with the bits.
inline constexpr std::uint8_t kFallbackResolutionBits = 18;
inline constexpr std::int32_t kFallbackCpr = 262144;

/// Diameter standing for a ring the table does not know.
inline constexpr float kUnknownRingDiameter = 1000000000.0f;

/// Background of the header label after a successful identification (#00FF00).
inline constexpr std::uint32_t kHeaderIdentifiedColour = kGreen;

/// The nine bytes every identification reply of the family starts with.
inline constexpr char kIdentPrefix[] = "vVemra-2 ";

/// Everything read from a "v" reply and derived from it.
struct Identification {
    std::string header;        ///< bytes 2..8, raw
    std::string serialNumber;  ///< bytes 10..15, raw
    std::string partNumber;    ///< bytes 19..34, the part number, raw
    std::uint8_t firmwareMajor = 0;
    std::uint8_t firmwareMinor = 0;
    std::uint8_t firmwareProtocol = 0;
    std::uint32_t firmwareRevision = 0;
    ModelParams params;
    /// Minor version 9 or later: the self-calibration time-out and the persistent status
    /// controls are enabled, and "Persistent status" is checked.
    bool newFirmwareControls = false;
    std::string headerText;      ///< "Header: " + header
    std::string infoText;        ///< "p/n: ...\r\ns/n: ...   ver.: M.m.p.r"
    std::string resolutionText;  ///< "Resolution: N bit"
};

/// Resolution bits and counts for a two-character resolution code; nullopt when unknown.
struct Resolution {
    std::uint8_t bits;
    std::int32_t cpr;
};
std::optional<Resolution> resolutionForCode(const std::string& code);

/// Ring diameter for the part number's first characters (KR101..KR109, else 1e9).
float ringDiameter(const std::string& partNumber);

/// Code length class for the part number: 8 unless a KR108/9, KR103/4, KR101/2 or KZ7 ring.
std::int32_t codeLengthClass(const std::string& partNumber);

/// Air-gap coefficients of a code length class; firmware 2.5 with class 8 has offset 682.
struct AirGapCoefficients {
    float K;
    float N;
};
AirGapCoefficients airGapCoefficients(std::int32_t codeLength, std::uint8_t major,
                                      std::uint8_t minor);

/// The resolutionBits lowest bits set (0 bits give 0, 32 or more give all bits).
std::uint32_t singleturnMask(std::uint8_t bits);

/// Parses an identification reply. nullopt when it is shorter than 42 bytes or does not
/// start with "vVemra-2 " (the caller then empties serialNumber and changes nothing
/// else). Bytes past the 42nd are ignored. An unknown resolution code keeps
/// `fallbackBits`/`fallbackCpr`; unknown ring codes and firmware are no failure.
std::optional<Identification> parseIdentification(const ByteString& reply,
                                                  std::uint8_t fallbackBits,
                                                  std::int32_t fallbackCpr);

}  // namespace ts::protocol
