#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

namespace ts {

/// A timer that restarts only when it is switched on or given a new interval; setting the
/// state or interval it already has changes nothing. Its ticks arrive on the thread it
/// lives on, one interval apart from the moment it was switched on. A tick that falls due
/// while the thread is busy (the tick before still running) waits and comes the moment the
/// thread is free; at most one waits: the ones that fall due meanwhile are dropped, and
/// counted. The schedule keeps its step, so a slow tick now and then costs no ticks.
class IntervalTimer final : public QObject {
    Q_OBJECT
  public:
    IntervalTimer(int intervalMs, QObject* parent);
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    int interval() const { return intervalMs_; }

    /// Ticks delivered since the timer was made.
    std::uint64_t ticks() const { return ticks_; }
    /// Ticks that fell due while another one was waiting, and never came.
    std::uint64_t droppedTicks() const { return dropped_; }

  signals:
    void tick();

  private:
    using Clock = std::chrono::steady_clock;
    void restart();
    void arm(Clock::time_point now);
    void fire();

    QTimer timer_;
    int intervalMs_;
    bool enabled_ = false;
    Clock::time_point due_{};  ///< when the next tick falls due
    std::uint64_t restarts_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace ts
