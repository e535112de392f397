#include "link/transaction.h"

#include "link/serial_line.h"
#include "util/clock.h"
#include "util/ticks.h"

namespace ts {

TransactionOutcome runTransaction(SerialLine* line, Clock& clock, const ByteString& command,
                                  int expected, ByteString& reply) {
    TransactionOutcome out;
    reply.clear();
    if (line == nullptr) return out;

    line->purgeOutput();
    line->purgeInput();

    bool lastWriteOk = command.empty();  // nothing to write cannot fail
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) clock.sleep(kByteSpacingMs);
        lastWriteOk = line->writeByte(command[i]);
        // A byte the driver did not take must not go out later, ahead of the next one.
        if (!lastWriteOk) line->purgeOutput();
    }
    if (!lastWriteOk) {
        out.lastWriteFailed = true;
        return out;
    }

    clock.sleep(kSettleMs);
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        const int waiting = line->bytesWaiting();
        if (waiting > 0) {
            const ByteString got = line->read(waiting);
            reply.insert(reply.end(), got.begin(), got.end());
        }
        if (static_cast<long long>(reply.size()) >= static_cast<long long>(expected)) {
            out.result = kTxOk;
            return out;
        }
        const std::uint32_t elapsed = ticksSince(start, clock.tickCount());
        if (elapsed > kReplyLimitMs) {
            out.result = kTxTimeout;
            return out;
        }
        // Sleep in the line until a byte arrives or just past the limit.
        line->waitForBytes(kReplyLimitMs + 1 - elapsed);
    }
}

}  // namespace ts
