#pragma once

// The state of a mounting check while it runs; the session's own, included by its sources.

#include <cstdint>
#include <string>

#include "mounting/angle_bins.h"
#include "mounting/check_result.h"
#include "session/encoder_identity.h"
#include "session/request_owner.h"
#include "util/precise_sleeps.h"

namespace ts {

struct MountCheckRun {
    std::uint64_t id = 0;  ///< counts the checks of the session
    CommandTarget target;
    RequestOwner owner;
    mounting::CheckSettings settings;
    mounting::AngleBins bins;
    std::string port;
    std::uint32_t baud = 0;
    std::uint32_t startTick = 0;
    std::uint32_t lastReportTick = 0;
    std::uint64_t sent = 0;       ///< exchanges asked for
    std::uint64_t exchanges = 0;  ///< exchanges answered
    std::uint64_t fastStepsReported = 0;
    std::uint16_t statusSeen = 0;
    /// The connection was lost at `lostTick`: the next search tells whether another unit is
    /// there now.
    bool awaitingSearch = false;
    std::uint32_t lostTick = 0;
    /// The 1 ms pause of each exchange sets the check's pace: no slack added to it.
    PreciseSleeps preciseSleeps;
};

}  // namespace ts
