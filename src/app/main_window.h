#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/controls.h"
#include "app/refresh_pacer.h"
#include "app/trend_window.h"
#include "app/widgets.h"
#include "link/port_catalog.h"
#include "monitor/dial.h"
#include "monitor/display_texts.h"
#include "monitor/raw_reply_lines.h"
#include "session/encoder_session.h"
#include "session/session_runner.h"
#include "util/clock.h"
#include "util/number_format.h"

namespace ts {

class FileChooser;
class MountingWindow;
class CommissionWindow;
class Prompter;
class ReportSaver;

/// What the window takes from its platform; main passes the real ones, tests fakes.
struct Platform {
    Clock& clock;
    Prompter& prompter;
    PortCatalog& ports;
    /// Folder the debug recordings go to (the executable's folder in the program).
    std::string recordingFolder;
    /// Version text for the caption; empty when the build has none.
    std::string version = {};
    /// The user's documents folder: recordings go to its Turnscope subfolder when the
    /// recording folder is not writable.
    std::string documentsFolder = {};
    /// Where the encoder session runs: on a thread of its own (the program), or inline on
    /// the window's thread, where a test steps it.
    SessionRunner::Mode sessionMode = SessionRunner::Mode::Inline;
    /// The service log the changes are written to; empty: none is kept.
    std::string serviceLogPath = {};
    /// The file dialogs ("Save report…"); null: the system's.
    FileChooser* fileChooser = nullptr;
    /// The trend: replies it keeps, the wall clock, and where an export goes (empty: the
    /// program's own choices, a file dialog).
    std::size_t trendCapacity = trend::kHistoryCapacity;
    std::function<std::int64_t()> wallClockMs = {};
    std::function<QString(QWidget*, const QString&)> chooseTrendFile = {};
};

/// The one window, a view of the encoder session: its handlers, named for what they do, hand
/// the session commands; its slots show what the session reports. What they show comes from
/// the pure code of the subsystem folders.
class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    /// Design-time caption; initialize appends the version.
    static constexpr const char* kCaption = "Turnscope for Vemra-2 Asnychronous Serial (UART)";

