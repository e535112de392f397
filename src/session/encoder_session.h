#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/debug_frame.h"
#include "link/port_catalog.h"
#include "link/serial_line.h"
#include "mounting/check_result.h"
#include "session/encoder_state.h"
#include "session/interval_timer.h"
#include "session/mount_check_report.h"
#include "session/reports.h"
#include "util/clock.h"
#include "util/stop_signal.h"

namespace ts {

namespace diagnostics {
class RecordingFile;
}
class ServiceLog;
struct MountCheckRun;

/// What the session takes from its platform; the program passes the real pieces, tests
/// fakes.
struct SessionPlatform {
    Clock& clock;
    PortCatalog& ports;
    /// Folder the debug recordings go to (the executable's folder in the program).
    std::string recordingFolder;
    /// The user's documents folder: recordings go to its Turnscope subfolder when the
    /// recording folder is not writable.
    std::string documentsFolder = {};
    /// The service log every change is written to; empty: none is kept (tests that do not
    /// look at it).
    std::string serviceLogPath = {};
    /// The program, as the log's lines name it: "window" or "cli".
    std::string frontEnd = "window";
    /// A change whose log line cannot be written sends nothing (turnscope-cli
    /// --require-log); otherwise the failure is reported once and the change goes on.
    bool requireLog = false;
};

/// The encoder session: the serial line, the encoder's state, the port search, the polling
/// cycle, the maintenance sequences, the debug read and the recording. It holds no widget:
/// it takes commands (its public operations, one at a time, in order) and reports what
/// happened through its signals, as plain values. The window runs it on a thread of its own
/// (SessionRunner), so no exchange ever blocks the window; tests and the command-line tool
/// run it on their own thread.
///
/// A sequence runs to its end before the next command or timer tick: its pauses run nothing
/// else (delay), and a message box it must see closed (BoxRequest with a ticket) holds it.
/// A stop request (closing the program) ends every pause and such wait at once.
class EncoderSession final : public QObject {
    Q_OBJECT
  public:
    explicit EncoderSession(SessionPlatform platform, QObject* parent = nullptr);
    ~EncoderSession() override;

    // Life. start(): the first search 200 ms later. shutdown(): ends a recording, stops
    // both timers and closes the port.
    void start();
    void shutdown();

    // Serial link.
    int transact(SerialLine* port, const ByteString& command, int expected, ByteString& reply);
    void closePort();
    void searchPorts();
    bool readIdentification();
    /// Makes the search try only `baud` on each port; 0 (the start) tries every rate in the
    /// table's order. False, changing nothing, for a rate the table does not hold.
    bool setSearchRate(std::uint32_t baud);
    std::uint32_t searchRate() const { return searchRate_; }

    // Polling.
    void pollTick();
    void pollStep();
    /// Decodes the reply to poll index k into the state and reports it; `inCycle` false for
    /// a reply outside the poll cycle (a mounting check's).
    void takeReply(std::uint8_t k, bool inCycle = true);
    /// "Read encoder" ticked or unticked: restarts the cycle at its first command and makes
    /// the poll timer follow. Nothing happens when the state does not change.
    void setReadEncoder(bool on);
    /// The poll interval in milliseconds.
    void setPollInterval(int ms);
    /// "Persistent status": the status panels show the word of "j" instead of "d".
    void setPersistentStatus(bool on);
    /// "Read const": every poll tick also reads a debug frame.
    void setReadConst(bool on);

    // Commands that change or unlock the encoder. Each acts only on the connection and the
    // encoder of `target`: on another connection, or none, it sends nothing and says why in
    // a box. An encoder not heard from for a while is asked to identify itself first. Each
    // reports how it ended (changeEnded).
    void zeroMultiturn(const CommandTarget& target);
    void zeroHere(const CommandTarget& target);
    void resetFactory(const CommandTarget& target);
    void resetPersistentStatus(const CommandTarget& target);
    /// Self-calibration over `arcDegrees` with the time-out `timeoutSeconds` (used by
    /// firmware 2.9 and later 2.x).
    void startSelfCalibration(const CommandTarget& target, int arcDegrees, int timeoutSeconds);
    void unlockDebug(const CommandTarget& target);

    // The mounting check. It changes nothing on the encoder, but is bound to the encoder of
    // `target` as a change is. While it runs, "a" exchanges follow each other as fast as the
    // line allows in place of the poll cycle (every fiftieth a "d", so that an error flag
    // raised meanwhile is seen), each reported as a poll reply and sorted into the bins of
    // its angle; posted commands run between two of them. It ends when every bin has been
    // read on the revolutions asked for, at its time-out, on stopMountCheck(), on a change
    // given, when the program closes, or when its connection is lost (with what it read;
    // "another unit" when the search then finds another encoder). Progress is reported at
    // most 25 times a second (mountCheckProgress), the end once (mountCheckEnded), and the
    // service log gets a line for every check that started.
    void startMountCheck(const CommandTarget& target, const mounting::CheckSettings& settings);
    /// Ends a running check as stopped (or as its lost connection ended it), `reason` saying
    /// why when it was not the user; nothing when none runs.
    void stopMountCheck(const std::string& reason = {});
    bool mountCheckRunning() const { return mountCheck_ != nullptr; }

