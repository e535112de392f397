/*
 * Tests parseIdentification, which reads a 42-byte identification reply into header, serial, part
 * number and firmware fields and builds display texts from them. It also derives ModelParams from
 * the ring code and the resolution code in the part number and from the firmware version. When the
 * resolution code is unknown, it falls back to the bits and counts the caller passes. identReply
 * assembles replies field by field, so each test can vary a single field.
 */
#include "protocol/identification.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace ts::protocol {
namespace {

/// A 42-byte identification reply built field by field.
ByteString identReply(const std::string& part, std::uint8_t major, std::uint8_t minor,
                      std::uint8_t protocolVersion = 7,
                      std::array<std::uint8_t, 4> revision = {0x00, 0x00, 0x01, 0x2C},
                      const std::string& serial = "123456") {
    // Layout: echo byte 0, header bytes 1-7, a space at byte 8, a six-byte serial, three bytes
    // that no test reads back, a 16-byte part number, '#', major, minor, protocol, then four
    // revision bytes. That makes 42 bytes in all.
    ByteString r = bytesOf("vVemra-2 ");
    const ByteString s = bytesOf(serial);
    r.insert(r.end(), s.begin(), s.end());
    r.insert(r.end(), {'x', 'y', 'z'});
    const ByteString p = bytesOf(part);
    r.insert(r.end(), p.begin(), p.end());
    r.push_back('#');
    r.insert(r.end(), {major, minor, protocolVersion});
    r.insert(r.end(), revision.begin(), revision.end());
    return r;
}

struct ModelCase {
    std::string name;
    std::string part;  // 16 characters: ring code, resolution code at 9-10, "M" at 11
    std::uint8_t major;
    std::uint8_t minor;
    std::uint8_t bits;
    std::int32_t cpr;
    std::uint32_t mask;
    std::uint8_t multiturn;
    float diameter;
    std::int32_t codeLength;
    float airGapSlope;
    float airGapOffset;
    bool newControls;
};

// The resolution code at characters 9-10 sets the bits, the counts (2^bits) and the mask, and an
// upper-case 'M' at 11 sets multiturn. The ring code sets the diameter, code length and air-gap
// coefficients, and an unknown or lower-case code falls back to diameter 1e9 with the default
// coefficients. The 2.5 rows show that the offset drops to 682 for one ring class only.
// newFirmwareControls is true for 2.9 and 2.10 and false for 2.5, 3.5 and 1.8.
TEST(Identification, DerivesTheModelFromPartNumberAndFirmware) {
    const ModelCase cases[] = {
        {"KR106 19-bit multiturn, firmware 2.9", "KR106-AB19M-0001", 2, 9, 19, 524288, 0x7FFFF, 1,
         57.3f, 8, -71.61973f, 748.0f, true},
        {"KR106 19-bit multiturn, firmware 2.5", "KR106-AB19M-0001", 2, 5, 19, 524288, 0x7FFFF, 1,
         57.3f, 8, -71.61973f, 682.0f, false},
        {"firmware 3.5 keeps the class-8 offset", "KR106-AB19M-0001", 3, 5, 19, 524288, 0x7FFFF, 1,
         57.3f, 8, -71.61973f, 748.0f, false},
        {"firmware 2.5 exception only for class 8", "KR108-AB19M-0001", 2, 5, 19, 524288, 0x7FFFF,
         1, 109.096f, 9, -70.293434f, 735.0f, false},
        {"KR108 21-bit single-turn", "KR108-AB21S-0001", 2, 9, 21, 2097152, 0x1FFFFF, 0, 109.096f,
         9, -70.293434f, 735.0f, true},
        {"lower-case m is single-turn", "KR105-AB20m-0001", 2, 10, 20, 1048576, 0xFFFFF, 0, 45.8f,
         8, -71.61973f, 748.0f, true},
        {"KZ7 ring", "KZ7-ABCD17M-0001", 2, 9, 17, 131072, 0x1FFFF, 1, 1000000000.0f, 5,
         -119.36621f, 1236.0f, true},
        {"KR101 16-bit", "KR101-AB16--0001", 1, 8, 16, 65536, 0xFFFF, 0, 18.3f, 6, -95.492966f,
         977.1f, false},
        {"KR104 18-bit", "KR104-AB18M-0001", 2, 9, 18, 262144, 0x3FFFF, 1, 42.1f, 7, -83.55634f,
         846.1f, true},
        {"unknown resolution code keeps the fallback", "KR107-ABxyM-0001", 2, 9,
         kFallbackResolutionBits, kFallbackCpr, 0x3FFFF, 1, 72.8f, 8, -71.61973f, 748.0f, true},
        {"unknown ring code", "XX999-AB18--0001", 2, 9, 18, 262144, 0x3FFFF, 0, 1000000000.0f, 8,
         -71.61973f, 748.0f, true},
        {"ring code is case-sensitive", "kr106-AB18--0001", 2, 9, 18, 262144, 0x3FFFF, 0,
         1000000000.0f, 8, -71.61973f, 748.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = parseIdentification(identReply(c.part, c.major, c.minor),
                                            kFallbackResolutionBits, kFallbackCpr);
        ASSERT_TRUE(id.has_value());
        const ModelParams& p = id->params;
        EXPECT_EQ(p.resolutionBits, c.bits);
        EXPECT_EQ(p.countsPerRevolution, c.cpr);
        EXPECT_EQ(p.singleTurnMask, c.mask);
        EXPECT_EQ(p.multiturn, c.multiturn);
        // The float fields are compared exactly, so they must equal the listed literals.
        EXPECT_EQ(p.ringDiameter, c.diameter);
        EXPECT_EQ(p.codeLength, c.codeLength);
        EXPECT_EQ(p.airGapSlope, c.airGapSlope);
        EXPECT_EQ(p.airGapOffset, c.airGapOffset);
        EXPECT_EQ(id->newFirmwareControls, c.newControls);
        EXPECT_EQ(id->resolutionText, "Resolution: " + std::to_string(c.bits) + " bit");
    }
}

TEST(Identification, ReadsFieldsAndBuildsTexts) {
    const auto id = parseIdentification(identReply("KR106-AB19M-0001", 2, 5), 18, 262144);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->header, "Vemra-2");
    EXPECT_EQ(id->serialNumber, "123456");
    EXPECT_EQ(id->partNumber, "KR106-AB19M-0001");
    EXPECT_EQ(id->firmwareMajor, 2);
    EXPECT_EQ(id->firmwareMinor, 5);
    EXPECT_EQ(id->firmwareProtocol, 7);
    // Revision bytes 00 00 01 2C read big-endian give 300.
    EXPECT_EQ(id->firmwareRevision, 300u);
    EXPECT_EQ(id->headerText, "Header: Vemra-2");
    // The info text puts CR LF between its two lines and three spaces before "ver.".
    EXPECT_EQ(id->infoText, "p/n: KR106-AB19M-0001\r\ns/n: 123456   ver.: 2.5.7.300");
    EXPECT_EQ(id->resolutionText, "Resolution: 19 bit");
}

TEST(Identification, RevisionIsUnsignedBigEndian) {
    const auto all = parseIdentification(
        identReply("KR106-AB19M-0001", 2, 9, 1, {0xFF, 0xFF, 0xFF, 0xFF}), 18, 262144);
    ASSERT_TRUE(all.has_value());
    // An all-ones revision reads as 4294967295, not as a negative number.
    EXPECT_EQ(all->firmwareRevision, 4294967295u);
    EXPECT_TRUE(all->infoText.ends_with("   ver.: 2.9.1.4294967295")) << all->infoText;

    const auto order = parseIdentification(
        identReply("KR106-AB19M-0001", 2, 9, 1, {0x01, 0x02, 0x03, 0x04}), 18, 262144);
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->firmwareRevision, 0x01020304u);
}

