#pragma once

// What the encoder session reports to whoever shows it (the window, the command-line tool).
// Plain values: they travel between threads as copies.

#include <QMetaType>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/debug_frame.h"
#include "link/port_catalog.h"
#include "maintenance/self_calibration.h"
#include "protocol/decode.h"
#include "protocol/identification.h"
#include "session/change.h"
#include "session/encoder_identity.h"
#include "util/bytes.h"

namespace ts {

class StopSignal;

/// The kinds of message box.
enum class BoxKind { Warning, Error, Information };

/// Closed by whoever shows a box the session waits on; the session goes on once it is.
class BoxTicket {
  public:
    explicit BoxTicket(StopSignal& wake) : wake_(wake) {}
    /// The box was closed. Thread-safe.
    void close();
    /// Read under the session's stop signal lock (StopSignal::waitUntil).
    bool closed() const { return closed_; }

  private:
    StopSignal& wake_;
    bool closed_ = false;
};

/// A message box to show. With a ticket the session waits until it is closed.
struct BoxRequest {
    BoxKind kind = BoxKind::Information;
    std::string text;
    std::shared_ptr<BoxTicket> ticket;  ///< null: the session does not wait
};

/// One decoded poll reply, with the state the display needs.
struct PollReport {
    std::uint8_t k = 0;  ///< poll index of the command answered
    /// False for a reply outside the poll cycle (a mounting check's): no cycle's raw lines.
    bool inCycle = true;
    ByteString reply;  ///< the reply as received
    protocol::DecodedReply decoded;
    std::int32_t countsPerRevolution = 1;
    bool encoderError = false;  ///< as stored after this reply
    std::int32_t singleTurnCounts = 0;
    std::int16_t turnCount = 0;
    float angleDegrees = 0.0f;
    /// When the reply was complete (Clock::tickCount of the session's clock): a report that
    /// travels in a batch arrives later than it was read.
    std::optional<std::uint32_t> receivedAtMs;
};

/// The result of a self-calibration that read its final status.
struct SelfCalReport {
    bool changed = false;  ///< the status changed during the wait
    maintenance::SelfCalStatus status;
    maintenance::AccuracyEstimate accuracy;
    int finalProgress = 0;  ///< the progress bar's position at the end
};

/// The position a poll read, as a sequence reads it back (during the sequence, before its last
/// frames).
struct PositionRead {
    std::int32_t singleTurnCounts = 0;
    std::int16_t turnCount = 0;
    bool encoderError = false;
};

/// How a command that changes or unlocks the encoder ended.
struct ChangeReport {
    ChangeAction action = ChangeAction::Zero;
    ChangeResult result = ChangeResult::Done;
    std::string reason;            ///< why it was refused, sent nothing, or failed; empty when done
    EncoderIdentity encoder;       ///< the encoder it was meant for
    std::uint64_t connection = 0;  ///< the connection it was given for (CommandTarget)
    int framesSent = 0;            ///< frames of the command that went out (checks excluded)
    bool stopRequested = false;    ///< the program was asked to end while it ran
    /// "Set zero here": the position the zero was taken at (the second offset frame's value)
    /// and the last position the sequence read.
    std::optional<std::int32_t> zeroTakenAt;
    std::optional<PositionRead> positionAfter;
    std::optional<SelfCalReport> selfCal;  ///< a calibration's result
    std::string file = {};                 ///< a recording's file, once it is open
    /// The id of its lines in the service log; empty when none was written.
    std::string logId = {};
};

/// A debug frame read, with the code length that lays it out.
struct DebugReport {
    diagnostics::DebugRecord record;
    int codeLength = 0;  ///< codeLength
};

/// Poll replies and debug frames of the poll cycle, in the order they were read, reported
/// together (EncoderSession::setReportBatching).
using ReportBatch = std::vector<std::variant<PollReport, DebugReport>>;

/// An encoder found by a search: the connection it is on and who it is.
struct ConnectionReport {
    std::uint64_t connection = 0;  ///< the session's connection number (CommandTarget)
    EncoderIdentity encoder;
    std::string port;        ///< the device path
    std::uint32_t baud = 0;  ///< the rate it answered at
    /// Set when the encoder identified before this one was another unit: what it was.
    std::optional<EncoderIdentity> previous;
};

/// Where the session stands; readable from any thread (EncoderSession::status()).
struct SessionStatus {
    bool portOpen = false;     ///< a port is open outside a search
    bool readEncoder = false;  ///< "Read encoder": polling is on
    bool searchArmed = false;  ///< the next search is due on its timer
    bool recording = false;    ///< a recording file is open
};

}  // namespace ts

Q_DECLARE_METATYPE(ts::BoxRequest)
Q_DECLARE_METATYPE(ts::PollReport)
Q_DECLARE_METATYPE(ts::SelfCalReport)
Q_DECLARE_METATYPE(ts::DebugReport)
Q_DECLARE_METATYPE(ts::ReportBatch)
Q_DECLARE_METATYPE(ts::SessionStatus)
Q_DECLARE_METATYPE(ts::ConnectionReport)
Q_DECLARE_METATYPE(ts::ChangeReport)
Q_DECLARE_METATYPE(ts::protocol::Identification)
