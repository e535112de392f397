/*
 * Tests decodeReply, which turns the reply to poll index k into a DecodedReply using the model
 * parameters. It fills in the position word, single-turn counts, angle, turn count and error flag,
 * plus extras for some indexes: status, speed, temperature, or signal level with air gap. model18
 * and modelBits build the parameters, Expect builds the expected result with chained setters, and
 * expectSame compares the two field by field. Further tests cover short replies, indexes and
 * models outside the tables, angle overflow, the air-gap formula and replyHex.
 */
#include "protocol/decode.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "protocol/identification.h"

namespace ts::protocol {
namespace {

/// An 18-bit model of the KR106 ring (class 8, firmware 2.9 coefficients).
ModelParams model18(std::uint8_t multiturn) {
    ModelParams p;
    p.resolutionBits = 18;
    // 2^18 counts per turn, with a mask of the 18 low bits.
    p.countsPerRevolution = 262144;
    p.singleTurnMask = 0x3FFFF;
    p.multiturn = multiturn;
    p.codeLength = 8;
    // The air gap is offset + slope × ln(level). For level 2000 that gives 748 - 71.61973 × 7.6009
    // ≈ 203.6254 µm, the value the signal cases expect.
    p.airGapSlope = -71.61973f;
    p.airGapOffset = 748.0f;
    return p;
}

// Only the resolution, the counts and the mask change. The same 24-bit position word then shifts
// right by 24 - bits: by 8 at 16 bits and by 3 at 21 bits. In both cases 0x400002 still lands on a
// quarter turn, 90°.
ModelParams modelBits(std::uint8_t bits, std::uint8_t multiturn) {
    ModelParams p = model18(multiturn);
    p.resolutionBits = bits;
    p.countsPerRevolution = std::int32_t{1} << bits;
    p.singleTurnMask = singleturnMask(bits);
    return p;
}

/// The expected decode, built field by field so each case names only what it carries.
class Expect {
  public:
    Expect() = default;  ///< nothing decoded
    // Only this constructor marks the position as decoded. The default one leaves every field at
    // its default, as the identification index expects.
    Expect(std::int64_t mtst, std::int32_t st, float angleDegrees, std::int16_t mt = 0) {
        d_.positionDecoded = true;
        d_.positionWord = mtst;
        d_.singleTurnCounts = st;
        d_.angleDegrees = angleDegrees;
        d_.turnCount = mt;
    }
    Expect& error() {
        d_.encoderError = true;
        return *this;
    }
    // statusWord is always expected to be filled, while statusToShow is filled only when the
    // status should be shown.
    Expect& status(std::uint16_t word, bool shown) {
        d_.statusWord = word;
        if (shown) d_.statusToShow = word;
        return *this;
    }
    Expect& speed(std::int32_t value) {
        d_.speed = value;
        return *this;
    }
    Expect& temperature(std::int8_t value) {
        d_.temperature = value;
        return *this;
    }
    // Received and stored levels differ when the raw level is 0, which is stored as 1.
    Expect& signal(std::uint16_t received, std::uint16_t stored, double airGap) {
        d_.receivedSignalLevel = received;
        d_.signalLevel = stored;
        d_.airGap = airGap;
        return *this;
    }
    const DecodedReply& reply() const { return d_; }

