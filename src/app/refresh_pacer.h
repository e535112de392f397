#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "util/clock.h"

namespace ts {

/// Paces a drawing to the screen: offer() says there is something new to show, and the
/// drawing runs at most once per refresh period. An offer that comes a period or more
/// after the last drawing draws at once; one that comes sooner is drawn when the period is
/// over, together with every offer made meanwhile, so the drawing shows the latest.
class RefreshPacer final : public QObject {
    Q_OBJECT
  public:
    /// `draw` shows the latest offer; time comes from `clock`.
    RefreshPacer(Clock& clock, std::function<void()> draw, QObject* parent = nullptr);

    /// The refresh period for a screen refreshing `hertz` times a second (60 when the
    /// screen does not say), rounded up to whole milliseconds.
    static int periodForRate(double hertz);
    void setPeriodMs(int ms) { periodMs_ = ms; }
    int periodMs() const { return periodMs_; }

    void offer();
    /// Draws at once what waits for its drawing, if anything does: before something else
    /// changes what the drawing would change.
    void flush();
    /// Something offered waits for its drawing.
    bool pending() const { return timer_.isActive() || waitsForLeader_; }

    /// Draws together with `leader` (another window fed by the same reports): an offer made
    /// while the leader's drawing is due waits for that drawing and is drawn right after it,
    /// in the same turn of the event loop. Each drawing of a window costs a wake-up and a
    /// round trip to the display besides its painting; two windows drawn in one turn share
    /// them.
    void follow(RefreshPacer* leader);
    /// Drawings made so far.
    std::uint64_t drawings() const { return drawings_; }

  private:
    void draw();

    Clock& clock_;
    std::function<void()> draw_;
    QTimer timer_;
    QPointer<RefreshPacer> leader_;
    std::vector<QPointer<RefreshPacer>> followers_;
    bool waitsForLeader_ = false;
    int periodMs_ = 17;
    bool drawnOnce_ = false;
    std::uint32_t lastDrawMs_ = 0;
    std::uint64_t drawings_ = 0;
};

}  // namespace ts
