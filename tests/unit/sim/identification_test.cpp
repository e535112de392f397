/*
 * Tests the simulated device's 'v' identification reply. It holds the echoed 'v', the header and
 * space-padded fixed fields for serial and part number, then the firmware and protocol bytes and a
 * big-endian 32-bit revision, for 42 bytes in all whatever the text lengths. The last test checks
 * how resolution, multiturn and code length derive from the part number or from explicit
 * overrides.
 */
#include <gtest/gtest.h>

#include "model_support.h"
#include "sim/replies.h"

namespace ts::sim {
namespace {

using test::ask;

TEST(SimIdentification, LaysOutEveryFieldByteForByte) {
    SimConfig c;
    c.serialNumber = "A1B2C3";
    c.partNumber = "KR108ZZZ21S12345";
    c.firmwareMajor = 2;
    c.firmwareMinor = 5;
    c.protocolVersion = 7;
    c.firmwareRevision = 300;
    DeviceModel model(c);

    // The layout: 'v' and the header up to position 8, the serial at 9..14, padding, the part
    // number at 18..33 and a space, then seven bytes of numbers.
    ByteString expected = bytesOf("vVemra-2 A1B2C3   KR108ZZZ21S12345 ");
    // Major 2, minor 5, protocol 7, then revision 300 as 0x0000012C.
    expected.insert(expected.end(), {0x02, 0x05, 0x07, 0x00, 0x00, 0x01, 0x2C});
    EXPECT_EQ(ask(model, 'v', 0), expected);
}

TEST(SimIdentification, IsAlways42BytesWhateverTheTextLengths) {
    struct Case {
        std::string serial;
        std::string partNumber;
        std::string header;
    };
    const Case cases[] = {
        {"", "", "Vemra-2"},
        {"1", "KZ7", "V"},
        {"123456", "KR101ABC16M00000", "Vemra-2"},
        {"1234567", "KR101ABC16M000009", "Vemra-2x"},  // cut, never longer
    };
    for (const auto& k : cases) {
        SimConfig c;
        c.serialNumber = k.serial;
        c.partNumber = k.partNumber;
        c.header = k.header;
        const ByteString reply = identificationReply(c);
        ASSERT_EQ(reply.size(), static_cast<std::size_t>(protocol::kIdentReplyLength))
            << k.partNumber;
        // Fields are space-padded in place, so later fields never move.
        EXPECT_EQ(textOf(ByteString(reply.begin() + 9, reply.begin() + 15)),
                  (k.serial + "      ").substr(0, 6));
        EXPECT_EQ(textOf(ByteString(reply.begin() + 18, reply.begin() + 34)),
                  (k.partNumber + std::string(16, ' ')).substr(0, 16));
    }
}

TEST(SimIdentification, RevisionIsBigEndianToTheLastBit) {
    const std::pair<std::uint32_t, ByteString> cases[] = {
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x01020304, {0x01, 0x02, 0x03, 0x04}},
        {300, {0x00, 0x00, 0x01, 0x2C}},
    };
    for (const auto& [revision, bytes] : cases) {
        SimConfig c;
        c.firmwareRevision = revision;
        const ByteString reply = identificationReply(c);
        // The last four bytes of the reply are the revision, highest byte first.
        EXPECT_EQ(ByteString(reply.end() - 4, reply.end()), bytes) << revision;
    }
}

TEST(SimIdentification, AnotherHeaderMakesAnotherFamily) {
    SimConfig c;
    c.header = "Vemra-3";
    DeviceModel model(c);
    EXPECT_EQ(textOf(ask(model, 'v', 0)).substr(0, 9), "vVemra-3 ");
}

TEST(SimConfigDerived, ResolutionMultiturnAndCodeLengthFollowThePartNumber) {
    struct Case {
        std::string partNumber;
        int bits;
        bool multiturn;
        int codeLength;
    };
    const Case cases[] = {
        {"KR101XXX16M00000", 16, true, 6},
        {"KR102XXX17S00000", 17, false, 6},
        {"KR103XXX18M00000", 18, true, 7},
        {"KR104XXX19m00000", 19, false, 7},
        {"KR105XXX20M00000", 20, true, 8},
        {"KR107XXX21 00000", 21, false, 8},
        {"KR108XXX22M00000", 18, true, 9},
        {"KR109XXX1AM00000", 18, true, 9},
        {"KZ7XXXXX19M00000", 19, true, 5},
        {"XX106XXX19M00000", 19, true, 8},
        {"KR10", 18, false, 8},
    };
    for (const auto& k : cases) {
        SimConfig c;
        c.partNumber = k.partNumber;
        EXPECT_EQ(effectiveResolutionBits(c), k.bits) << k.partNumber;
        EXPECT_EQ(isMultiturn(c), k.multiturn) << k.partNumber;
        EXPECT_EQ(effectiveCodeLength(c), k.codeLength) << k.partNumber;
    }
    SimConfig c;
    // Explicit settings override the part number, but resolution is held to the range shown: 30
    // gives 21 and 2 gives 16.
    c.resolutionBits = 21;
    c.codeLength = 3;
    EXPECT_EQ(effectiveResolutionBits(c), 21);
    EXPECT_EQ(effectiveCodeLength(c), 3);
    c.resolutionBits = 30;  // never a shift past the 24-bit field
    EXPECT_EQ(effectiveResolutionBits(c), 21);
    c.resolutionBits = 2;
    EXPECT_EQ(effectiveResolutionBits(c), 16);
}

}  // namespace
}  // namespace ts::sim