TEST(Identification, TextFieldsKeepRawBytes) {
    // The explicit length of 6 keeps the embedded NUL. The test then checks that the serial and
    // the info text carry the bytes unchanged.
    const std::string serial(
        "12\0"
        "\xB5"
        "56",
        6);
    const auto id = parseIdentification(
        identReply("KR106-AB19M-0001", 2, 9, 7, {0, 0, 0, 1}, serial), 18, 262144);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->serialNumber, serial);
    EXPECT_NE(id->infoText.find("s/n: " + serial + "   "), std::string::npos);
}

TEST(Identification, UnknownResolutionKeepsTheCallersPair) {
    // The code "99" is unknown, so the caller's 20 bits and 1048576 counts are kept, and the mask
    // follows the bits.
    const auto id = parseIdentification(identReply("KR106-AB99M-0001", 2, 9), 20, 1048576);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->params.resolutionBits, 20);
    EXPECT_EQ(id->params.countsPerRevolution, 1048576);
    EXPECT_EQ(id->params.singleTurnMask, 0xFFFFFu);
    EXPECT_EQ(id->resolutionText, "Resolution: 20 bit");
}

TEST(Identification, FallbackCountsMatchFallbackBits) {
    EXPECT_EQ(kFallbackCpr, std::int32_t{1} << kFallbackResolutionBits);
}

TEST(Identification, RejectsRepliesNotFromTheFamily) {
    // The replies rejected are: one byte short, byte 8 not a space, a wrong echo, the header in
    // the wrong case, an empty reply, and 42 bytes of garbage.
    const ByteString good = identReply("KR106-AB19M-0001", 2, 9);
    ByteString shortReply(good.begin(), good.end() - 1);
    ByteString noSpace = good;
    noSpace.at(8) = '_';
    ByteString wrongEcho = good;
    wrongEcho.at(0) = 'V';
    ByteString lowerHeader = good;
    lowerHeader.at(1) = 'v';
    const std::pair<std::string, ByteString> cases[] = {
        {"41 bytes", shortReply},
        {"ninth byte not a space", noSpace},
        {"wrong echo", wrongEcho},
        {"header case", lowerHeader},
        {"empty", {}},
        {"42 bytes of garbage", ByteString(42, 0xFF)},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parseIdentification(reply, 18, 262144).has_value());
    }
}

// Bytes after the 42nd change neither the revision nor the texts.
TEST(Identification, IgnoresBytesPastTheFortySecond) {
    ByteString longReply = identReply("KR106-AB19M-0001", 2, 5);
    longReply.insert(longReply.end(), 8, 0xEE);
    ASSERT_EQ(longReply.size(), 50u);
    const auto id = parseIdentification(longReply, 18, 262144);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->firmwareRevision, 300u);
    EXPECT_EQ(id->infoText, "p/n: KR106-AB19M-0001\r\ns/n: 123456   ver.: 2.5.7.300");
}

// Zero bits give an empty mask, and widths of 32 and above give all 32 bits set.
TEST(Identification, SingleturnMaskHasTheLowBitsSet) {
    const std::pair<int, std::uint32_t> cases[] = {
        {0, 0u},           {1, 1u},           {16, 0xFFFFu},    {21, 0x1FFFFFu},
        {31, 0x7FFFFFFFu}, {32, 0xFFFFFFFFu}, {40, 0xFFFFFFFFu}};
    for (const auto& [bits, mask] : cases) {
        EXPECT_EQ(singleturnMask(static_cast<std::uint8_t>(bits)), mask) << bits;
    }
}

}  // namespace
}  // namespace ts::protocol
