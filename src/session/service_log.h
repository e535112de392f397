#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/change.h"
#include "session/encoder_identity.h"

namespace ts {

class StopSignal;
namespace servicelog {
class WriterThread;
}

/// The service log: what was done to which encoder, when, from where and with what result.
/// One JSON object a line (JSON Lines, UTF-8), appended by the window and turnscope-cli alike.
namespace servicelog {

/// What changed the encoder, or unlocked or recorded it; how that ended; the encoder.
using Action = ChangeAction;
using Result = ChangeResult;
using EncoderIdentity = ts::EncoderIdentity;

/// The state the front end showed before a change: the position, turns and error bit of the
/// last poll reply, and the status word the status panels showed.
struct PolledState {
    bool known = false;  ///< false: no poll has answered on this connection (written as null)
    std::int32_t singleTurn = 0;
    std::int16_t multiturn = 0;
    std::uint16_t status = 0;
    bool error = false;
    bool statusKnown = true;  ///< false: no status word was read yet (written as null)
};

/// The line written before the first frame of a change goes out.
struct Intent {
    Action action = Action::Zero;
    QJsonObject inputs;  ///< {"arc_deg":360,"timeout_s":10} for a self-calibration, {} otherwise
    std::string port;    ///< the device path (UTF-8)
    std::uint32_t baud = 0;
    EncoderIdentity encoder;
    PolledState state;
};

/// The line written when a change has ended.
struct Outcome {
    Action action = Action::Zero;  ///< the intent's, so that a lone outcome can be filtered
    Result result = Result::Done;
    std::string reason;  ///< why refused or nothing sent, or the error's text; empty when done
    QJsonObject after;   ///< what was read afterwards, as the front end shows it; {} when nothing
    std::string file = {};  ///< a recording's file name (UTF-8); empty for every other change
};

/// A line of its own: a mounting check, a check judged again, another unit found where the one
/// before was, a commissioning (and, in logs written before the unlocks and recordings became
/// changes, a debug unlock or a recording started).
struct Event {
    Action action = Action::DebugUnlock;
    std::string file;  ///< the recording's file name (UTF-8); empty for an unlock
    std::string port;
    std::uint32_t baud = 0;
    EncoderIdentity encoder;
    /// Another unit: the one identified before on this line (written as "previous").
    std::optional<EncoderIdentity> previous = std::nullopt;
    QJsonObject check = {};  ///< a mounting check's figures; empty for the others
    /// A commissioning procedure's steps and verdict; empty for the others.
    QJsonObject commission = {};
    /// A mounting check judged again by other limits: which check, both sets of limits, both
    /// verdicts; empty for the others.
    QJsonObject judgement = {};
};

}  // namespace servicelog

/// Writes the service log. Each line is one object with "time" (UTC, ISO 8601 with
/// milliseconds), "id" and "kind" ("intent", "outcome" or "event"); intents and events add
/// "front_end", "host", "user", "action", "port", "baud" and "encoder" ({"part_number",
/// "serial_number", "firmware"}); intents add "inputs" and "state" ({"position_counts",
/// "multiturn", "status", "error"} or null); outcomes hold the intent's "id" and "action",
/// "result", "reason" (left out when empty), "after" and a recording's "file"; an event holds
/// a recording's "file", another unit's "previous" encoder, a mounting check's "check", a
/// commissioning's "commission" or a check's "judgement".
///
/// Every write is one whole line, appended under a lock; several objects and several programs
/// may write the same file at once. The lines are written in order by a thread of the
/// object's own (servicelog::WriterThread): a write waits for its line to be on the disk for
/// waitLimit() at most, so a lock another program holds or a storage that stops answering
/// never holds the caller longer. Past that the write counts as failed (the line is still
/// written once the storage answers, unless the lock stayed taken). Call it from one thread
/// per object. Nothing here throws.
class ServiceLog {
  public:
    /// How long a write waits, in all, for the file's lock and the storage.
    static constexpr std::chrono::milliseconds kWaitLimit{1000};
    /// Whether a write waits for its line: Bounded, for waitLimit() at most; No, the line is
    /// handed to the writing thread and the call returns at once, true (a line of a change
    /// whose log has failed already: it is not reported again).
    enum class Wait { Bounded, No };

    /// `frontEnd`: "window" or "cli". Host and user names are read from the system.
    ServiceLog(std::string path, std::string frontEnd);
    /// Gives the lines still queued half a second to reach the disk.
    ~ServiceLog();

    /// The per-user file both programs share: service-log.jsonl in the folder "Turnscope" of
    /// the user's local application data (~/.local/share/Turnscope on Linux,
    /// %LOCALAPPDATA%\Turnscope on Windows), whatever the running program calls itself.
    /// Empty when the system names no such folder. The folder is made when writing.
    static std::string defaultPath();

    const std::string& path() const { return path_; }

    /// Writes the intent under a new sequence id, which `id` receives even when the write
    /// fails (so that the outcome can still be written under it). False, with a one-line
    /// error naming the file and the system's reason, when the line could not be written
    /// whole; the file then holds no part of it.
    bool writeIntent(const servicelog::Intent& intent, std::string& id, std::string& error,
                     Wait wait = Wait::Bounded);
    /// Writes the outcome of the change `id`; false and `error` as above.
    bool writeOutcome(const std::string& id, const servicelog::Outcome& outcome, std::string& error,
                      Wait wait = Wait::Bounded);
    /// Writes an event under an id of its own, which `id` receives when given (also when the
    /// write fails); false and `error` as above.
    bool writeEvent(const servicelog::Event& event, std::string& error, Wait wait = Wait::Bounded,
                    std::string* id = nullptr);
    /// Makes the folder and opens the file for appending, writing nothing and leaving the
    /// lock alone: whether lines can be written at all, before anything is sent
    /// (turnscope-cli --require-log). False and `error` as above.
    bool probe(std::string& error);
    /// Waits up to `wait` until every line handed over is written (or has failed).
    bool flush(std::chrono::milliseconds wait);
    /// Lines that failed after their write had stopped waiting for them (the storage held
    /// them up past the wait, or the program was closing): false when there were none since
    /// the last call; else true, with a one-line error naming the file, how many, and the
    /// system's reason for the first.
    bool lateFailures(std::string& error);

    /// The time each line is stamped with; the system's clock unless a test sets another.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    std::chrono::milliseconds waitLimit() const { return waitLimit_; }
    void setWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }
    /// A wait ends at once when `stop` is raised (the program is closing): the line counts as
    /// handed over, and is written when it can be.
    void setStopSignal(const StopSignal* stop) { stop_ = stop; }

  private:
    /// A line's fields in the order they are written.
    using Fields = std::vector<std::pair<QString, QJsonValue>>;
    Fields start(const char* kind, const std::string& id) const;
    Fields origin(const char* kind, const std::string& id, servicelog::Action action,
                  const std::string& port, std::uint32_t baud,
                  const servicelog::EncoderIdentity& encoder) const;
    bool append(const Fields& line, std::string& error, Wait wait);
    bool appendBytes(std::string bytes, std::string& error, Wait wait);

    std::string path_;
    std::string frontEnd_;
    std::string host_;
    std::string user_;
    std::function<QDateTime()> now_;
    std::chrono::milliseconds waitLimit_ = kWaitLimit;
    const StopSignal* stop_ = nullptr;
    std::unique_ptr<servicelog::WriterThread> writer_;
};

}  // namespace ts