    /// The connection open now and the encoder on it; connection 0 when none is.
    CommandTarget target() const;
    /// Marks `action` for `connection` as waiting to run; false when it already waits or
    /// runs, so that a second click on it is dropped. The command releases it when it ends.
    /// Thread-safe.
    bool claimCommand(ChangeAction action, std::uint64_t connection);

    // Diagnostics.
    /// The debug unlock as it stands, for the recording's start; returns the frames that went
    /// out.
    int unlockDebug();
    void readDebugFrame();
    /// "Record debug data to file" ticked (start a recording) or unticked (stop it).
    /// Nothing happens when the state does not change.
    void setRecording(bool on);
    /// The state of the recording box as the user leaves it, seen at once from any thread:
    /// a recording whose box is unticked while its start is unlocking the encoder does not
    /// go on.
    void noteRecordingBox(bool ticked) { recordingBox_ = ticked; }
    /// The file the next recordings are written to, replaced when it exists; empty (the
    /// start) gives each recording the usual timestamped name in the recording folder.
    void setRecordingFileName(std::string fileName) { recordingFileName_ = std::move(fileName); }

    /// Runs `body` as one command: an exception aborts it and is reported in an error box
    /// with its text; the session goes on. Then publishes status().
    void guarded(const std::function<void()>& body);
    /// Emits flushed(marker): everything reported before has been emitted (SessionRunner).
    void flush(quint64 marker) { emit flushed(marker); }

    /// The stop request: raised when the program closes; pauses and box waits end at once.
    StopSignal& stopSignal() { return stop_; }
    bool stopping() const { return stop_.raised(); }

    /// Where the session stands, as of the end of its last command; thread-safe.
    SessionStatus status() const;

    /// Whether the service log can be written at all (makes its folder, opens it, writes
    /// nothing); true when none is kept. For a front end that must not send anything
    /// otherwise.
    bool checkServiceLog(std::string& error);

    // Inspection, on the session's thread only (tests, the command-line tool).
    EncoderState& state() { return state_; }
    const EncoderState& state() const { return state_; }
    SerialLine* serialLine() const { return serialLine_.get(); }
    IntervalTimer& searchTimer() { return *searchTimer_; }
    IntervalTimer& pollTimer() { return *pollTimer_; }
    const diagnostics::DebugRecord& debugRecord() const { return debugRecord_; }
    bool recording() const { return recordingFile_ != nullptr; }
    bool readEncoder() const { return readEncoder_; }
    bool persistentStatus() const { return persistentStatus_; }
    /// Counts every opening and closing of the port.
    std::uint64_t connection() const { return connection_; }
    /// The self-calibration progress bar's maximum, in tenths of a second.
    int progressMaximum() const { return progressMaximum_; }

  signals:
    // The search: the port list anew, the entry and the rate being tried (-1: none).
    void portsListed(std::vector<ts::PortEntry> entries);
    void portSelected(int row);
    void rateSelected(int index);
    /// A search has gone through its ports: `found` an encoder, or armed the next search.
    /// Not reported for a search that a stop request cut short.
    void searchEnded(bool found);
    /// An encoder identified itself.
    void identified(ts::protocol::Identification id);
    /// A search ended with an encoder: on which connection, and whether it is another unit
    /// than the one before.
    void connected(ts::ConnectionReport report);
    /// "Persistent status" as the session now acts on it.
    void persistentStatusChanged(bool on);
    /// A command that changes or unlocks the encoder has ended.
    void changeEnded(ts::ChangeReport report);
    /// A poll step got no answer; the port is closed next.
    void noAnswer();
    /// The port was closed: the window shows "not connected".
    void portClosed();

    void readEncoderChanged(bool on);
    void readConstChanged(bool on);
    void polled(ts::PollReport report);

    // Self-calibration and the factory reset.
    void selfCalTimeoutChanged(int seconds);
    void selfCalProgressMaximumChanged(int maximum);
    void selfCalProgressChanged(int position);
    void selfCalCounter(std::string line);
    void selfCalFinished(ts::SelfCalReport report);
    void selfCalCleared();

    // Diagnostics and recording.
    void chartShown();
    void debugRead(ts::DebugReport report);
    void recordingBoxChanged(bool ticked);
    void recordingStarted(std::string fileName);
    void recordingStopped(std::uint32_t seconds);

    // The mounting check.
    void mountCheckProgress(ts::MountCheckReport report);
    void mountCheckEnded(ts::MountCheckReport report);

