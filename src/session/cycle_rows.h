#pragma once

#include <cstdint>
#include <optional>

#include "session/reports.h"

namespace ts {

/// What one full poll cycle reported: the position of its last reply and the values that
/// its commands carry once each.
struct CycleRow {
    std::int32_t singleTurnCounts = 0;
    std::int32_t countsPerRevolution = 1;
    std::int16_t turnCount = 0;
    bool encoderError = false;
    std::optional<std::uint16_t> status;  ///< the word the status panels show ("d" or "j")
    std::optional<std::int32_t> speed;    ///< empty while the encoder reports an error
    std::optional<std::int8_t> temperature;
    std::optional<std::uint16_t> signalLevel;  ///< as received
    std::optional<double> airGap;              ///< micrometres
};

/// Gathers decoded poll replies into cycles. A cycle starts with the reply to the first
/// command and is complete with the reply to the seventh; a "j" the firmware does not take
/// may be missing. A cycle that breaks off (a reply out of order, a lost connection) is
/// dropped, so every row holds the values of one unbroken cycle.
class CycleCollector {
  public:
    /// Takes one report; returns the row when it completes a cycle.
    std::optional<CycleRow> take(const PollReport& report);
    /// Drops the cycle gathered so far (the connection broke).
    void reset() { open_ = false; }

  private:
    bool open_ = false;
    int last_ = 0;
    CycleRow row_;
};

}  // namespace ts
