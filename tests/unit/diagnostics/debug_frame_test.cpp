/*
 * Tests decoding of the 129-byte debug frame into a DebugRecord, and the chart and label helpers
 * built on the record. FrameBuilder writes fields big-endian at 1-based positions after the header
 * byte 'D'. distinctFrame gives every named field its own value, so a field read from the wrong
 * place shows. decodeDebugFrame returns false for a wrong header yet still decodes, ignores bytes
 * past the 129th, and throws std::out_of_range for a shorter frame without changing the record.
 * codePoints and codeLabel place and print code bits with the step and spacing codeLayout gives
 * for the code length.
 */
#include "diagnostics/debug_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts::diagnostics {
namespace {

/// A 129-byte debug frame built field by field, positions numbered from 1.
class FrameBuilder {
  public:
    // The frame starts as 129 zero bytes with the header 'D' at position 1; every field a test
    // does not set stays zero.
    FrameBuilder() : bytes_(129, 0) { bytes_[0] = 'D'; }

    FrameBuilder& header(std::uint8_t b) { return put8(1, b); }
    // Sample k takes positions 2k and 2k+1: sample 1 sits at 2 and 3, and sample 53 at 106 and
    // 107, just before the absolute position at 108.
    FrameBuilder& sample(int k, std::uint16_t v) {
        return put16(static_cast<std::size_t>(2 * k), v);
    }
    FrameBuilder& put8(std::size_t pos, std::uint8_t v) {
        // at() throws std::out_of_range for a position past 129, and for 0, where pos - 1 wraps to
        // the largest size_t.
        bytes_.at(pos - 1) = v;
        return *this;
    }
    FrameBuilder& put16(std::size_t pos, std::uint16_t v) {
        // Big-endian: the high byte goes first, so put16(2, 0x0100) writes 0x01 at position 2 and
        // 0x00 at 3.
        put8(pos, static_cast<std::uint8_t>(v >> 8));
        return put8(pos + 1, static_cast<std::uint8_t>(v & 0xFF));
    }
    FrameBuilder& put32(std::size_t pos, std::uint32_t v) {
        // 0xDEADBEEF lands as 0xDE, 0xAD at pos and 0xBE, 0xEF at pos + 2.
        put16(pos, static_cast<std::uint16_t>(v >> 16));
        return put16(pos + 2, static_cast<std::uint16_t>(v & 0xFFFF));
    }
    ByteString bytes() const { return bytes_; }