    /// A message box to show.
    void boxRequested(ts::BoxRequest request);
    /// The end of a flush() marker: everything reported before it has been emitted.
    void flushed(quint64 marker);

  private:
    class Change;
    friend class Change;

    /// Shows a box; with `wait`, returns once it is closed (or the session is stopping).
    void showBox(BoxKind kind, const std::string& text, bool wait);
    void publishStatus();

    // Identity.
    /// Notes an answer from the encoder: it has been heard from now.
    void heardFromEncoder();
    /// Polling runs, or the encoder answered within the last second.
    bool heardRecently() const;
    void releaseClaim(ChangeAction action, std::uint64_t connection);
    /// Runs `write` on the service log, if one is kept. A failure is reported once (a box)
    /// and counts only when the log is required: false then.
    bool logLine(const std::function<bool(ServiceLog&, std::string&)>& write);
    /// The search found the encoder last identified on `path` at `baud`: notes who is on the
    /// connection and reports it, announcing another unit than the one before.
    void connectedTo(const std::string& path, std::uint32_t baud);

    // Maintenance helpers.
    /// Stops polling for a maintenance sequence; returns whether it was on.
    bool pollingPauseBegin();
    /// Puts "Read encoder" back as it was; ticking it restarts the cycle at its first command.
    void pollingPauseEnd(bool wasTicked);
    void sendProgramming(const ByteString& frame);
    void multiturnZero();
    void pauseMs(std::int32_t ms);
    /// A pause that a stop request does not cut short: a programming sequence that has
    /// begun ends with its pauses, so the encoder is never left with half of it.
    void pauseWholeMs(std::int32_t ms);

    // Mounting check helpers.
    void queueMountCheckStep();
    /// One exchange of the check and what it read.
    void mountCheckStep();
    void mountCheckConnectionLost();
    /// A search has ended: a check whose connection was lost ends, as "another unit" when
    /// the search found another encoder.
    void mountCheckSearchEnded(bool found);
    MountCheckReport mountCheckReport(mounting::End end) const;
    /// Reports the progress, at most every 40 ms unless `now`.
    void reportMountCheck(bool now);
    void endMountCheck(mounting::End end, const std::string& reason = {});

    // Recording helpers.
    /// Writes the recording's line to the service log; false when it is required and failed.
    bool logRecording(const std::string& fileName);
    void startRecording();
    void stopRecording();
    void appendRecordingRow();

    SessionPlatform platform_;
    StopSignal stop_;
    EncoderState state_;
    std::unique_ptr<SerialLine> serialLine_;
    std::unique_ptr<diagnostics::RecordingFile> recordingFile_;
    diagnostics::DebugRecord debugRecord_{};
    IntervalTimer* searchTimer_{};
    IntervalTimer* pollTimer_{};

    bool readEncoder_ = false;       ///< "Read encoder"
    bool readConst_ = false;         ///< "Read const"
    bool persistentStatus_ = false;  ///< "Persistent status"
    bool recordingOn_ = false;       ///< "Record debug data to file", as the session acts on it
    std::atomic<bool> recordingBox_{false};  ///< the same box, as the user leaves it
    int progressMaximum_ = 100;
    bool searching_ = false;         ///< inside searchPorts
    std::uint32_t searchRate_ = 0;   ///< the one rate the search tries; 0: every rate
    std::string recordingFileName_;  ///< exact name of the next recordings; empty: the usual
    std::uint64_t connection_ = 0;   ///< counts every opening and closing of the port
    StopSignal neverStop_;           ///< for pauses no stop request cuts short

    // The encoder on the open connection, and the last one identified on any.
    std::optional<EncoderIdentity> encoder_;
    std::optional<EncoderIdentity> lastEncoder_;
    protocol::Identification lastIdentification_;  ///< of the last successful "v"
    std::string portPath_;                         ///< device path of the open connection
    std::uint32_t baud_ = 0;                       ///< its rate
    bool heard_ = false;                ///< the encoder answered since the connection opened
    bool positionKnown_ = false;        ///< a position reply was decoded on this connection
    std::uint16_t lastStatusWord_ = 0;  ///< the last status word shown
    std::uint32_t lastHeard_ = 0;       ///< tick count of its last answer

    /// A change an exception ended, for the command frame to report with the error's text,
    /// and the service log's id of its intent.
    std::optional<ChangeReport> unfinishedChange_;
    std::string unfinishedLogId_;

    std::unique_ptr<ServiceLog> log_;
    bool logErrorShown_ = false;

    std::unique_ptr<MountCheckRun> mountCheck_;  ///< the mounting check that runs; null: none
    std::uint64_t mountChecks_ = 0;              ///< checks started

    mutable std::mutex claimsMutex_;
    std::set<std::pair<ChangeAction, std::uint64_t>> claims_;

    mutable std::mutex statusMutex_;
    SessionStatus status_;
};

}  // namespace ts
