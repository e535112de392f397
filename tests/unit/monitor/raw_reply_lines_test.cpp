/*
 * Checks the raw reply view. rawReplyLine turns a poll index and its reply bytes into one text
 * line. RawReplyLines collects a cycle's lines in one of two labels while the other, holding the
 * last complete cycle, is shown. The two labels swap roles when a new cycle starts after a
 * complete one.
 */
#include "monitor/raw_reply_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace ts::monitor {
namespace {

/// Replies of a single-turn cycle, by poll index.
ByteString replyFor(int k) {
    // Each reply stands for index k of a cycle; any k other than 1 to 6 gets index 7's reply.
    switch (k) {
        case 1:
            return {0x31, 0x40, 0x00, 0x02};
        case 2:
            return {0x40, 0x00, 0x02};
        case 3:
            return {0x64, 0x40, 0x00, 0x02, 0x80, 0x00};
        case 4:
            return {0x6A, 0x40, 0x00, 0x02, 0x00, 0x00};
        case 5:
            return {0x73, 0x40, 0x00, 0x02, 0xFF, 0xFF, 0x38};
        case 6:
            return {0x74, 0x40, 0x00, 0x02, 0xF6};
        default:
            return {0x61, 0x40, 0x00, 0x02, 0x07, 0xD0};
    }
}

const std::string kCycleLines =
    "1 31 40 00 02 \r\n"
    "3 40 00 02 \r\n"
    "d 64 40 00 02 80 00 \r\n"
    "j 6A 40 00 02 00 00 \r\n"
    "s 73 40 00 02 FF FF 38 \r\n"
    "t 74 40 00 02 F6 \r\n"
    "a 61 40 00 02 07 D0 \r\n";

class RawReplyLinesTest : public ::testing::Test {
  protected:
    /// Feeds the replies of indexes first..last in order.
    void feed(int first, int last) {
        // Indexes go in as given, so feed(1, 7) is one whole cycle.
        for (int k = first; k <= last; ++k) lines.apply(k, replyFor(k));
    }
    RawReplyLines lines;
};

TEST(RawReplyLine, LetterThenEachByteAndASpaceThenCrLf) {
    // The index picks the letter: 1, 2 and 7 give '1', '3' and 'a'. Each byte becomes two
    // upper-case hex digits and a space, and an empty reply still gets its letter and CRLF.
    // Indexes 0 and 9 throw std::out_of_range.
    EXPECT_EQ(rawReplyLine(1, {0x31, 0x40, 0x00, 0x02}), "1 31 40 00 02 \r\n");
    EXPECT_EQ(rawReplyLine(2, {0xab}), "3 AB \r\n");
    EXPECT_EQ(rawReplyLine(7, {}), "a \r\n");
    EXPECT_THROW(rawReplyLine(0, {}), std::out_of_range);
    EXPECT_THROW(rawReplyLine(9, {}), std::out_of_range);
}

TEST_F(RawReplyLinesTest, StartsWithTheFormCaptions) {
    EXPECT_EQ(lines.activeLabel, 0);
    EXPECT_TRUE(lines.label1Visible);
    EXPECT_EQ(lines.label1, "lblRxBuffer1");
    EXPECT_EQ(lines.label2, "lblRxBuffer2");
}

// The label being filled stays hidden. After 'a' (index 7), activeLabel names the label holding
// the finished cycle. The next index 1 then shows that label and starts the other afresh with the
// new line.
TEST_F(RawReplyLinesTest, FirstFifteenRepliesSwapTheLabelsAtCycleStarts) {
    feed(1, 1);
    EXPECT_FALSE(lines.label1Visible) << "the first reply already shows lblRxBuffer2";
    EXPECT_EQ(lines.label1, "1 31 40 00 02 \r\n");

    feed(2, 7);
    EXPECT_EQ(lines.activeLabel, 1);
    EXPECT_FALSE(lines.label1Visible);
    EXPECT_EQ(lines.label2, "lblRxBuffer2");
    EXPECT_EQ(lines.label1, kCycleLines);

    feed(1, 1);  // the eighth reply
    EXPECT_TRUE(lines.label1Visible);
    EXPECT_EQ(lines.label1, kCycleLines);
    EXPECT_EQ(lines.label2, "1 31 40 00 02 \r\n");

    feed(2, 7);
    EXPECT_EQ(lines.activeLabel, 2);
    EXPECT_TRUE(lines.label1Visible);
    EXPECT_EQ(lines.label2, kCycleLines);

    feed(1, 1);  // the fifteenth reply
    EXPECT_FALSE(lines.label1Visible);
    EXPECT_EQ(lines.label2, kCycleLines);
    EXPECT_EQ(lines.label1, "1 31 40 00 02 \r\n");
}

TEST_F(RawReplyLinesTest, CycleWithoutJHasSixLines) {
    for (int k : {1, 2, 3, 5, 6, 7}) lines.apply(k, replyFor(k));
    feed(1, 1);
    EXPECT_TRUE(lines.label1Visible);
    EXPECT_EQ(lines.label1,
              "1 31 40 00 02 \r\n"
              "3 40 00 02 \r\n"
              "d 64 40 00 02 80 00 \r\n"
              "s 73 40 00 02 FF FF 38 \r\n"
              "t 74 40 00 02 F6 \r\n"
              "a 61 40 00 02 07 D0 \r\n");
}

// The second cycle stops after 'd', so the next index 1 refills label 2 instead of showing it. The
// complete cycle that follows is the one the final index 1 shows.
TEST_F(RawReplyLinesTest, CycleCutOffBeforeSevenIsNeverShown) {
    feed(1, 7);
    feed(1, 3);  // cut off: the port closed after "d"
    feed(1, 7);
    EXPECT_EQ(lines.activeLabel, 2);
    feed(1, 1);
    EXPECT_FALSE(lines.label1Visible);
    EXPECT_EQ(lines.label2, kCycleLines);
}

// The throw must leave the labels, the visibility and activeLabel exactly as they were.
TEST_F(RawReplyLinesTest, AnIndexOutsideTheTablesChangesNothing) {
    feed(1, 3);
    const RawReplyLines before = lines;
    EXPECT_THROW(lines.apply(0, {0x31}), std::out_of_range);
    EXPECT_EQ(lines.label1, before.label1);
    EXPECT_EQ(lines.label1Visible, before.label1Visible);
    EXPECT_EQ(lines.activeLabel, before.activeLabel);
}

}  // namespace
}  // namespace ts::monitor
