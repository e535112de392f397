// Fuzz target: the identification reply parser. The whole input is the reply to "v".

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "protocol/identification.h"
#include "util/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts::protocol;
    const ts::ByteString reply(data, data + size);
    const auto id = parseIdentification(reply, kFallbackResolutionBits, kFallbackCpr);

    const std::string prefix(kIdentPrefix);
    // Only the length (42 or more) and the prefix decide acceptance; every other byte may hold
    // anything.
    const bool acceptable =
        reply.size() >= 42 && ts::textOf(reply).compare(0, prefix.size(), prefix) == 0;
    FUZZ_CHECK(id.has_value() == acceptable);
    if (!id) return 0;

    const ModelParams& p = id->params;
    FUZZ_CHECK(p.resolutionBits >= 16 && p.resolutionBits <= 21);
    // Counts per revolution are 2 to the resolution and the mask is one less, e.g. 18 bits give
    // 262144 and 262143.
    FUZZ_CHECK(p.countsPerRevolution == (std::int32_t{1} << p.resolutionBits));
    FUZZ_CHECK(p.singleTurnMask == static_cast<std::uint32_t>(p.countsPerRevolution) - 1u);
    // Byte 28 alone decides multiturn: 'M' gives 1, anything else gives 0.
    FUZZ_CHECK(p.multiturn == (reply[28] == 'M' ? 1 : 0));
    FUZZ_CHECK(p.codeLength >= 5 && p.codeLength <= 9);
    FUZZ_CHECK(p.ringDiameter > 0.0f);
    FUZZ_CHECK(p.airGapSlope < 0.0f && p.airGapOffset > 0.0f);

    // The raw fields are the reply's bytes, whatever they hold.
    FUZZ_CHECK(id->header == ts::textOf(ts::ByteString(reply.begin() + 1, reply.begin() + 8)));
    // The fields are half-open byte ranges: header 1..7, serial 9..14, part number 18..33.
    FUZZ_CHECK(id->serialNumber ==
               ts::textOf(ts::ByteString(reply.begin() + 9, reply.begin() + 15)));
    FUZZ_CHECK(id->partNumber ==
               ts::textOf(ts::ByteString(reply.begin() + 18, reply.begin() + 34)));
    FUZZ_CHECK(id->firmwareMajor == reply[35]);
    FUZZ_CHECK(id->firmwareMinor == reply[36]);
    FUZZ_CHECK(id->firmwareProtocol == reply[37]);
    // Bytes 38..41 are read big-endian, so 00 00 01 02 give 258.
    const std::uint32_t revision = (std::uint32_t{reply[38]} << 24) |
                                   (std::uint32_t{reply[39]} << 16) |
                                   (std::uint32_t{reply[40]} << 8) | reply[41];
    FUZZ_CHECK(id->firmwareRevision == revision);
    // The newer controls follow from the minor firmware byte alone, from 9 up.
    FUZZ_CHECK(id->newFirmwareControls == (reply[36] >= 9));

    FUZZ_CHECK(id->headerText == "Header: " + id->header);
    FUZZ_CHECK(id->resolutionText == "Resolution: " + std::to_string(p.resolutionBits) + " bit");
    const std::string versionTail = std::to_string(revision);
    // The info text ends with the revision in decimal, with something before it.
    FUZZ_CHECK(id->infoText.size() > versionTail.size() &&
               id->infoText.compare(id->infoText.size() - versionTail.size(), versionTail.size(),
                                    versionTail) == 0);
    return 0;
}
