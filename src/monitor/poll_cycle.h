#pragma once

#include <cstdint>

#include "protocol/frames.h"

namespace ts::monitor {

enum class PollStepKind {
    Skip,  ///< "j" to firmware older than minor 9: nothing sent, nothing decoded
    Send,  ///< send `frame` and wait for its reply length
};

/// What one poll step does.
struct PollStep {
    PollStepKind kind = PollStepKind::Send;
    /// Poll index of this step: nextPollIndex, or 1 when that lay outside 1..8 (the
    /// index is 0 before polling was first switched on), so the cycle restarts.
    std::uint8_t k = 1;
    /// Send: the one-letter frame and the reply length to wait for.
    protocol::PollFrame frame;
    /// Skip: the value nextPollIndex takes, k + 1 without the wrap test.
    std::uint8_t indexAfterSkip = 0;
};

/// Plans the step for nextPollIndex. No frame is ever built from outside the poll
/// tables. Throws std::out_of_range when multiturn is neither 0 nor 1.
PollStep planPollStep(std::uint8_t nextPollIndex, std::uint8_t multiturn,
                      std::uint8_t firmwareMinor);

/// nextPollIndex after a step that sent its frame, whatever the outcome: one more,
/// back to 1 past 7. Apply it to the field as it stands after the transaction.
std::uint8_t followingPollIndex(std::uint8_t current);

}  // namespace ts::monitor
