/*
 * Checks how the monitor chooses its next request. planPollStep maps a poll index, the multiturn
 * flag and the firmware's minor number either to a frame to send with its reply length, or to a
 * skip with the index to move to. followingPollIndex advances from 1 to 7 and back to 1.
 * lettersSent plays the two together tick by tick.
 */
#include "monitor/poll_cycle.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ts::monitor {
namespace {

struct StepCase {
    std::string name;
    std::uint8_t index;
    std::uint8_t multiturn;
    std::uint8_t minor;
    PollStepKind kind;
    std::uint8_t k;
    char letter;  // Send only
    int replyLength;
    std::uint8_t afterSkip;
};

// Reply lengths depend on the multiturn flag: 'j' expects 6 or 8 bytes and '1' expects 4 or 6.
// Indexes 0, 9 and 255 restart the cycle, planning '1' with k set to 1.
TEST(PollCycle, PlansEachStep) {
    const StepCase cases[] = {
        {"j skipped before minor 9", 4, 0, 8, PollStepKind::Skip, 4, 0, 0, 5},
        {"j skipped whatever the major", 4, 1, 0, PollStepKind::Skip, 4, 0, 0, 5},
        {"j sent from minor 9", 4, 0, 9, PollStepKind::Send, 4, 'j', 6, 0},
        {"multiturn j", 4, 1, 12, PollStepKind::Send, 4, 'j', 8, 0},
        {"old firmware still sends d", 3, 0, 5, PollStepKind::Send, 3, 'd', 6, 0},
        {"3 without echo", 2, 1, 9, PollStepKind::Send, 2, '3', 5, 0},
        {"a closes the cycle", 7, 1, 9, PollStepKind::Send, 7, 'a', 8, 0},
        {"index 0 restarts at 1", 0, 0, 9, PollStepKind::Send, 1, '1', 4, 0},
        {"index 9 restarts at 1", 9, 1, 9, PollStepKind::Send, 1, '1', 6, 0},
        {"index 255 restarts at 1", 255, 0, 8, PollStepKind::Send, 1, '1', 4, 0},
        {"index 8 stands in the tables", 8, 0, 9, PollStepKind::Send, 8, 'v', 42, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PollStep step = planPollStep(c.index, c.multiturn, c.minor);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.k, c.k);
        if (c.kind == PollStepKind::Send) {
            EXPECT_EQ(step.frame.frame, ByteString{static_cast<std::uint8_t>(c.letter)});
            EXPECT_EQ(step.frame.replyLength, c.replyLength);
        } else {
            EXPECT_TRUE(step.frame.frame.empty());
            EXPECT_EQ(step.indexAfterSkip, c.afterSkip);
        }
    }
}

// Only multiturn 0 and 1 appear in the tables; 2 throws std::out_of_range.
TEST(PollCycle, MultiturnOutsideTheTablesThrows) {
    EXPECT_THROW(planPollStep(1, 2, 9), std::out_of_range);
}

TEST(PollCycle, NextIndexWrapsAfterSeven) {
    const std::pair<int, int> cases[] = {{1, 2}, {4, 5}, {6, 7}, {7, 1}, {8, 1}, {0, 1}};
    for (const auto& [current, next] : cases) {
        EXPECT_EQ(followingPollIndex(static_cast<std::uint8_t>(current)), next) << current;
    }
}

/// The letters sent over `steps` ticks from switching on, "-" for a tick that sends nothing.
std::string lettersSent(std::uint8_t minor, int steps) {
    // The first tick after switching on uses index 1; multiturn is fixed at 1 throughout.
    std::uint8_t nextPollIndex = 1;
    std::string sent;
    for (int i = 0; i < steps; ++i) {
        const PollStep step = planPollStep(nextPollIndex, 1, minor);
        if (step.kind == PollStepKind::Skip) {
            sent += '-';
            // A skip moves straight to its stated index without calling followingPollIndex, yet
            // still uses up a tick.
            nextPollIndex = step.indexAfterSkip;
            continue;
        }
        sent += static_cast<char>(step.frame.frame.at(0));
        // The next index follows k, the index actually planned, so an out-of-range index that
        // restarted at 1 continues with 2.
        nextPollIndex = followingPollIndex(step.k);
    }
    return sent;
}

// Index 4 shows as '-' before minor 9, so a cycle takes seven ticks either way. Because 7 wraps to
// 1, index 8 ('v') never comes round.
TEST(PollCycle, SevenTicksPerCycleAndNeverV) {
    EXPECT_EQ(lettersSent(8, 15), "13d-sta13d-sta1");
    EXPECT_EQ(lettersSent(9, 15), "13djsta13djsta1");
}

}  // namespace
}  // namespace ts::monitor
