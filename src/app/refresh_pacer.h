#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "util/clock.h"

namespace ts {

/// Paces a drawing to the screen: offer() says there may be something new to show, and the
/// drawing runs at most once per refresh period. An offer that comes a period or more after
/// the last drawing draws at once; one that comes sooner is drawn when the period is over,
/// together with every offer made meanwhile, so the drawing shows the latest. A drawing says
/// whether it changed anything on screen: one that changed nothing was no drawing, and the
/// next change is drawn at once.
class RefreshPacer final : public QObject {
    Q_OBJECT
  public:
    /// `draw` shows the latest offer and returns whether it changed what is on screen (one
    /// that returns nothing always changes it); time comes from `clock`.
    template <typename Draw>
    RefreshPacer(Clock& clock, Draw draw, QObject* parent = nullptr)
        : RefreshPacer(clock, changes(std::move(draw)), parent, 0) {}

    /// The refresh period for a screen refreshing `hertz` times a second (60 when the
    /// screen does not say), rounded up to whole milliseconds.
    static int periodForRate(double hertz);
    void setPeriodMs(int ms) { periodMs_ = ms; }
    int periodMs() const { return periodMs_; }

    void offer() { offerWithin(0); }
    /// Something to show that may wait up to `waitMs`: it is drawn with any drawing before
    /// then, or then at the latest.
    void offerWithin(int waitMs);
    /// Draws at once what waits for its drawing, if anything does: before something else
    /// changes what the drawing would change.
    void flush();
    /// Something offered waits for its drawing.
    bool pending() const { return timer_.isActive() || waitsForLeader_; }
    /// Milliseconds on the clock until the drawing that waits is due; meaningful while
    /// pending() (a follower's drawing is due with its leader's).
    int dueInMs();

    /// Draws together with `leader` (another window fed by the same reports): an offer made
    /// while the leader's drawing is due within a period waits for that drawing and is drawn
    /// right after it, in the same turn of the event loop. Each drawing of a window costs a
    /// wake-up and a round trip to the display besides its painting; two windows drawn in one
    /// turn share them.
    void follow(RefreshPacer* leader);
    /// Drawings made so far that changed what is on screen.
    std::uint64_t drawings() const { return drawings_; }

  private:
    RefreshPacer(Clock& clock, std::function<bool()> draw, QObject* parent, int);
    template <typename Draw>
    static std::function<bool()> changes(Draw draw) {
        if constexpr (std::is_same_v<std::invoke_result_t<Draw&>, bool>) {
            return draw;
        } else {
            return [draw = std::move(draw)]() mutable {
                draw();
                return true;
            };
        }
    }
    void draw();
    /// The leader this one waits for has drawn: this one draws in the same turn.
    void leaderDrew();

    Clock& clock_;
    std::function<bool()> draw_;
    QTimer timer_;
    std::uint32_t dueAtMs_ = 0;  ///< when the timer fires, on the clock
    bool forLater_ = false;      ///< the timer waits for what may wait (offerWithin)
    QPointer<RefreshPacer> leader_;
    std::vector<QPointer<RefreshPacer>> followers_;
    bool waitsForLeader_ = false;
    int periodMs_ = 17;
    bool drawnOnce_ = false;
    std::uint32_t lastDrawMs_ = 0;
    std::uint64_t drawings_ = 0;
};

}  // namespace ts
