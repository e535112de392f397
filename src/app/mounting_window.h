#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/angle_plot.h"
#include "app/gap_gauge.h"
#include "app/limit_field.h"
#include "app/previous_check.h"
#include "app/refresh_pacer.h"
#include "mounting/verdict.h"
#include "session/encoder_identity.h"
#include "session/mount_check_report.h"
#include "session/reports.h"

namespace ts {

class Clock;
class Prompter;
class SessionRunner;

/// The mounting check's window: not modal, so the main window stays live beside it. It
/// plots the air gap and the signal level against the angle as the check reads them, with the
/// check before of the same encoder faintly behind; shows the figures, the verdict, the advice
/// (what to move, which way, how far) and what changed since the check before; starts and
/// stops the check; reads and writes the limits of the part number in its profile (the one
/// the commissioning uses, ProfileStore), refusing what turnscope-cli refuses; and saves the
/// result as CSV (one row per bin) or JSON. Its checks are its own: it shows no other front
/// end's, and while one of those has the line, Start says whose it is. While no check runs, a live
/// gauge shows the present air gap and signal level against the limits for the fitter who
/// turns the readhead's screw (the session reads "a" at least 25 times a second meanwhile).
/// It only posts commands to the session and shows what the session reports: it never waits
/// for the line.
class MountingWindow final : public QWidget {
    Q_OBJECT
  public:
    /// What the window takes from the main window.
    struct Links {
        SessionRunner& runner;
        Clock& clock;
        Prompter& prompter;
        /// The connection and encoder on show in the main window; none while not connected.
        std::function<std::optional<CommandTarget>()> target;
        /// The service log, where the check before is looked for; empty: none is kept.
        std::string serviceLogPath = {};
    };

    explicit MountingWindow(Links links, QWidget* parent = nullptr);
    /// Gives up a search of the log for the check before that still runs.
    ~MountingWindow() override;

    // Handlers.
    void start();
    void stop();
    /// Asks for a file and saves the result shown there.
    void save();
    /// Saves the result shown: JSON when `path` ends in ".json", CSV otherwise. A check judged
    /// again by other limits is saved in JSON as the check it was with its "judgement" (as
    /// the service log's line has it). False, after an error box, when it could not be
    /// written.
    bool saveTo(const QString& path);
    /// A check judged again by limits changed since it ended goes to the service log as a
    /// judgement of that check, so that the log, the files and the report say what the window
    /// shows. That happens a moment after the last edit, and at once here (before a report or
    /// another check).
    void commitJudgement();

    /// The limits the fields hold now (a field marked as unusable counts as none).
    mounting::Limits limits() const;
    /// The nominal gap of its field.
    std::optional<double> nominal() const;
    /// Why the limits cannot be used as they stand; empty when they can.
    QString limitsProblem() const;
    /// The check shown: the last report, judged by the limits of the fields.
    const std::optional<MountCheckReport>& shown() const { return shown_; }
    bool running() const { return running_; }
    /// Drawings of what the reports changed (at most one per screen refresh).
    std::uint64_t drawings() const { return pacer_->drawings(); }
    /// The check of the encoder before the one shown, drawn faintly; empty when none is known.
    const std::optional<LoggedCheck>& previous() const { return previous_; }
    /// Handles events until the service log has been searched for the check before (tests).
    bool waitForPrevious(int timeoutMs = 10000);

