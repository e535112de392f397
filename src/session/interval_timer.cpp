#include "session/interval_timer.h"

namespace ts {

IntervalTimer::IntervalTimer(int intervalMs, QObject* parent)
    : QObject(parent), timer_(this), intervalMs_(intervalMs) {
    timer_.setSingleShot(true);
    // Each tick is armed for its own due time, so the millisecond it is due matters.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &IntervalTimer::fire);
}

void IntervalTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) {
        restart();
    } else {
        timer_.stop();
    }
}

void IntervalTimer::setInterval(int ms) {
    if (ms == intervalMs_) return;
    intervalMs_ = ms;
    if (enabled_) restart();  // a running timer starts again with the new interval
}

void IntervalTimer::restart() {
    ++restarts_;
    const Clock::time_point now = Clock::now();
    due_ = now + std::chrono::milliseconds(intervalMs_);
    arm(now);
}

void IntervalTimer::arm(Clock::time_point now) {
    using std::chrono::ceil;
    using std::chrono::milliseconds;
    timer_.start(due_ > now ? ceil<milliseconds>(due_ - now) : milliseconds(0));
}

void IntervalTimer::fire() {
    if (!enabled_) return;
    const std::uint64_t restarts = restarts_;
    const Clock::time_point dueAt = due_;
    ++ticks_;
    emit tick();
    // Switched off, or restarted, by the tick itself: that decided what comes next.
    if (!enabled_ || restarts_ != restarts) return;
    const Clock::duration step = std::chrono::milliseconds(intervalMs_ > 0 ? intervalMs_ : 1);
    const Clock::time_point now = Clock::now();
    due_ = dueAt + step;
    if (due_ <= now) {
        // The next tick fell due while this one ran: it comes at once. Any later ones that
        // fell due behind it are dropped.
        const auto behind = static_cast<std::uint64_t>((now - due_) / step);
        dropped_ += behind;
        due_ += step * static_cast<Clock::rep>(behind);
    }
    arm(now);
}

}  // namespace ts