    explicit MainWindow(Platform platform, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up, shut-down and shortcuts. initialize(): the caption, size and first search;
    // onClose(): the window closes (the recording ends); finalize(): the session stops.
    void initialize();
    void onClose();
    void finalize();
    /// The window's keys. True for a shortcut that opens a dialog or another window
    /// (Ctrl+R, Ctrl+T, Ctrl+M): the press is the window's alone.
    bool onKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Handlers: each hands the session its command.
    void onReadEncoderToggled();
    void onPollIntervalChanged();
    void zeroMultiturn();
    void zeroHere();
    void resetFactory();
    void resetPersistentStatus();
    void startSelfCalibration();
    void unlockDebug();
    void readDebugFrame();
    void onRecordDebugToggled();
    void paintDial(QPainter& canvas);
    /// "Save report…" (the "Report…" button, Ctrl+R): the commissioning report of the
    /// encoder on show, or of the one shown last, from the service log, with its status
    /// flags when it is connected. Another window (the mounting check's) calls it too.
    void saveReport();
    /// Makes the reports that saveReport() asks for.
    ReportSaver& reportSaver() { return *reportSaver_; }
    /// Shows the trend window ("Trend…", Ctrl+T); it records whether shown or not.
    void openTrend();
    /// "Mounting…" and Ctrl+M: shows the mounting check's window (made at its first use).
    void openMountingWindow();
    /// The mounting check's window; null until it was first opened.
    MountingWindow* mountingWindow() const { return mountingWindow_; }
    /// "Commission…" and Ctrl+K: shows the commissioning window (made at its first use).
    void openCommissionWindow();
    /// The commissioning window; null until it was first opened.
    CommissionWindow* commissionWindow() const { return commissionWindow_; }

    /// Outer window size, as the shortcuts and start-up set it; the client area is this
    /// less the frame, so the compact size hides the diagnostic column and recording row.
    int outerWidth() const { return outerWidth_; }
    int outerHeight() const { return outerHeight_; }
    void setOuterSize(int width, int height);

    // Inspection for tests and the program's own glue.
    const Controls& controls() const { return c_; }
    SessionRunner& runner() { return *runner_; }
    TrendWindow& trendWindow() { return *trendWindow_; }
    /// The session itself: touch it directly only when it runs inline (tests).
    EncoderSession& session() { return runner_->session(); }
    /// Where the session stands; safe from the window's thread in either mode.
    SessionStatus status() const { return runner_->session().status(); }
    /// Waits until every command handed to the session so far has run and the window shows
    /// what it reported; at once when the session runs inline.
    bool settle(int timeoutMs = 30000);
    /// Drawings of what the poll replies and debug frames show that changed what is on screen.
    std::uint64_t drawings() const { return reportPacer_->drawings(); }
    /// What paces those drawings.
    RefreshPacer& drawingPacer() { return *reportPacer_; }

    /// Runs `body` as an event handler: an exception aborts it and is shown in an error
    /// box with its text; the program goes on. No exception reaches Qt.
    void guarded(const std::function<void()>& body);

    /// How long closing waits for the session's thread before the program ends without it.
    static constexpr int kCloseLimitMs = 2000;
    /// The shortest time between two drawings of what the poll replies and debug frames show
    /// (and of the trend): about twenty-seven drawings a second, above the twenty-five at
    /// which movement looks smooth, and each drawing fewer saves processor time.
    static constexpr int kLeastDrawingPeriodMs = 36;
    /// The longest the session holds a poll reply to report it with others: well below the
    /// drawing period, so that every drawing has something new.
    static constexpr int kReportBatchMs = 15;
    /// The comm indicator shows that replies come: it changes at every drawing that has
    /// replies to show. Alone (nothing else on show changed, as with an encoder that stands
    /// still) it changes at most this often, a blink a person still reads as "replies come",
    /// and so does the swap of the raw reply lines when they show what they showed.
    static constexpr int kSmallChangeMs = 250;

    static constexpr int kFrameWidth = 8;    ///< outer width less client width
    static constexpr int kFrameHeight = 27;  ///< outer height less client height

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectHandlers();
    void connectReports(EncoderSession& session);
    /// The trend takes every poll reply and learns where the data breaks off.
    void connectTrend(EncoderSession& session);
    /// Hands the session a command.
    void post(SessionRunner::Command command);
    /// Hands the session a command that changes or unlocks the encoder, bound to the
    /// connection and encoder on show; dropped when the same one waits to run already.
    void postChange(ChangeAction action,
                    std::function<void(EncoderSession&, const CommandTarget&)> command);
    /// A change the session ran has ended: the same click is taken again.
    void changeEnded(const ChangeReport& report);
    NumberFormat numberFormat() const;

    // What the session reports.
    void showPorts(const std::vector<PortEntry>& entries);
    void showPortSelected(int row);
    void showIdentification(const protocol::Identification& id);
    void showConnected(const ConnectionReport& report);
    void showPortClosed();
    /// Enables the controls that act on the encoder (keeping the firmware's rules) or
    /// disables them all.
    void enableEncoderCommands(bool on);
    /// Takes a poll reply into what the live display is to show.
    void takeReply(const PollReport& report);
    /// Asks for a drawing of what the reports changed, at the next refresh of the screen.
    void offerDrawing();
    /// Draws what the poll replies and debug frames since the last drawing changed; false
    /// when nothing on screen changed.
    bool drawReports();
    bool drawLiveDisplay();
    /// The comm indicator and the raw reply lines when they are all that changed: drawn with
    /// anything else that changes, or on their own at most every kSmallChangeMs.
    /// `comm`: replies came; `rawLines`: the raw lines changed; `withOthers`: something else
    /// changed in this drawing. False when nothing on screen changed.
    bool drawSmallChanges(bool comm, bool rawLines, bool withOthers);
    /// Draws the raw reply lines; `sameWaits`: a swap of the two labels that shows what is
    /// shown waits. False when it waited; `changed` is set when the screen changed.
    bool drawRawLines(bool sameWaits, bool& changed);
    bool showStatusFlags(std::uint16_t word);
    void showSelfCalResult(const SelfCalReport& report);
    void showSelfCalCleared();
    /// Keeps the frame for the next drawing of the chart, its label and the bars.
    void showDebugFrame(const DebugReport& report);
    /// Draws the latest frame kept, changing only what differs from what is shown.
    bool drawDebugFrame();
    bool showHarmonics(const diagnostics::DebugRecord& record, int codeLength);
    void showRecordingStarted(const std::string& fileName);
    void showRecordingStopped(std::uint32_t seconds);
    void showBox(const BoxRequest& request);
    /// Sets a check box from a report without handing the session a command back.
    static void setCheckedQuietly(QCheckBox* box, bool on);

    Platform platform_;
    std::unique_ptr<FileChooser> ownChooser_;  ///< the system's, when the platform has none
    Controls c_;
    std::unique_ptr<SessionRunner> runner_;
    TrendWindow* trendWindow_{};  ///< a window of its own, owned by this one
    /// What the poll replies since the last drawing ask the live display to show, empty where
    /// they changed nothing: the latest value of each kind, turned into text only when drawn
    /// (replies come far more often than drawings).
    struct Position {
        bool encoderError = false;
        std::int32_t singleTurnCounts = 0;
        std::int32_t countsPerRevolution = 1;
        std::int16_t turnCount = 0;
    };
    struct LiveDisplay {
        bool comm = false;      ///< replies came: the comm indicator changes
        bool rawLines = false;  ///< the raw reply lines (rawLines_) changed
        std::optional<Position> position;
        std::optional<std::uint16_t> status;
        std::optional<std::optional<std::int32_t>> speed;  ///< a speed reply; it may have none
        std::optional<std::int8_t> temperature;
        std::optional<std::uint16_t> signalLevel;
        std::optional<double> airGap;
        bool dial = false;  ///< a reply without an error asks the dial to show the angle
        std::optional<Rgb> degreeColour;
    };

    monitor::RawReplyLines rawLines_;
    LiveDisplay live_;
    /// Poll replies and debug frames come up to two hundred times a second, more often than
    /// a screen shows them: what they show is drawn once per screen refresh, the latest.
    RefreshPacer* reportPacer_{};
    std::optional<DebugReport> latestDebug_;
    /// When the comm indicator or the raw lines last changed on their own (drawSmallChanges).
    std::uint32_t smallChangeAtMs_ = 0;
    bool smallChangeOnce_ = false;
    /// A drawing is to show everything that waits, small changes too (settle()).
    bool showAll_ = false;
    std::optional<monitor::DialPoint> needleShown_;  ///< where the dial's needle ends
    float dialAngle_ = 0.0f;                         ///< the angle the dial shows
    QHash<QString, QStaticText> dialTexts_;          ///< the dial's labels, laid out
    QFont dialTextsFont_;                            ///< the font they were laid out in
    /// The connection and encoder on show; none while "not connected".
    std::optional<CommandTarget> target_;
    /// The changes handed to the session that have not reported their end: a second click on
    /// one of them is dropped. The window's own; the session only reports (changeEnded).
    std::set<std::pair<ChangeAction, std::uint64_t>> posted_;
    /// The recording's start handed to the session, cancelled when the box is unticked.
    std::shared_ptr<CancelToken> recordingBox_;
    /// The encoder a report is made for: the one identified last.
    std::optional<EncoderIdentity> reportEncoder_;
    /// The status word of the last poll reply on this connection; none before one came.
    std::optional<std::uint16_t> statusWord_;
    /// The speed of the last speed reply on this connection (rpm); none before one came.
    std::optional<std::int32_t> speed_;
    /// The status panels in the order the flags come (showStatusFlags).
    std::vector<QWidget*> statusPanels_;
    ReportSaver* reportSaver_{};
    MountingWindow* mountingWindow_{};
    CommissionWindow* commissionWindow_{};
    bool multiturn_ = false;            ///< of the encoder identified last
    bool newFirmwareControls_ = false;  ///< of the encoder identified last
    bool closing_ = false;              ///< the window is closing: no more modal boxes
    int outerWidth_ = 0;
    int outerHeight_ = 0;
};

/// The one window of the program.
extern MainWindow* mainWindow;

}  // namespace ts
