#pragma once

#include <cstdint>

#include "util/bytes.h"

namespace ts {

class Clock;
class SerialLine;

/// Transaction results.
inline constexpr int kTxOk = 0;        ///< at least the expected bytes arrived
inline constexpr int kTxTimeout = -1;  ///< the limit passed first
inline constexpr int kTxNoPort = -3;   ///< no port, or the last write failed

/// Milliseconds a reply may take; a byte queued at exactly this mark still counts.
inline constexpr std::uint32_t kReplyLimitMs = 300;
/// Pause before every command byte but the first.
inline constexpr std::uint32_t kByteSpacingMs = 2;
/// Pause between the last command byte and the first look at the input.
inline constexpr std::uint32_t kSettleMs = 1;

struct TransactionOutcome {
    int result = kTxNoPort;
    /// The last write failed: the caller closes the port and warns the user.
    bool lastWriteFailed = false;
};

/// One command/reply exchange: purge both directions, write the command one byte at a
/// time 2 ms apart, wait 1 ms, then collect bytes until `expected` have arrived or more
/// than 300 ms have passed. `reply` is emptied first and receives every byte read, in
/// order, so it may be longer than `expected`. A failed write before the last byte does
/// not stop the exchange; only the last write's outcome counts. What a failed write left
/// in the output is dropped, so it never goes out late. `line` may be null (no
/// port open). Waits on the line, never spins; the time limit is a modular tick
/// difference, so a counter wrap neither fails the exchange nor makes it endless.
TransactionOutcome runTransaction(SerialLine* line, Clock& clock, const ByteString& command,
                                  int expected, ByteString& reply);

}  // namespace ts
