#include "link/transaction.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace ts {
namespace {

using test::FakeClock;
using test::FakeLine;
using test::Piece;

struct TxFixture : ::testing::Test {
    FakeClock clock{5000};
    FakeLine line{clock};
    ByteString reply{0xEE};  // must be emptied by every transaction

    TransactionOutcome run(const ByteString& cmd, int expected) {
        return runTransaction(&line, clock, cmd, expected, reply);
    }
    void answer(std::vector<Piece> pieces) {
        line.responder = [pieces](const ByteString&) { return pieces; };
    }
};

TEST_F(TxFixture, WritesEachByteTwoMillisecondsApartAfterPurgingBothWays) {
    const ByteString frame{0x71, 0x2E, 0xB4, 0x58, 0x5A, 0x00, 0x00, 0x01, 0x2C};
    const std::uint32_t t0 = clock.tickCount();
    const auto out = run(frame, 0);
    EXPECT_EQ(out.result, kTxOk);
    EXPECT_EQ(line.written(), frame);
    ASSERT_EQ(line.log.size(), frame.size());
    for (std::size_t i = 0; i < line.log.size(); ++i) EXPECT_EQ(line.log[i].at, t0 + 2 * i) << i;
    EXPECT_EQ(line.purges, 2);
    // 8 gaps of 2 ms, then 1 ms before the single look at the input.
    EXPECT_EQ(clock.tickCount(), t0 + 17);
}

TEST_F(TxFixture, OneByteCommandHasNoPause) {
    const std::uint32_t t0 = clock.tickCount();
    answer({{{0x31, 0x40, 0x00, 0x02}, 0}});
    EXPECT_EQ(run({'1'}, 4).result, kTxOk);
    EXPECT_EQ(line.log.at(0).at, t0);
    EXPECT_EQ(clock.tickCount(), t0 + 1);
}

TEST_F(TxFixture, CollectsRepliesByLengthAndTime) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        int expected;
        int result;
        ByteString reply;
    };
    const std::vector<Case> cases = {
        {"pieces joined in order",
         {{{1, 2}, 3}, {{3}, 40}, {{4, 5}, 120}},
         5,
         kTxOk,
         {1, 2, 3, 4, 5}},
        {"longer than expected kept whole",
         {{{1, 2, 3, 4, 5, 6}, 5}},
         4,
         kTxOk,
         {1, 2, 3, 4, 5, 6}},
        {"last byte at the limit", {{{1, 2}, 10}, {{3}, 300}}, 3, kTxOk, {1, 2, 3}},
        {"last byte past the limit", {{{1, 2}, 10}, {{3}, 303}}, 3, kTxTimeout, {1, 2}},
        {"nothing at all", {}, 4, kTxTimeout, {}},
        {"expected 0 takes what is queued", {{{9}, 0}}, 0, kTxOk, {9}},
        {"expected 0 does not wait", {{{9}, 5}}, 0, kTxOk, {}},
        {"negative expected behaves like 0", {{{9}, 5}}, -7, kTxOk, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.pieces);
        const auto out = run({'d'}, c.expected);
        EXPECT_EQ(out.result, c.result);
        EXPECT_FALSE(out.lastWriteFailed);
        EXPECT_EQ(reply, c.reply);
    }
}

TEST_F(TxFixture, SilentLineGivesUpJustPastThreeHundredMilliseconds) {
    const std::uint32_t t0 = clock.tickCount();
    EXPECT_EQ(run({'1'}, 4).result, kTxTimeout);
    const std::uint32_t spent = clock.tickCount() - t0;
    EXPECT_GT(spent, 301u);
    EXPECT_LE(spent, 303u);
    // It slept in the line rather than polling it over and over.
    EXPECT_LE(line.silentWaits, 2);
}

TEST_F(TxFixture, LateBytesFromAnEarlierCommandAreDropped) {
    answer({{{0xAA, 0xBB}, 400}});  // arrives long after the first exchange gave up
    EXPECT_EQ(run({'1'}, 2).result, kTxTimeout);
    clock.advance(200);
    answer({{{1, 2}, 3}});
    EXPECT_EQ(run({'1'}, 2).result, kTxOk);
    EXPECT_EQ(reply, (ByteString{1, 2}));
}

TEST_F(TxFixture, TickCounterWrapNeitherFailsNorHangs) {
    clock.set(0xFFFFFF00u);
    answer({{{1, 2, 3}, 250}});
    EXPECT_EQ(run({'1'}, 3).result, kTxOk);
    clock.set(0xFFFFFFF0u);
    answer({});
    const std::uint32_t t0 = clock.tickCount();
    EXPECT_EQ(run({'1'}, 3).result, kTxTimeout);
    EXPECT_LE(static_cast<std::uint32_t>(clock.tickCount() - t0), 303u);
}

TEST_F(TxFixture, NoPortReturnsAtOnceWithoutWriting) {
    const std::uint32_t t0 = clock.tickCount();
    const auto out = runTransaction(nullptr, clock, {'1'}, 4, reply);
    EXPECT_EQ(out.result, kTxNoPort);
    EXPECT_FALSE(out.lastWriteFailed);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(clock.tickCount(), t0);
}

TEST_F(TxFixture, OnlyTheLastWriteDecides) {
    const ByteString frame{0x71, 0x2E, 0xB4, 0x58, 0x63};
    answer({{{7}, 0}});
    // A failure before the last byte: the remaining bytes still go out and the reply is read.
    // What the failed write left in the output is dropped at once, never sent late.
    line.writeOk = [](std::size_t i, std::uint8_t) { return i != 1; };
    auto out = run(frame, 1);
    EXPECT_EQ(out.result, kTxOk);
    EXPECT_FALSE(out.lastWriteFailed);
    EXPECT_EQ(line.written(), frame);
    EXPECT_EQ(line.outputPurges, 2);  // before the command, and after the failed byte

    // A failure on the last byte: every byte was still attempted, nothing is read.
    line.log.clear();
    line.writeOk = [](std::size_t i, std::uint8_t) { return i != 4; };
    const std::uint32_t t0 = clock.tickCount();
    out = run(frame, 1);
    EXPECT_EQ(out.result, kTxNoPort);
    EXPECT_TRUE(out.lastWriteFailed);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(line.written(), frame);
    EXPECT_EQ(clock.tickCount(), t0 + 8);  // the pauses, no settle and no read
}

}  // namespace
}  // namespace ts
