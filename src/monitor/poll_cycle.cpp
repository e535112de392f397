/*
 * Decides what each step of the cyclic poll sends and which index comes next, from the poll tables
 * of protocol/frames.h; the index is passed in and returned, and nothing is kept here.
 */
#include "monitor/poll_cycle.h"

#include <stdexcept>

namespace ts::monitor {

namespace {
constexpr std::uint8_t kPersistentStatusIndex = 4;
constexpr std::uint8_t kPersistentStatusMinor = 9;
}  // namespace

PollStep planPollStep(std::uint8_t nextPollIndex, std::uint8_t multiturn,
                      std::uint8_t firmwareMinor) {
    PollStep step;
    step.k = nextPollIndex;
    if (step.k < protocol::kFirstPollIndex || step.k > protocol::kLastPollIndex) {
        step.k = protocol::kFirstPollIndex;
    }
    // Built before the skip test, so a bad multiturn value throws even on a step that would be
    // skipped.
    const auto frame = protocol::pollFrame(step.k, multiturn);
    if (!frame) throw std::out_of_range("Multiturn outside 0..1");
    if (step.k == kPersistentStatusIndex && firmwareMinor < kPersistentStatusMinor) {
        step.kind = PollStepKind::Skip;
        // Example: index 4 on firmware minor 8 sends nothing and moves on to 5.
        step.indexAfterSkip = static_cast<std::uint8_t>(step.k + 1);
        return step;
    }
    step.kind = PollStepKind::Send;
    step.frame = *frame;
    return step;
}

std::uint8_t followingPollIndex(std::uint8_t current) {
    const int next = current + 1;
    return next > protocol::kLastCycleIndex ? std::uint8_t{protocol::kFirstPollIndex}
                                            : static_cast<std::uint8_t>(next);
}

}  // namespace ts::monitor
