#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/refresh_pacer.h"
#include "app/trend_plot.h"
#include "session/encoder_identity.h"
#include "session/reports.h"
#include "trend/trend_sample.h"
#include "util/clock.h"

namespace ts {

class Prompter;

/// What the trend window takes from its platform; tests pass fakes.
struct TrendPlatform {
    Clock& clock;
    Prompter& prompter;
    /// Replies kept: an hour at the fastest poll rate.
    std::size_t capacity = trend::kHistoryCapacity;
    /// Wall-clock time in milliseconds since 1970 (UTC).
    std::function<std::int64_t()> wallClockMs;
    /// Asks where to export to, suggesting a file; empty: the user cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> chooseExportFile;
    /// The folder an export is suggested in.
    QString exportFolder;
};

/// The live trend: speed, temperature, signal level, air gap and the single-turn angle
/// over time, from the poll replies the window gets anyway (nothing more goes on the line).
/// A window of its own, not modal, that the main window keeps for the life of the program:
/// it records every reply while hidden too, so it shows the last hour when opened.
class TrendWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Trend";
    /// Spans offered, in milliseconds, and their captions.
    static constexpr std::array<std::int64_t, 6> kSpans = {10'000,  30'000,  60'000,
                                                           120'000, 300'000, 600'000};

    explicit TrendWindow(TrendPlatform platform, QWidget* parent = nullptr);

    /// Takes a poll reply into the trend, stamped with the time it came.
    void takeReply(const PollReport& report);
    /// The data broke off (connection lost, polling switched off): the lines break here.
    void breakOff();
    /// An encoder was found: another unit than the trend's starts a new trend.
    void connectedTo(const EncoderIdentity& encoder, bool anotherUnit);

    /// Sets how long the drawings wait at least for each other.
    void setLeastDrawingPeriodMs(int ms) { leastDrawingPeriodMs_ = ms; }

    // What a user does, also for tests.
    void setSpan(std::int64_t ms);
    void togglePause();
    void setSeriesShown(trend::Series series, bool on);
    /// Exports the visible span; false when cancelled or when writing failed (an error box).
    bool exportVisibleSpan();
    /// Draws at once what waits for its drawing.
    void flushDrawing() { pacer_->flush(); }
    /// Draws new replies together with the drawings `leader` paces (the main window's).
    void drawWith(RefreshPacer* leader) { pacer_->follow(leader); }

    // Inspection.
    TrendModel& model() { return model_; }
    TrendPlot* plot() const { return plot_; }
    QComboBox* spanBox() const { return spanBox_; }
    QPushButton* pauseButton() const { return pauseButton_; }
    QPushButton* exportButton() const { return exportButton_; }
    QCheckBox* seriesBox(trend::Series s) const { return seriesBoxes_[static_cast<int>(s)]; }
    QLabel* statusLabel() const { return statusLabel_; }
    /// Drawings that changed what is on screen.
    std::uint64_t drawings() const { return pacer_->drawings(); }
    /// A drawing waits; how long until it is due, on the platform's clock.
    bool drawingPending() const { return pacer_->pending(); }
    int drawingDueInMs() { return pacer_->dueInMs(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    /// Asks for a drawing: of what a user did, at once a drawing period after the last; of
    /// new replies (`replies`), at most once per pixel column of the time line, which is
    /// when the lanes move: more often, a drawing would mostly only grow the newest column.
    void offerDrawing(bool replies = false);
    void viewChanged();

    TrendPlatform platform_;
    TrendModel model_;
    trend::TrendClock timeLine_;
    TrendPlot* plot_{};
    QComboBox* spanBox_{};
    QPushButton* pauseButton_{};
    QPushButton* exportButton_{};
    std::array<QCheckBox*, trend::kSeriesCount> seriesBoxes_{};
    QLabel* statusLabel_{};
    RefreshPacer* pacer_{};
    int leastDrawingPeriodMs_ = 0;
    bool hasEncoder_ = false;
    EncoderIdentity encoder_;
};

}  // namespace ts