    // The controls, for tests and for what other windows add here.
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* saveButton() const { return save_; }
    QSpinBox* revolutionsSpin() const { return revolutions_; }
    QSpinBox* timeoutSpin() const { return timeout_; }
    LimitField* gapMinField() const { return gapMin_; }
    LimitField* gapMaxField() const { return gapMax_; }
    LimitField* gapVariationField() const { return gapVariation_; }
    LimitField* signalMinField() const { return signalMin_; }
    LimitField* gapNominalField() const { return gapNominal_; }
    QLabel* encoderLabel() const { return encoder_; }
    QLabel* verdictLabel() const { return verdict_; }
    QLabel* figuresLabel() const { return figures_; }
    QLabel* adviceLabel() const { return advice_; }
    QLabel* comparisonLabel() const { return comparison_; }
    QLabel* statusLabel() const { return status_; }
    AnglePlot* gapPlot() const { return gapPlot_; }
    AnglePlot* signalPlot() const { return signalPlot_; }
    GapGauge* gauge() const { return gauge_; }
    /// The row of Start, Stop and Save…: room for more buttons.
    QHBoxLayout* buttonRow() const { return buttons_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void takeReport(const MountCheckReport& report, bool ended);
    void takeRefusal(const MountCheckReport& report);
    /// A report of another front end's check: whether it has the line now.
    void takeOthers(const MountCheckReport& report, bool ended);
    /// A poll reply: the gauge's present gap, level and angle.
    void takeReading(const PollReport& reply);
    /// The encoder on show changed: its name, its part number's limits, the check before.
    void showEncoder();
    void limitsEdited();
    /// The check shown judged by the limits of the fields, when they can be used and are its
    /// part number's; the judgement goes to the log a moment later.
    void judgeAgain();
    /// The fields from the profile of the part number.
    void loadLimits();
    /// The fields' limits into the profile of the part number, when they can be used.
    void storeLimits();
    /// A profile stored (by this window or another): the fields show it when it is of the part
    /// number on show and holds other limits.
    void profileStored(const std::string& partNumber);
    /// Revolutions and time-out, kept for the next time.
    void storeCheckSettings();
    /// Marks the fields whose values conflict.
    void markConflicts();
    void enableButtons();
    /// Asks the session for the gauge's readings while the window shows and no check runs.
    void followGap();
    /// Looks for the check before of `encoder` in the service log, on a thread of its own.
    void findPrevious(const EncoderIdentity& encoder);
    void cancelFindPrevious();
    /// Draws what the reports since the last drawing changed.
    void draw();
    /// Where the plots mark the shaft: the angle a running check read last, else the gauge's.
    std::optional<double> presentAngle() const;
    void drawGauge();

    Links links_;
    QLabel* encoder_{};
    QPushButton* start_{};
    QPushButton* stop_{};
    QPushButton* save_{};
    QSpinBox* revolutions_{};
    QSpinBox* timeout_{};
    LimitField* gapMin_{};
    LimitField* gapMax_{};
    LimitField* gapVariation_{};
    LimitField* signalMin_{};
    LimitField* gapNominal_{};
    QLabel* limitsProblem_{};
    QLabel* verdict_{};
    QLabel* status_{};
    QLabel* figures_{};
    QLabel* advice_{};
    QLabel* comparison_{};
    AnglePlot* gapPlot_{};
    AnglePlot* signalPlot_{};
    GapGauge* gauge_{};
    QHBoxLayout* buttons_{};
    RefreshPacer* pacer_{};

    /// Its checks' owner: their reports are shown, no other's.
    const RequestOwner owner_ = RequestOwner::make("the mounting window");
    /// Whose check (another front end's) has the line now; empty: none.
    std::string lineHolder_;
    std::optional<MountCheckReport> shown_;   ///< the last report, judged by the fields' limits
    std::optional<MountCheckReport> latest_;  ///< the last report as the session sent it
    bool running_ = false;
    bool starting_ = false;   ///< Start was clicked; no report has come yet
    std::string partNumber_;  ///< of the encoder whose limits the fields hold
    EncoderIdentity encoderShown_;
    bool loadingLimits_ = false;
    /// The limits and nominal gap the service log judged the check shown by, last.
    mounting::Limits loggedLimits_;
    std::optional<double> loggedNominal_;
    /// The check shown was judged again by other limits than the log holds for it.
    bool judgementPending_ = false;
    QTimer commitTimer_;

    // The check before of the encoder on show, and the latest one known (which becomes the
    // check before when the next one starts).
    std::optional<LoggedCheck> previous_;
    std::optional<LoggedCheck> latestOfEncoder_;
    QThread* finder_{};
    std::shared_ptr<std::atomic<bool>> finderCancelled_;

    // The gauge's readings: the last few air gaps (their mean is shown), level and angle.
    std::deque<double> gaps_;
    std::optional<int> level_;
    std::optional<double> angle_;
    bool following_ = false;  ///< the session's air-gap watch is on for this window
};

}  // namespace ts
