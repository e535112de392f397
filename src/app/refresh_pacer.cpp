#include "app/refresh_pacer.h"

#include <algorithm>
#include <cmath>

#include "util/ticks.h"

namespace ts {

RefreshPacer::RefreshPacer(Clock& clock, std::function<bool()> draw, QObject* parent, int)
    : QObject(parent), clock_(clock), draw_(std::move(draw)), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RefreshPacer::draw);
}

int RefreshPacer::periodForRate(double hertz) {
    if (!(hertz >= 1.0 && hertz <= 1000.0)) hertz = 60.0;
    return static_cast<int>(std::ceil(1000.0 / hertz));
}

void RefreshPacer::follow(RefreshPacer* leader) {
    leader_ = leader;
    if (leader != nullptr) leader->followers_.emplace_back(this);
}

int RefreshPacer::dueInMs() {
    if (waitsForLeader_ && leader_ != nullptr) return leader_->dueInMs();
    if (!timer_.isActive()) return 0;
    const auto left = static_cast<std::int32_t>(dueAtMs_ - clock_.tickCount());
    return std::max(0, static_cast<int>(left));
}

void RefreshPacer::offerWithin(int waitMs) {
    // A leader that went away, or drew without this one, leaves nothing to wait for.
    if (waitsForLeader_ && (leader_ == nullptr || !leader_->pending())) waitsForLeader_ = false;
    if (waitsForLeader_) return;  // the leader's drawing, due within a period, shows this too
    const std::uint32_t now = clock_.tickCount();
    const std::uint32_t since = ticksSince(lastDrawMs_, now);
    const int earliest = !drawnOnce_ || since >= static_cast<std::uint32_t>(periodMs_)
                             ? 0
                             : periodMs_ - static_cast<int>(since);
    const int wait = std::max(earliest, waitMs);
    // The drawing due shows this too; one that waits for small changes only and is overdue
    // gives way to this one.
    const bool overdue = static_cast<std::int32_t>(dueAtMs_ - now) <= 0;
    if (timer_.isActive() && dueInMs() <= wait && !(forLater_ && overdue)) return;
    // The leader's drawing, if due within a period.
    if (leader_ != nullptr && leader_->pending() &&
        leader_->dueInMs() <= std::max(wait, periodMs_)) {
        timer_.stop();
        waitsForLeader_ = true;
        return;
    }
    if (wait == 0) {
        timer_.stop();
        draw();
        return;
    }
    dueAtMs_ = now + static_cast<std::uint32_t>(wait);
    forLater_ = waitMs > earliest;
    timer_.start(wait);
}

void RefreshPacer::flush() {
    if (!pending()) return;
    timer_.stop();
    draw();
}

void RefreshPacer::draw() {
    waitsForLeader_ = false;
    const std::uint32_t now = clock_.tickCount();
    if (draw_()) {
        drawnOnce_ = true;
        lastDrawMs_ = now;
        ++drawings_;
    }
    for (const QPointer<RefreshPacer>& follower : followers_) {
        if (follower != nullptr && follower->waitsForLeader_) follower->leaderDrew();
    }
}

void RefreshPacer::leaderDrew() {
    // Drawn in the leader's turn; one with a longer period (the trend's, a pixel column)
    // only once its own period is over, else when it is.
    waitsForLeader_ = false;
    const std::uint32_t now = clock_.tickCount();
    const std::uint32_t since = ticksSince(lastDrawMs_, now);
    if (!drawnOnce_ || leader_ == nullptr || periodMs_ <= leader_->periodMs_ ||
        since >= static_cast<std::uint32_t>(periodMs_)) {
        draw();
        return;
    }
    const int wait = periodMs_ - static_cast<int>(since);
    dueAtMs_ = now + static_cast<std::uint32_t>(wait);
    forLater_ = false;
    timer_.start(wait);
}

}  // namespace ts
