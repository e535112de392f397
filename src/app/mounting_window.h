#pragma once

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/angle_plot.h"
#include "app/refresh_pacer.h"
#include "mounting/verdict.h"
#include "session/encoder_identity.h"
#include "session/mount_check_report.h"

namespace ts {

class Clock;
class Prompter;
class SessionRunner;

/// The mounting check's window: not modal, so the main window stays live beside it. It
/// plots the air gap and the signal level against the angle as the check reads them, shows
/// the figures and the verdict, starts and stops the check, keeps the limits for each part
/// number, and saves the result as CSV (one row per bin) or JSON. It only posts commands to
/// the session and shows what the session reports: it never waits for the line.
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
    };

    explicit MountingWindow(Links links, QWidget* parent = nullptr);

    // Handlers.
    void start();
    void stop();
    /// Asks for a file and saves the result shown there.
    void save();
    /// Saves the result shown: JSON when `path` ends in ".json", CSV otherwise. False, after
    /// an error box, when it could not be written.
    bool saveTo(const QString& path);

    /// The limits the fields hold now.
    mounting::Limits limits() const;
    /// The check shown: the last report, judged by the limits of the fields.
    const std::optional<MountCheckReport>& shown() const { return shown_; }
    bool running() const { return running_; }
    /// Drawings of what the reports changed (at most one per screen refresh).
    std::uint64_t drawings() const { return pacer_->drawings(); }

    // The controls, for tests and for what other windows add here.
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* saveButton() const { return save_; }
    QSpinBox* revolutionsSpin() const { return revolutions_; }
    QSpinBox* timeoutSpin() const { return timeout_; }
    QDoubleSpinBox* gapMinSpin() const { return gapMin_; }
    QDoubleSpinBox* gapMaxSpin() const { return gapMax_; }
    QDoubleSpinBox* gapVariationSpin() const { return gapVariation_; }
    QSpinBox* signalMinSpin() const { return signalMin_; }
    QLabel* encoderLabel() const { return encoder_; }
    QLabel* verdictLabel() const { return verdict_; }
    QLabel* figuresLabel() const { return figures_; }
    QLabel* statusLabel() const { return status_; }
    AnglePlot* gapPlot() const { return gapPlot_; }
    AnglePlot* signalPlot() const { return signalPlot_; }
    /// The row of Start, Stop and Save…: room for more buttons.
    QHBoxLayout* buttonRow() const { return buttons_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void takeReport(const MountCheckReport& report, bool ended);
    void takeRefusal(const MountCheckReport& report);
    /// The encoder on show changed: its name and its part number's limits.
    void showEncoder();
    void limitsEdited();
    void loadLimits();
    void enableButtons();
    /// Draws what the reports since the last drawing changed.
    void draw();
    QString settingsGroup() const;

    Links links_;
    QLabel* encoder_{};
    QPushButton* start_{};
    QPushButton* stop_{};
    QPushButton* save_{};
    QSpinBox* revolutions_{};
    QSpinBox* timeout_{};
    QDoubleSpinBox* gapMin_{};
    QDoubleSpinBox* gapMax_{};
    QDoubleSpinBox* gapVariation_{};
    QSpinBox* signalMin_{};
    QLabel* verdict_{};
    QLabel* status_{};
    QLabel* figures_{};
    AnglePlot* gapPlot_{};
    AnglePlot* signalPlot_{};
    QHBoxLayout* buttons_{};
    RefreshPacer* pacer_{};
    /// While a check runs the plots are drawn at least this often, reports or not.
    QTimer heartbeat_;
    std::uint64_t drawingsAtBeat_ = 0;

    std::optional<MountCheckReport> shown_;   ///< the last report, judged by the fields' limits
    std::optional<MountCheckReport> latest_;  ///< the last report as the session sent it
    bool running_ = false;
    bool starting_ = false;   ///< Start was clicked; no report has come yet
    std::string partNumber_;  ///< of the encoder whose limits the fields hold
    bool loadingLimits_ = false;
};

}  // namespace ts
