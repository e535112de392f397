#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/encoder_state.h"
#include "app/widgets.h"
#include "diagnostics/debug_frame.h"
#include "link/port_catalog.h"
#include "link/serial_line.h"
#include "monitor/raw_reply_lines.h"
#include "util/clock.h"
#include "util/number_format.h"

namespace ts {

class Prompter;
namespace diagnostics {
class RecordingFile;
}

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
};

/// The one window: owns the controls, the serial port, the encoder state and the two
/// timers. Handlers and named operations keep their established names; what they
/// compute comes from the pure code of the subsystem folders.
class TMainForm final : public QWidget {
    Q_OBJECT
  public:
    /// Design-time caption; FormCreate appends the version.
    static constexpr const char* kCaption = "Turnscope for Vemra-2 Asnychronous Serial (UART)";

    explicit TMainForm(Platform platform, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Start-up, shut-down and shortcuts.
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Serial link.
    int SendReceive(SerialLine* port, const ByteString& command, int expected, ByteString& reply);
    void CloseComPort();
    void InitTimerTimer();
    bool BeriVerzijo();

    // Polling and display.
    void TimerBeriEnkoderTimer();
    void BeriPozicijo();
    void cbBeriEnkoderClick();
    void seDelayChange();
    void DecodeReply(std::uint8_t k);
    void PaintBoxKotPaint(QPainter& canvas);

    // Maintenance.
    void btnMTzeroClick();
    void btnSTzeroClick();
    void btnResetFactoryClick();
    void btnResetPersistentStatusClick();
    void btnStartSelfCalClick();

    // Diagnostics.
    void btnDebugUnlockClick();
    void btnDebugReadClick();
    void ShowHarmonics();
    void cbShranjujMeritveDebugClick();

    /// Outer window size, as the shortcuts and start-up set it; the client area is this
    /// less the frame, so the compact size hides the diagnostic column and recording row.
    int outerWidth() const { return outerWidth_; }
    int outerHeight() const { return outerHeight_; }
    void setOuterSize(int width, int height);

    // Inspection for tests and the program's own glue.
    EncoderState& state() { return state_; }
    const Controls& controls() const { return c_; }
    SerialLine* ComID() const { return ComID_.get(); }
    FormTimer& InitTimer() { return *InitTimer_; }
    FormTimer& TimerBeriEnkoder() { return *TimerBeriEnkoder_; }
    const diagnostics::DebugRecord& debugRecord() const { return DebugRecord_; }
    bool recording() const { return ShraniFajl_ != nullptr; }

    /// Runs `body` as an event handler: an exception aborts it and is shown in an error
    /// box with its text; the program goes on. No exception reaches Qt.
    void guarded(const std::function<void()>& body);

    static constexpr int kFrameWidth = 8;    ///< outer width less client width
    static constexpr int kFrameHeight = 27;  ///< outer height less client height

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectHandlers();
    /// Stops polling for a maintenance sequence; returns whether it was on.
    bool pollingPauseBegin();
    /// Puts "Read encoder" back as it was; ticking it restarts the cycle at its first command.
    void pollingPauseEnd(bool wasTicked);
    void sendProgramming(const ByteString& frame);
    void appendRecordingRow();
    NumberFormat numberFormat() const;
    void ShowStatusFlags(std::uint16_t word);

    Platform platform_;
    Controls c_;
    EncoderState state_;
    std::unique_ptr<SerialLine> ComID_;
    std::unique_ptr<diagnostics::RecordingFile> ShraniFajl_;
    diagnostics::DebugRecord DebugRecord_{};
    monitor::RawReplyLines rawLines_;
    FormTimer* InitTimer_{};
    FormTimer* TimerBeriEnkoder_{};
    int outerWidth_ = 0;
    int outerHeight_ = 0;
    bool searching_ = false;        ///< inside InitTimerTimer
    std::uint64_t connection_ = 0;  ///< counts every opening and closing of the port
};

/// The one window of the program.
extern TMainForm* MainForm;

}  // namespace ts
