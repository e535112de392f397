/*
 * CycleCollector::take gathers the values of consecutive poll reports into row_ and returns it at
 * the last cycle index; last_ makes sure the indices keep rising. Both an out-of-order report and
 * reset() close the cycle and drop its values.
 */
#include "session/cycle_rows.h"

#include "protocol/frames.h"

namespace ts {

std::optional<CycleRow> CycleCollector::take(const PollReport& r) {
    // The first poll index always starts a new row, dropping any cycle still open.
    if (r.k == protocol::kFirstPollIndex) {
        open_ = true;
        row_ = CycleRow{};
    } else if (!open_ || r.k <= last_ || r.k > protocol::kLastCycleIndex) {
        open_ = false;
        return std::nullopt;
    }
    last_ = r.k;
    const protocol::DecodedReply& d = r.decoded;
    row_.singleTurnCounts = r.singleTurnCounts;
    row_.countsPerRevolution = r.countsPerRevolution;
    row_.turnCount = r.turnCount;
    row_.encoderError = r.encoderError;
    if (d.statusToShow) row_.status = d.statusToShow;
    // Speed is taken from reply 5 even when it is empty, so a reported error clears it.
    if (r.k == 5) row_.speed = d.speed;
    if (d.temperature) row_.temperature = d.temperature;
    if (d.receivedSignalLevel) row_.signalLevel = d.receivedSignalLevel;
    if (d.airGap) row_.airGap = d.airGap;
    if (r.k != protocol::kLastCycleIndex) return std::nullopt;
    open_ = false;
    return row_;
}

}  // namespace ts
