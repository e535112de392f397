#include "app/refresh_pacer.h"

#include <cmath>

#include "util/ticks.h"

namespace ts {

RefreshPacer::RefreshPacer(Clock& clock, std::function<void()> draw, QObject* parent)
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

void RefreshPacer::offer() {
    // A leader that went away, or drew without this one, leaves nothing to wait for.
    if (waitsForLeader_ && (leader_ == nullptr || !leader_->pending())) waitsForLeader_ = false;
    if (pending()) return;  // the drawing due shows this offer too
    if (leader_ != nullptr && leader_->pending()) {
        waitsForLeader_ = true;
        return;
    }
    const std::uint32_t since = ticksSince(lastDrawMs_, clock_.tickCount());
    if (!drawnOnce_ || since >= static_cast<std::uint32_t>(periodMs_)) {
        draw();
        return;
    }
    timer_.start(periodMs_ - static_cast<int>(since));
}

void RefreshPacer::flush() {
    if (!pending()) return;
    timer_.stop();
    draw();
}

void RefreshPacer::draw() {
    waitsForLeader_ = false;
    drawnOnce_ = true;
    lastDrawMs_ = clock_.tickCount();
    ++drawings_;
    draw_();
    for (const QPointer<RefreshPacer>& follower : followers_) {
        if (follower != nullptr) follower->flush();
    }
}

}  // namespace ts
