#pragma once

#include <QJsonObject>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/debug_frame.h"
#include "link/port_catalog.h"
#include "link/serial_line.h"
#include "mounting/check_result.h"
#include "protocol/decode.h"
#include "protocol/frames.h"
#include "session/cancel_token.h"
#include "session/encoder_state.h"
#include "session/interval_timer.h"
#include "session/mount_check_report.h"
#include "session/reports.h"
#include "util/clock.h"
#include "util/stop_signal.h"

class QTimer;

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
    /// a reply outside the poll cycle (a mounting check's, the air-gap watch's). Returns what
    /// it decoded.
    protocol::DecodedReply takeReply(std::uint8_t k, bool inCycle = true);
    /// "Read encoder" ticked or unticked: restarts the cycle at its first command and makes
    /// the poll timer follow. Nothing happens when the state does not change.
    void setReadEncoder(bool on);
    /// The poll interval in milliseconds.
    void setPollInterval(int ms);
    /// "Persistent status": the status panels show the word of "j" instead of "d".
    void setPersistentStatus(bool on);
    /// "Read const": every poll tick also reads a debug frame.
    void setReadConst(bool on);
    /// The air-gap watch, for a fitter adjusting the readhead: while on, and while the poll
    /// cycle runs with no mounting check, an "a" reply is read at least every
    /// kGapWatchPeriodMs (the cycle's own ones count), each reported as a poll reply.
    void setGapWatch(bool on);
    bool gapWatch() const { return gapWatch_; }
    /// One tick of the watch: reads "a" unless one was read within the period.
    void gapWatchTick();
    static constexpr int kGapWatchPeriodMs = 40;
    /// Gathers the poll replies and debug frames that the poll cycle reads and reports them
    /// together (reportsBatched) at the end of the last tick that keeps the oldest within
    /// `periodMs`, and before anything else is reported, so that every report keeps its
    /// order; 0 (the start) reports each at once
    /// (polled, debugRead). For a front end on another thread: a batch wakes it once where
    /// single reports would wake it two hundred times a second.
    void setReportBatching(int periodMs);

    // Commands that change or unlock the encoder. Each acts only on the connection and the
    // encoder of `target`: on another connection, or none, it sends nothing and says why in
    // a box. An encoder whose identity is not confirmed (more than a second without an
    // answer since its last "v") is asked to identify itself first; another unit answering
    // gets nothing, and the port is closed for the search to identify it. A command that has
    // not sent its first frame when the program is asked to close sends nothing. Each
    // reports how it ended (changeEnded), and leaves its intent and outcome in the service
    // log.
    void zeroMultiturn(const CommandTarget& target);
    /// "Set zero here": the present position becomes `positionCounts` (0: the zero), stored.
    void zeroHere(const CommandTarget& target, std::uint32_t positionCounts = 0);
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
    //
    // Every check has an `owner` (whoever asked: a window, the commissioning, turnscope-cli),
    // which each of its reports carries. One check has the line at a time: another owner's
    // request meanwhile is refused, saying whose check runs ("the commissioning's mounting
    // check is running"), or, with LineBusy::Wait, waits (a progress report says so) and
    // starts once the line is free. A second request of the same owner is refused.
    enum class LineBusy { Refuse, Wait };
    void startMountCheck(const CommandTarget& target, const mounting::CheckSettings& settings,
                         const RequestOwner& owner, LineBusy busy = LineBusy::Refuse);
    /// Ends the check of `owner` as stopped (or as its lost connection ended it), `reason`
    /// saying why when it was not the user; one of its that waits for the line does not start
    /// (it ends unstarted). Another owner's check runs on.
    void stopMountCheck(const RequestOwner& owner, const std::string& reason = {});
    bool mountCheckRunning() const { return mountCheck_ != nullptr; }
    /// A check that has ended (`check`, as its end was reported, with the id of its line)
    /// judged again by other limits or another nominal gap (`judged`), as a front end shows it:
    /// written to the service log as a judgement of that check ("judgement": both sets of
    /// limits, both verdicts, the failures and advice now), not as a check of its own. Nothing
    /// when the check has no line to name.
    void logJudgement(const MountCheckReport& check, const mounting::CheckResult& judged);
    /// A commissioning's line in the service log: its steps, their results and its verdict
    /// (`commission`), naming the encoder of `target`. Returns the line's id; empty when no
    /// log is kept.
    std::string logCommission(const CommandTarget& target, const QJsonObject& commission);

    /// The connection open now and the encoder on it; connection 0 when none is.
    CommandTarget target() const;
    /// The encoder on the connection has answered "v" and has not been quiet for more than a
    /// second since: a change goes to it without asking again.
    bool identityConfirmed() const;

    // Diagnostics.
    /// The debug unlock as it stands (the frames alone, no checks); returns the frames that
    /// went out.
    int unlockDebug();
    void readDebugFrame();
    /// "Record debug data to file" ticked: a change bound to `target` like the others, which
    /// unlocks the encoder and opens a file named after it. `box` is cancelled when the box
    /// is unticked again before the file is open: the recording then does not begin. Nothing
    /// happens while a recording runs.
    void startRecording(const CommandTarget& target, std::shared_ptr<const CancelToken> box);
    /// "Record debug data to file" unticked (the recording stops) or ticked (a recording of
    /// the connection open now starts). Nothing happens when the state does not change.
    void setRecording(bool on);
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
    /// A command that changes or unlocks the encoder has ended: each such command reports
    /// this once, however it ended.
    void changeEnded(ts::ChangeReport report);
    /// A poll step got no answer; the port is closed next.
    void noAnswer();
    /// The port was closed: the window shows "not connected".
    void portClosed();

    void readEncoderChanged(bool on);
    void readConstChanged(bool on);
    void polled(ts::PollReport report);
    /// Replies and debug frames of the poll cycle gathered by setReportBatching(), in their
    /// order; each is reported in nothing else.
    void reportsBatched(ts::ReportBatch batch);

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

  private slots:
    /// Reports the gathered replies and frames, if any. Runs before every other report.
    void deliverBatch();

  private:
    class Change;
    friend class Change;

    /// Reports a poll reply or a debug frame: into the batch while the poll cycle reads
    /// with batching on, at once otherwise.
    void reportPoll(PollReport report);
    void reportDebug(DebugReport report);
    /// The poll cycle reads with batching on: its reports go into the batch.
    bool gathering() const;
    void addToBatch(ReportBatch::value_type report);
    /// Reports the batch when the next tick would make its oldest report older than the
    /// batching period, or arms its timer.
    void settleBatch();

    /// Shows a box; with `wait`, returns once it is closed (or the session is stopping).
    void showBox(BoxKind kind, const std::string& text, bool wait);
    void publishStatus();

    // Identity.
    /// Notes an answer from the encoder. One that ends more than a second without any leaves
    /// the identity unconfirmed until a "v" answers.
    void noteAnswer();
    /// A "v" answered by the encoder on the connection: its identity is confirmed now.
    void confirmIdentity();
    /// A "v" asked before a change found another unit: the port is closed and the search
    /// takes over, identifying it (with its own model) and announcing it.
    void anotherUnitAnswered();

    /// How a service log write of a change stands: `failed` once one line could not be
    /// written (later lines then go without waiting, and unreported).
    struct LogBudget {
        bool failed = false;
    };
    using LogWrite = std::function<bool(ServiceLog&, std::string&, bool wait)>;
    /// Runs `write` on the service log, if one is kept, waiting for its line as long as the
    /// log lets a line wait (unless `budget` has failed already). A failure is reported once
    /// (a box) and counts only when the log is required: false then.
    bool logLine(const LogWrite& write, LogBudget& budget);
    bool logLine(const LogWrite& write) {
        LogBudget budget;
        return logLine(write, budget);
    }
    /// Reports, as a log that cannot be written, lines that failed after their writes had
    /// stopped waiting for them.
    void reportLateLogFailures();
    /// The box that says the service log cannot be written, once a session.
    void showLogError(const std::string& error);
    /// The search found the encoder last identified on `path` at `baud`: notes who is on the
    /// connection and reports it, announcing another unit than the one before.
    void connectedTo(const std::string& path, std::uint32_t baud);

    /// The outcome of a change that waits for what is read after it, as the front ends show
    /// it: the position, turns and error bit of the first full poll cycle's last reply and the
    /// status word shown in that cycle. Written once that reply has come, or at once, without
    /// them, when nothing will be read (polling off, the connection lost, another change, the
    /// session's end).
    struct PendingOutcome {
        std::string logId;
        ChangeAction action = ChangeAction::Zero;
        QJsonObject after;
        std::uint64_t connection = 0;
        LogBudget budget;
        std::optional<std::uint16_t> status;  ///< the status word shown since the change
        /// The position the sequence itself read last (a zero's), for when no cycle is read.
        std::optional<PositionRead> sequenceRead;
    };
    /// Takes a poll reply into the pending outcome; writes it once the cycle is read.
    void readAfterChange(std::uint8_t k, const protocol::DecodedReply& d);
    /// Writes the pending outcome with what was read so far.
    void writePendingOutcome();

    /// One exchange of poll index k with `frame`; its reply is taken (takeReply) and returned.
    /// Without an answer on the connection it was sent on, the port is closed and the search
    /// takes over: empty then.
    std::optional<protocol::DecodedReply> exchangePoll(int k, const protocol::PollFrame& frame,
                                                       bool inCycle);
    /// A watch tick this close to a period after the last "a" reply reads again.
    static constexpr std::uint32_t kGapWatchSlackMs = 5;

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
    /// Ends the check that runs, whoever's it is, `reason` saying why (a change given); one
    /// that waits for the line starts after the present command.
    void stopRunningMountCheck(const std::string& reason);
    /// Ends the check that runs and every one that waits for the line (unstarted): the
    /// program closes.
    void stopEveryMountCheck(const std::string& reason);
    /// Starts the check that has waited longest for the line, after the present command.
    void startWaitingMountCheck();

    // Recording helpers.
    /// Opens the recording's file, named after `encoder`; false (the box unticked, an error
    /// box shown, `error` set) when that fails.
    bool openRecording(const EncoderIdentity& encoder, std::string& fileName, std::string& error);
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
    IntervalTimer* gapWatchTimer_{};
    bool gapWatch_ = false;
    std::optional<std::uint32_t> lastSignalTick_;  ///< tick count of the last "a" reply taken

    bool readEncoder_ = false;       ///< "Read encoder"
    bool readConst_ = false;         ///< "Read const"
    bool persistentStatus_ = false;  ///< "Persistent status"
    bool recordingOn_ = false;       ///< "Record debug data to file", as the session acts on it
    int progressMaximum_ = 100;
    bool searching_ = false;         ///< inside searchPorts
    std::uint32_t searchRate_ = 0;   ///< the one rate the search tries; 0: every rate
    std::string recordingFileName_;  ///< exact name of the next recordings; empty: the usual
    std::uint64_t connection_ = 0;   ///< counts every opening and closing of the port
    StopSignal neverStop_;           ///< for pauses no stop request cuts short

    // Reports of the poll cycle gathered for one batch (setReportBatching).
    int batchPeriodMs_ = 0;         ///< 0: no batching
    bool inPollTick_ = false;       ///< the poll cycle reads: its reports go into the batch
    ReportBatch batch_;             ///< gathered, not reported yet
    std::uint32_t batchStart_ = 0;  ///< tick count of the batch's oldest report
    QTimer* batchTimer_{};          ///< reports the batch when polling stops meanwhile

    // The encoder on the open connection, and the last one identified on any.
    std::optional<EncoderIdentity> encoder_;
    std::optional<EncoderIdentity> lastEncoder_;
    protocol::Identification lastIdentification_;  ///< of the last successful "v"
    std::string portPath_;                         ///< device path of the open connection
    std::uint32_t baud_ = 0;                       ///< its rate
    bool answered_ = false;             ///< the encoder answered since the connection opened
    bool confirmed_ = false;            ///< its "v" answered, and no quiet second since
    std::uint32_t lastContact_ = 0;     ///< tick count of its last answer
    bool positionKnown_ = false;        ///< a position reply was decoded on this connection
    bool statusKnown_ = false;          ///< a status word was shown on this connection
    std::uint16_t lastStatusWord_ = 0;  ///< the last status word shown

    /// A change an exception ended, for the command frame to report with the error's text,
    /// and the service log's id of its intent.
    std::optional<ChangeReport> unfinishedChange_;
    std::string unfinishedLogId_;
    std::optional<PendingOutcome> pendingOutcome_;

    std::unique_ptr<ServiceLog> log_;
    bool logErrorShown_ = false;

    std::unique_ptr<MountCheckRun> mountCheck_;  ///< the mounting check that runs; null: none
    std::uint64_t mountChecks_ = 0;              ///< checks started
    /// A check asked for while another owner's had the line, waiting for it.
    struct WaitingMountCheck {
        CommandTarget target;
        mounting::CheckSettings settings;
        RequestOwner owner;
    };
    /// Checks of other owners asked for while one ran, oldest first: each starts in its turn.
    std::deque<WaitingMountCheck> waitingChecks_;

    mutable std::mutex statusMutex_;
    SessionStatus status_;
};

}  // namespace ts
