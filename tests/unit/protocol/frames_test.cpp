/*
 * Checks the exact bytes of the programming frames and of pollFrame, the reply length pollFrame
 * expects for each index and multiturn setting, and programmingPayloadLength. Every programming
 * frame shares one four-byte prefix, followed by a command byte and any big-endian payload.
 */
#include "protocol/frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ts::protocol {
namespace {

using ::testing::ElementsAreArray;

struct FrameCase {
    std::string name;
    ByteString frame;
    ByteString expected;
};

// Payloads are big-endian: 291 = 0x00000123, 360 = 0x0168 and 40 = 0x28. The zero-offset frame
// with no argument sends 2. Commands without a payload end at the command byte.
TEST(Frames, ProgrammingFramesGoOutByteForByte) {
    const FrameCase cases[] = {
        {"zero offset 291",
         zeroOffsetFrame(291),
         {0x71, 0x2E, 0xB4, 0x58, 0x5A, 0x00, 0x00, 0x01, 0x23}},
        {"stored zero offset",
         zeroOffsetFrame(),
         {0x71, 0x2E, 0xB4, 0x58, 0x5A, 0x00, 0x00, 0x00, 0x02}},
        {"zero offset all bytes",
         zeroOffsetFrame(0x12345678u),
         {0x71, 0x2E, 0xB4, 0x58, 0x5A, 0x12, 0x34, 0x56, 0x78}},
        {"arc 360", partialArcFrame(360), {0x71, 0x2E, 0xB4, 0x58, 0x70, 0x01, 0x68}},
        {"arc 200", partialArcFrame(200), {0x71, 0x2E, 0xB4, 0x58, 0x70, 0x00, 0xC8}},
        {"multiturn zero keeps its zero bytes",
         multiturnZeroFrame(),
         {0x71, 0x2E, 0xB4, 0x58, 0x4D, 0x00, 0x00, 0x00, 0x00}},
        {"time-out 40 s", timeoutFrame(40), {0x71, 0x2E, 0xB4, 0x58, 0x74, 0x28}},
        {"save", saveFrame(), {0x71, 0x2E, 0xB4, 0x58, 0x63}},
        {"factory reset", factoryResetFrame(), {0x71, 0x2E, 0xB4, 0x58, 0x72}},
        {"persistent reset", persistentResetFrame(), {0x71, 0x2E, 0xB4, 0x58, 0x62}},
        {"start self-calibration", startSelfCalFrame(), {0x71, 0x2E, 0xB4, 0x58, 0x41}},
        {"debug unlock", debugUnlockFrame(), {0x71, 0x2E, 0xB4, 0x58, 0x96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(c.frame, ElementsAreArray(c.expected));
    }
}

struct PollCase {
    int index;
    char letter;
    int singleTurnLength;
    int multiturnLength;
};

// The poll frame is the single command letter whatever the multiturn setting. Multiturn adds two
// bytes to the reply, except at index 8, where both lengths are 42.
TEST(Frames, PollFramesFollowTheTables) {
    const PollCase cases[] = {
        {1, '1', 4, 6}, {2, '3', 3, 5}, {3, 'd', 6, 8}, {4, 'j', 6, 8},
        {5, 's', 7, 9}, {6, 't', 5, 7}, {7, 'a', 6, 8}, {8, 'v', 42, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto single = pollFrame(c.index, 0);
        const auto multi = pollFrame(c.index, 1);
        ASSERT_TRUE(single.has_value());
        ASSERT_TRUE(multi.has_value());
        EXPECT_THAT(single->frame,
                    ElementsAreArray(ByteString{static_cast<std::uint8_t>(c.letter)}));
        EXPECT_THAT(multi->frame,
                    ElementsAreArray(ByteString{static_cast<std::uint8_t>(c.letter)}));
        EXPECT_EQ(single->replyLength, c.singleTurnLength);
        EXPECT_EQ(multi->replyLength, c.multiturnLength);
    }
}

// The reply to index 2 lacks the echo byte, which makes it one byte shorter than the reply to
// index 1.
TEST(Frames, ReplyToThreeIsOneByteShorterThanToOne) {
    for (int multiturn : {0, 1}) {
        EXPECT_EQ(pollFrame(2, multiturn)->replyLength + 1, pollFrame(1, multiturn)->replyLength);
    }
}

// Indexes outside 1-8 and multiturn values outside 0-1 give an empty optional rather than an
// exception.
TEST(Frames, NoPollFrameOutsideTheTables) {
    const std::pair<int, int> outside[] = {{0, 0}, {9, 0}, {-1, 1}, {255, 1}, {1, 2}, {1, -1}};
    for (const auto& [index, multiturn] : outside) {
        SCOPED_TRACE(std::to_string(index) + "/" + std::to_string(multiturn));
        EXPECT_FALSE(pollFrame(index, multiturn).has_value());
    }
}

// The poll 't' is sent alone, while the time-out frame sends 't' after the prefix with one payload
// byte. programmingPayloadLength gives each programming command's payload size and is empty for a
// byte that is not a programming command.
TEST(Frames, PlainAndPrefixedTAreDifferentCommands) {
    EXPECT_EQ(pollFrame(6, 0)->frame, ByteString{'t'});
    EXPECT_EQ(pollFrame(6, 1)->replyLength, 7);
    EXPECT_EQ(timeoutFrame(5).size(), 6u);
    EXPECT_EQ(programmingPayloadLength('t'), 1);
    EXPECT_EQ(programmingPayloadLength('M'), 4);
    EXPECT_EQ(programmingPayloadLength('p'), 2);
    EXPECT_EQ(programmingPayloadLength('c'), 0);
    EXPECT_FALSE(programmingPayloadLength('1').has_value());
}

}  // namespace
}  // namespace ts::protocol
