/*
 * Gathers the replies of one poll cycle into a single CycleRow. The row is returned only after the
 * reply at kLastCycleIndex. A gap in rising order drops the cycle until the next kFirstPollIndex.
 */
#include "cli/poll_cycle_rows.h"

#include "protocol/frames.h"

namespace ts::cli {

std::optional<CycleRow> CycleCollector::take(const PollReport& r) {
    if (r.k == protocol::kFirstPollIndex) {
        open_ = true;
        row_ = CycleRow{};
    } else if (!open_ || r.k <= last_ || r.k > protocol::kLastCycleIndex) {
        open_ = false;
        return std::nullopt;
    }
    last_ = r.k;
    const protocol::DecodedReply& d = r.decoded;
    row_.ST_value = r.ST_value;
    row_.Enkoder_CPR = r.Enkoder_CPR;
    row_.MT_value = r.MT_value;
    row_.Encoder_Error = r.Encoder_Error;
    if (d.statusToShow) row_.status = d.statusToShow;
    // Speed is taken only from reply 5, and is copied even when that reply has none.
    if (r.k == 5) row_.speed = d.speed;
    if (d.Temperatura) row_.temperature = d.Temperatura;
    if (d.receivedSignalLevel) row_.signalLevel = d.receivedSignalLevel;
    if (d.airGap) row_.airGap = d.airGap;
    if (r.k != protocol::kLastCycleIndex) return std::nullopt;
    open_ = false;
    return row_;
}

}  // namespace ts::cli