  private:
    ByteString bytes_;
};

/// A frame whose every field holds a distinct value, and the unused words all ones.
FrameBuilder distinctFrame() {
    FrameBuilder f;
    // k * 100 - 2000 runs from -1900 at k = 1 to 3300 at k = 53. The negatives wrap through the
    // uint16_t cast, so -1900 is stored as 63636 and must read back signed as -1900.
    for (int k = 1; k <= 53; ++k) f.sample(k, static_cast<std::uint16_t>(k * 100 - 2000));
    // Positions: absolute position 108 to 111, decode select 114, the two code words 115 and 117,
    // MCU temperature 121, cycle time 123, status 125, supply 127 and reset count 129. The words
    // at 112 and 119 are the unused ones.
    f.put32(108, 0xDEADBEEF)
        .put16(112, 0xFFFF)
        .put8(114, 7)
        .put16(115, 0x0123)
        .put16(117, 0x0456)
        .put16(119, 0xFFFF)
        .put16(121, 0x1234)
        .put16(123, 0xABCD)
        .put16(125, 0x8001)
        .put16(127, 0x0F0E)
        .put8(129, 0xC8);
    return f;
}

// Sample 4 is never set and decodes to 0; 0xFFFF and 0x8000 show the top bit read as two's
// complement sign.
TEST(DebugFrame, DecodesSamplesAsSignedBigEndian) {
    const auto frame = FrameBuilder()
                           .sample(1, 0x0100)
                           .sample(2, 0xFFFF)
                           .sample(3, 0x8000)
                           .sample(52, 0x7FFF)
                           .sample(53, 0x0102)
                           .bytes();
    DebugRecord rec;
    ASSERT_TRUE(decodeDebugFrame(frame, rec));
    // samples is indexed from 1: sample k lands in samples[k].
    EXPECT_EQ(rec.samples[1], 256);
    EXPECT_EQ(rec.samples[2], -1);
    EXPECT_EQ(rec.samples[3], -32768);
    EXPECT_EQ(rec.samples[4], 0);
    EXPECT_EQ(rec.samples[52], 32767);
    EXPECT_EQ(rec.samples[53], 258);
}

TEST(DebugFrame, DecodesEveryNamedField) {
    DebugRecord rec;
    ASSERT_TRUE(decodeDebugFrame(distinctFrame().bytes(), rec));
    for (int k = 1; k <= 53; ++k) EXPECT_EQ(rec.sampleAt(k), k * 100 - 2000) << "MIS " << k;
    EXPECT_EQ(rec.absolutePosition, 0xDEADBEEFu);
    EXPECT_EQ(rec.decodeSelect, 7);
    EXPECT_EQ(rec.codeA, 0x0123);
    EXPECT_EQ(rec.codeB, 0x0456);
    EXPECT_EQ(rec.mcuTemperature, 0x1234);
    EXPECT_EQ(rec.cycleTime, 0xABCD);
    EXPECT_EQ(rec.status, 0x8001);
    EXPECT_EQ(rec.supply, 0x0F0E);
    EXPECT_EQ(rec.resetCount, 0xC8);
    // No frame position here is named for the decoder threshold and warning, yet both read 255.
    // The recording tests' knownRecord, whose unused words are zero, also gives 255 for them.
    EXPECT_EQ(rec.decoderThreshold, 255);
    EXPECT_EQ(rec.decoderWarning, 255);
}

// The record holds samples up to 57 while a frame carries 53, so decoding must leave 54 to 57 as
// they were.
TEST(DebugFrame, LeavesSamplesPastTheFrameAlone) {
    DebugRecord rec;
    for (int k = 54; k <= 57; ++k)
        rec.samples[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
    decodeDebugFrame(distinctFrame().bytes(), rec);
    for (int k = 54; k <= 57; ++k) EXPECT_EQ(rec.sampleAt(k), k);
}

TEST(DebugFrame, IgnoresBytesPastThe129th) {
    auto longFrame = distinctFrame().bytes();
    longFrame.insert(longFrame.end(), 40, 0x5A);
    DebugRecord fromShort;
    DebugRecord fromLong;
    decodeDebugFrame(distinctFrame().bytes(), fromShort);
    // The 40 extra bytes change no field, and the result is still true.
    EXPECT_TRUE(decodeDebugFrame(longFrame, fromLong));
    EXPECT_EQ(fromLong.samples, fromShort.samples);
    EXPECT_EQ(fromLong.resetCount, fromShort.resetCount);
    EXPECT_EQ(fromLong.supply, fromShort.supply);
}

TEST(DebugFrame, WrongHeaderIsReportedAndTheFrameStillDecoded) {
    // Any header byte but 'D' gives false, lower-case 'd' included, yet every field is still
    // decoded.
    for (std::uint8_t header : {std::uint8_t{'d'}, std::uint8_t{0x00}, std::uint8_t{'G'}}) {
        DebugRecord rec;
        EXPECT_FALSE(decodeDebugFrame(distinctFrame().header(header).bytes(), rec)) << header;
        EXPECT_EQ(rec.codeA, 0x0123);
        EXPECT_EQ(rec.decoderThreshold, 255);
    }
}

TEST(DebugFrame, ShortReplyThrowsAndLeavesTheRecordUnchanged) {
    DebugRecord rec;
    // The record is filled with distinct values first, so a partial decode of the all-zero short
    // frames below would show as a change.
    decodeDebugFrame(distinctFrame().bytes(), rec);
    const DebugRecord before = rec;
    // 114 bytes reach the decode select but stop before the code words; 128 bytes lack only the
    // reset count at position 129. Each size throws, and samples, codeA and the absolute position
    // stay as they were.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{114}, std::size_t{128}}) {
        auto frame = FrameBuilder().bytes();
        frame.resize(size);
        EXPECT_THROW(decodeDebugFrame(frame, rec), std::out_of_range) << size;
        EXPECT_EQ(rec.samples, before.samples);
        EXPECT_EQ(rec.codeA, before.codeA);
        EXPECT_EQ(rec.absolutePosition, before.absolutePosition);
    }
}

TEST(DebugRecord, MisAtAcceptsOnly1To57) {
    DebugRecord rec;
    rec.samples[1] = 11;
    rec.samples[57] = 57;
    EXPECT_EQ(rec.sampleAt(1), 11);
    EXPECT_EQ(rec.sampleAt(57), 57);
    // sampleAt throws std::out_of_range for any k outside 1 to 57.
    EXPECT_THROW(rec.sampleAt(0), std::out_of_range);
    EXPECT_THROW(rec.sampleAt(58), std::out_of_range);
    EXPECT_THROW(rec.sampleAt(-1), std::out_of_range);
}

TEST(CodeLayout, SpacingAndStepByCodeLength) {
    struct Case {
        int codeLength;
        std::size_t spaces;
        int step;
    };
    // Code lengths 5 to 9 give a spacing and a step; 5 gives 13 spaces and a step of 10. Any other
    // length, negative included, gives empty spacing and step 0.
    for (const Case& c :
         {Case{5, 13, 10}, Case{6, 11, 8}, Case{7, 10, 7}, Case{8, 9, 6}, Case{9, 8, 6},
          Case{0, 0, 0}, Case{4, 0, 0}, Case{10, 0, 0}, Case{-1, 0, 0}}) {
        const CodeLayout layout = codeLayout(c.codeLength);
        EXPECT_EQ(layout.spacing, std::string(c.spaces, ' ')) << c.codeLength;
        EXPECT_EQ(layout.step, c.step) << c.codeLength;
    }
}

/// A record whose sample k holds 10 * k, so a point's y shows which sample it took.
DebugRecord rampRecord(std::uint8_t decodSelect) {
    // The caller sets decodeSelect, which moves the first point in the codePoints cases.
    DebugRecord rec;
    for (int k = 1; k <= 53; ++k)
        rec.samples[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(10 * k);
    rec.decodeSelect = decodSelect;
    return rec;
}

TEST(CodePoints, PositionsByDecodSelectAndCodeLength) {
    struct Case {
        int codeLength;
        std::uint8_t decodSelect;
        std::vector<int> xs;
    };
    // Points start at the decode select and go up by codeLayout's step, one per code bit: length 5
    // with select 3 and step 10 gives 3, 13, 23, 33, 43. Select 0 puts the first point at 1, while
    // later points stay on multiples of the step (6, 12, ...). A select of 10 or more, or a length
    // whose step is 0, gives no points.
    const Case cases[] = {
        {9, 0, {1, 6, 12, 18, 24, 30, 36, 42, 48}},
        {9, 6, {6, 12, 18, 24, 30, 36, 42, 48, 54}},
        {9, 9, {9, 15, 21, 27, 33, 39, 45, 51, 57}},
        {5, 3, {3, 13, 23, 33, 43}},
        {9, 10, {}},
        {9, 255, {}},
        {0, 6, {}},
        {-3, 6, {}},
    };
    for (const Case& c : cases) {
        const auto points = codePoints(rampRecord(c.decodSelect), c.codeLength);
        std::vector<int> xs;
        for (const auto& p : points) {
            xs.push_back(p.x);
            // Points past 53 (54 and 57 in the cases above) take y 0, since rampRecord fills only
            // samples 1 to 53.
            EXPECT_EQ(p.y, p.x <= 53 ? 10 * p.x : 0) << "x " << p.x;
        }
        EXPECT_EQ(xs, c.xs) << "length " << c.codeLength << " select " << int{c.decodSelect};
    }
}

TEST(SamplePoints, OnePointPerFrameSample) {
    const auto points = samplePoints(rampRecord(0));
    // One point per frame sample, 53 in all, with x = k and y = samples[k]; samples past 53 are
    // not charted.
    ASSERT_EQ(points.size(), 53u);
    for (int k = 1; k <= 53; ++k) {
        EXPECT_EQ(points[static_cast<std::size_t>(k - 1)], (ChartPoint{k, 10 * k}));
    }
}

TEST(CodeLabel, BitsMostSignificantFirstEachFollowedBySpacing) {
    DebugRecord rec;
    rec.codeA = 0x0013;
    rec.codeB = 0x00FF;
    const std::string sp(13, ' ');
    // Code length 5 shows the low 5 bits of each word: 0x0013 gives 10011, and 0x00FF gives 11111.
    const std::string label = codeLabel(rec, 5);
    const auto crlf = label.find("\r\n");
    ASSERT_NE(crlf, std::string::npos);
    const std::string first = label.substr(0, crlf);
    const std::string second = label.substr(crlf + 2);
    EXPECT_EQ(first, "1" + sp + "0" + sp + "0" + sp + "1" + sp + "1" + sp);
    EXPECT_EQ(second, "1" + sp + "1" + sp + "1" + sp + "1" + sp + "1" + sp);
    // Each line is 5 bits times (1 + 13 spaces) = 70 characters, with the spacing kept after the
    // last bit. The two lines are joined by CR LF, and none follows the second.
    EXPECT_EQ(first.size(), 70u);
    EXPECT_EQ(second.size(), 70u);
}

TEST(CodeLabel, NoCodeLengthLeavesOnlyTheLineBreak) {
    DebugRecord rec;
    rec.codeA = 0xFFFF;
    rec.codeB = 0xFFFF;
    // With length 0 no bits are shown, but the CR LF between the two lines stays.
    EXPECT_EQ(codeLabel(rec, 0), "\r\n");
}

TEST(CodeLabel, CodeLength9ShowsNineBitsOfEachWord) {
    DebugRecord rec;
    rec.codeA = 0x0201;  // bit 9 lies above the width
    rec.codeB = 0x0100;
    const std::string sp(8, ' ');
    std::string a;
    std::string b;
    for (char c : std::string("000000001")) a += c + sp;
    for (char c : std::string("100000000")) b += c + sp;
    EXPECT_EQ(codeLabel(rec, 9), a + "\r\n" + b);
}

}  // namespace
}  // namespace ts::diagnostics