  private:
    DecodedReply d_;
};

struct DecodeCase {
    std::string name;
    int k;
    ByteString reply;
    ModelParams params;
    bool persistentChecked;
    Expect expected;
};

// Each field is checked separately so a mismatch names the field. The angle is compared with float
// tolerance, and the air gap is compared within 1e-4 only after both sides agree that it is
// present.
void expectSame(const DecodedReply& actual, const DecodedReply& expected) {
    EXPECT_EQ(actual.positionDecoded, expected.positionDecoded);
    EXPECT_EQ(actual.positionWord, expected.positionWord);
    EXPECT_EQ(actual.encoderError, expected.encoderError);
    EXPECT_EQ(actual.singleTurnCounts, expected.singleTurnCounts);
    EXPECT_EQ(actual.turnCount, expected.turnCount);
    EXPECT_FLOAT_EQ(actual.angleDegrees, expected.angleDegrees);
    EXPECT_EQ(actual.statusWord, expected.statusWord);
    EXPECT_EQ(actual.statusToShow, expected.statusToShow);
    EXPECT_EQ(actual.speed, expected.speed);
    EXPECT_EQ(actual.temperature, expected.temperature);
    EXPECT_EQ(actual.receivedSignalLevel, expected.receivedSignalLevel);
    EXPECT_EQ(actual.signalLevel, expected.signalLevel);
    ASSERT_EQ(actual.airGap.has_value(), expected.airGap.has_value());
    if (expected.airGap) {
        EXPECT_NEAR(*actual.airGap, *expected.airGap, 1e-4);
    }
}

// 0x400002 >> 6 = 0x10000 = 65536 counts, a quarter of 262144 and so 90°.
constexpr std::int64_t kQuarter18 = 0x400002;  // ST 2^16 at 18 bits, error bit high
// The same position with bit 1 clear, which every case pairs with encoderError.
constexpr std::int64_t kQuarter18Error = 0x400000;

// Most replies begin with the echoed poll letter; index 2's reply does not. A multiturn model puts
// two bytes of signed turn count before the three position bytes. Speed is three signed big-endian
// bytes (FF FF 38 = -200) and is dropped while the error flag is set. Temperature is one signed
// byte (F6 = -10). Status and signal are still decoded during an error. The status from d is shown
// only while the persistent check is off, and the status from j only while it is on.
TEST(DecodeReply, DecodesEveryReplyLayout) {
    const Expect quarter(kQuarter18, 65536, 90.0f);
    const DecodeCase cases[] = {
        {"18-bit single-turn position", 1, {0x31, 0x40, 0x00, 0x02}, model18(0), false, quarter},
        {"error bit low still decodes the position",
         1,
         {0x31, 0x40, 0x00, 0x00},
         model18(0),
         false,
         Expect(kQuarter18Error, 65536, 90.0f).error()},
        {"reply to 3 has no echo", 2, {0x40, 0x00, 0x02}, model18(0), false, quarter},
        {"bytes past the layout are ignored",
         1,
         {0x31, 0x40, 0x00, 0x02, 0xFF, 0xFF},
         model18(0),
         false,
         quarter},
        {"full turn less one count",
         1,
         {0x31, 0xFF, 0xFF, 0xC2},
         model18(0),
         false,
         Expect(0xFFFFC2, 262143, 359.99863f)},
        {"16-bit shifts by 8",
         1,
         {0x31, 0x40, 0x00, 0x02},
         modelBits(16, 0),
         false,
         Expect(kQuarter18, 16384, 90.0f)},
        {"21-bit shifts by 3",
         1,
         {0x31, 0x40, 0x00, 0x02},
         modelBits(21, 0),
         false,
         Expect(kQuarter18, 524288, 90.0f)},
        {"multiturn -2 sign-extends the word",
         1,
         {0x31, 0xFF, 0xFE, 0x40, 0x00, 0x02},
         model18(1),
         false,
         Expect(static_cast<std::int64_t>(0xFFFFFFFFFE400002ull), 65536, 90.0f, -2)},
        {"multiturn 1",
         1,
         {0x31, 0x00, 0x01, 0x40, 0x00, 0x02},
         model18(1),
         false,
         Expect(0x0001400002, 65536, 90.0f, 1)},
        {"multiturn 32767 stays positive",
         2,
         {0x7F, 0xFF, 0x40, 0x00, 0x02},
         model18(1),
         false,
         Expect(0x7FFF400002, 65536, 90.0f, 32767)},
        {"negative speed",
         5,
         {0x73, 0x40, 0x00, 0x02, 0xFF, 0xFF, 0x38},
         model18(0),
         false,
         Expect(quarter).speed(-200)},
        {"positive speed",
         5,
         {0x73, 0x40, 0x00, 0x02, 0x01, 0x00, 0x00},
         model18(0),
         false,
         Expect(quarter).speed(65536)},
        {"no speed during an error",
         5,
         {0x73, 0x40, 0x00, 0x00, 0xFF, 0xFF, 0x38},
         model18(0),
         false,
         Expect(kQuarter18Error, 65536, 90.0f).error()},
        {"multiturn speed after five position bytes",
         5,
         {0x73, 0x00, 0x00, 0x40, 0x00, 0x02, 0x80, 0x00, 0x00},
         model18(1),
         false,
         Expect(quarter).speed(-8388608)},
        {"temperature F6",
         6,
         {0x74, 0x40, 0x00, 0x02, 0xF6},
         model18(0),
         false,
         Expect(quarter).temperature(-10)},
        {"temperature also during an error",
         6,
         {0x74, 0x40, 0x00, 0x00, 0x19},
         model18(0),
         false,
         Expect(kQuarter18Error, 65536, 90.0f).error().temperature(25)},
        {"signal 0 is stored as 1",
         7,
         {0x61, 0x40, 0x00, 0x02, 0x00, 0x00},
         model18(0),
         false,
         Expect(quarter).signal(0, 1, 748.0)},
        {"signal 2000",
         7,
         {0x61, 0x40, 0x00, 0x02, 0x07, 0xD0},
         model18(0),
         false,
         Expect(quarter).signal(2000, 2000, 203.625432)},
        {"signal also during an error",
         7,
         {0x61, 0x40, 0x00, 0x00, 0x00, 0x01},
         model18(0),
         false,
         Expect(kQuarter18Error, 65536, 90.0f).error().signal(1, 1, 748.0)},
        {"status from d while not persistent",
         3,
         {0x64, 0x40, 0x00, 0x02, 0x80, 0x00},
         model18(0),
         false,
         Expect(quarter).status(0x8000, true)},
        {"status from j dropped while not persistent",
         4,
         {0x6A, 0x40, 0x00, 0x02, 0x80, 0x00},
         model18(0),
         false,
         Expect(quarter).status(0x8000, false)},
        {"status from d dropped while persistent",
         3,
         {0x64, 0x40, 0x00, 0x02, 0x00, 0x84},
         model18(0),
         true,
         Expect(quarter).status(0x0084, false)},
        {"status from j while persistent",
         4,
         {0x6A, 0x40, 0x00, 0x02, 0x00, 0x84},
         model18(0),
         true,
         Expect(quarter).status(0x0084, true)},
        {"status during an error",
         3,
         {0x64, 0x40, 0x00, 0x00, 0x00, 0x01},
         model18(0),
         false,
         Expect(kQuarter18Error, 65536, 90.0f).error().status(0x0001, true)},
        {"multiturn status after five position bytes",
         3,
         {0x64, 0x00, 0x00, 0x40, 0x00, 0x02, 0x12, 0x34},
         model18(1),
         false,
         Expect(quarter).status(0x1234, true)},
        {"identification index carries no position", 8, ByteString(42, 0x76), model18(0), false,
         Expect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(decodeReply(c.k, c.reply, c.params, c.persistentChecked), c.expected.reply());
    }
}

// A single-turn word is not sign-extended: 0xFFFFFF stays positive and the turn count stays 0.
TEST(DecodeReply, SingleTurnWordHasNoUpperBits) {
    const auto d = decodeReply(1, {0x31, 0xFF, 0xFF, 0xFF}, model18(0), false);
    EXPECT_EQ(d.positionWord, 0xFFFFFF);
    EXPECT_EQ(d.turnCount, 0);
}

// Each reply is shorter than the layout for its index and multiturn setting, and each must throw
// out_of_range before any byte past the end is read. The last case supplies a single-turn length
// to a multiturn model.
TEST(DecodeReply, ShortReplyThrowsInsteadOfReadingPastTheEnd) {
    const std::tuple<std::string, int, ByteString, std::uint8_t> cases[] = {
        {"empty", 1, {}, 0},
        {"position cut", 1, {0x31, 0x40, 0x00}, 0},
        {"3 without echo cut", 2, {0x40, 0x00}, 0},
        {"multiturn position cut", 1, {0x31, 0x00, 0x01, 0x40, 0x00}, 1},
        {"status cut", 3, {0x64, 0x40, 0x00, 0x02, 0x80}, 0},
        {"speed cut", 5, {0x73, 0x40, 0x00, 0x02, 0xFF, 0xFF}, 0},
        {"temperature missing", 6, {0x74, 0x40, 0x00, 0x02}, 0},
        {"signal cut", 7, {0x61, 0x40, 0x00, 0x02, 0x07}, 0},
        {"multiturn signal read as single-turn length", 7, {0x61, 0x00, 0x00, 0x40, 0x00, 0x02}, 1},
    };
    for (const auto& [name, k, reply, multiturn] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decodeReply(k, reply, model18(multiturn), false), std::out_of_range);
    }
}

// Indexes 0 and 9 lie outside 1-8, multiturn 2 lies outside 0-1, and 25 bits is outside the
// resolution table. Zero counts per turn raise domain_error instead.
TEST(DecodeReply, RejectsIndexesAndModelsOutsideTheTables) {
    const ByteString reply{0x31, 0x40, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_THROW(decodeReply(0, reply, model18(0), false), std::out_of_range);
    EXPECT_THROW(decodeReply(9, reply, model18(0), false), std::out_of_range);
    EXPECT_THROW(decodeReply(1, reply, model18(2), false), std::out_of_range);
    EXPECT_THROW(decodeReply(1, reply, modelBits(25, 0), false), std::out_of_range);
    ModelParams noCounts = model18(0);
    noCounts.countsPerRevolution = 0;
    EXPECT_THROW(decodeReply(1, reply, noCounts, false), std::domain_error);
}

TEST(DecodeReply, AngleProductOverflowIsReported) {
    // 24 bits of position times 360 no longer fits a signed 32-bit product.
    ModelParams p = modelBits(24, 0);
    // 0xFFFFFF = 16777215 counts × 360 ≈ 6.04e9, which exceeds 2^31 - 1. The next call's 4096 ×
    // 360 fits.
    EXPECT_THROW(decodeReply(1, {0x31, 0xFF, 0xFF, 0xFF}, p, false), std::overflow_error);
    EXPECT_NO_THROW(decodeReply(1, {0x31, 0x00, 0x10, 0x00}, p, false));
}

// A level of 0 gives the same result as a level of 1, namely the offset. A level of 65535 gives
// 977.1 - 95.492966 × 11.09 ≈ -81.95, so a negative gap is returned as is.
TEST(DecodeReply, AirGapUsesNaturalLogarithm) {
    EXPECT_NEAR(airGapMicrometres(2000, -71.61973f, 748.0f), 203.625432, 1e-4);
    EXPECT_DOUBLE_EQ(airGapMicrometres(1, -71.61973f, 682.0f), 682.0);
    EXPECT_DOUBLE_EQ(airGapMicrometres(0, -119.36621f, 1236.0f), 1236.0);
    EXPECT_NEAR(airGapMicrometres(65535, -95.492966f, 977.1f), -81.94945, 1e-3);
}

// An empty reply gives an empty string.
TEST(RxBufferHex, TwoUpperCaseDigitsPerByteWithNothingBetween) {
    EXPECT_EQ(replyHex({0x31, 0x40, 0x00, 0x02}), "31400002");
    EXPECT_EQ(replyHex({0xAB, 0x0F}), "AB0F");
    EXPECT_EQ(replyHex({}), "");
}

}  // namespace
}  // namespace ts::protocol
