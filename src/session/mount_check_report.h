#pragma once

// What the encoder session reports of a mounting check. Plain values: they travel between
// threads as copies.

#include <QMetaType>
#include <cstdint>
#include <optional>
#include <string>

#include "mounting/check_result.h"
#include "session/encoder_identity.h"
#include "session/request_owner.h"

namespace ts {

/// A mounting check as it stands (EncoderSession::mountCheckProgress) or as it ended
/// (mountCheckEnded).
struct MountCheckReport {
    /// Who asked for the check: each front end takes the reports of its own checks only.
    RequestOwner owner;
    /// False: the check did not start (no encoder, another one, one running already);
    /// `reason` says why, and nothing else is set. In a progress report: the check waits for
    /// the line (`waitingForLine`).
    bool started = true;
    /// Why it did not start; what stopped it when the user did not (a change given, the
    /// program closing, an error); while it waits for the line, whose check has it.
    std::string reason;
    /// Another front end's check has the line (`reason`: "the commissioning's mounting check
    /// is running"): it did not start, or (progress) it waits and starts once that one ends.
    /// Nobody otherwise.
    RequestOwner lineHolder;
    /// A progress report of a check that waits for the line: it has not started yet.
    bool waitingForLine = false;
    EncoderIdentity encoder;  ///< the encoder checked
    std::string port;         ///< the device path it was checked on
    std::uint32_t baud = 0;
    mounting::CheckResult result;
    std::optional<double> presentAngle;  ///< the angle of the last reading to be trusted
    /// The shaft turned faster than a bin an exchange since the report before.
    bool turnSlowerNow = false;
    /// The connection was lost: the check waits for the search to tell whether another unit
    /// came (progress only).
    bool connectionLost = false;
    /// The id of its line in the service log (the end only); empty when none was written.
    std::string logId;
};

}  // namespace ts

Q_DECLARE_METATYPE(ts::MountCheckReport)
