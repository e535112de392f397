#include "mounting/angle_bins.h"

#include <algorithm>
#include <cmath>

namespace ts::mounting {

namespace {

/// A multiturn counter's positions wrap after 65536 turns.
constexpr double kMultiturnSpan = 65536.0 * 360.0;

/// The shortest way from `from` to `to` on a circle of `span` degrees.
double shortestStep(double from, double to, double span) {
    double step = std::fmod(to - from, span);
    if (step > span / 2) step -= span;
    if (step < -span / 2) step += span;
    return step;
}

int binOf(double angle) {
    return std::clamp(static_cast<int>(std::floor(angle)), 0, kBinCount - 1);
}

}  // namespace

AngleBins::AngleBins(int revolutions) : revolutions_(std::max(revolutions, 1)) {}

void AngleBins::take(const Reading& r) {
    ++readings_;
    if (r.encoderError || !std::isfinite(r.angleDegrees)) {
        ++errors_;
        lastPosition_.reset();
        lastTimeMs_.reset();
        lastSentMs_.reset();
        steadySteps_ = 0;
        return;
    }
    double angle = r.angleDegrees;
    if (angle < 0.0 || angle >= 360.0) angle = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    const double counterSpan = r.turns ? kMultiturnSpan : 360.0;
    const double position = r.turns ? (*r.turns + 32768) * 360.0 + angle : angle;
    // The time between the replies, and the longest the shaft can have had for the step:
    // from the command before to this reply. Negative when a reading has no time.
    const double interval =
        lastTimeMs_ && r.timeMs ? std::max(*r.timeMs - *lastTimeMs_, 0.0) : -1.0;
    const double stepTime =
        lastSentMs_ && r.timeMs ? std::max(*r.timeMs - *lastSentMs_, 0.0) : interval;
    const bool intervalPaused = interval >= 0.0 && notePace(interval);
    const bool paused =
        intervalPaused || (stepTime >= 0.0 && periodMs_ && stepTime > pauseLimitMs());
    if (paused) longestPauseMs_ = std::max(longestPauseMs_, std::max(interval, stepTime));
    if (lastPosition_) {
        const double step = shortestStep(*lastPosition_, position, counterSpan);
        travel_ += step;
        if (std::fabs(step) > kLargestStepDegrees) {
            ++longSteps_;
            longestStep_ = std::max(longestStep_, std::fabs(step));
            steadySteps_ = 0;
            if (paused) {
                if (pauses_.size() < kPausesKept) {
                    pauses_.push_back(Pause{std::max(interval, stepTime), *lastAngle_, step});
                }
                ++pauseCount_;
            } else {
                ++fastSteps_;
                // The shaft's own speed: the step over its time, which the clock's
                // granularity may show as none.
                if (interval >= 0.0) {
                    const double ms = std::max(interval, periodMs_.value_or(1.0));
                    fastestDegreesPerMs_ = std::max(fastestDegreesPerMs_, std::fabs(step) / ms);
                }
            }
        } else {
            ++steadySteps_;
        }
    }
    if (r.timeMs) {
        lastTimeMs_ = r.timeMs;
        lastSentMs_ = r.sentMs ? r.sentMs : r.timeMs;
    }
    lastPosition_ = position;
    lastAngle_ = angle;
    if (!r.signal || steadySteps_ < kSteadyStepsNeeded) return;

    Bin& b = bins_[static_cast<std::size_t>(binOf(angle))];
    const double gap = r.signal->airGapUm;
    const std::uint16_t level = r.signal->level;
    if (b.count == 0) {
        b.gapMinUm = b.gapMaxUm = gap;
        b.gapMinAt = b.gapMaxAt = b.signalMinAt = angle;
        b.signalMin = b.signalMax = level;
        ++seen_;
    } else {
        if (gap < b.gapMinUm) {
            b.gapMinUm = gap;
            b.gapMinAt = angle;
        }
        if (gap > b.gapMaxUm) {
            b.gapMaxUm = gap;
            b.gapMaxAt = angle;
        }
        if (level < b.signalMin) {
            b.signalMin = level;
            b.signalMinAt = angle;
        }
        b.signalMax = std::max(b.signalMax, level);
    }
    ++b.count;
    b.gapSumUm += gap;
    b.signalSum += level;
    b.angleSum += angle;
    if (b.passes == 0 || std::fabs(travel_ - b.passTravel) >= kNewPassDegrees) {
        ++b.passes;
        b.passTravel = travel_;
        if (b.passes == static_cast<std::uint32_t>(revolutions_)) ++done_;
    }
}

double AngleBins::pauseLimitMs() const {
    return std::max(kPauseExchanges * periodMs_.value_or(0.0), kShortestPauseMs);
}

bool AngleBins::notePace(double intervalMs) {
    if (!periodMs_) {
        periodMs_ = intervalMs;
        return false;
    }
    if (intervalMs > pauseLimitMs()) return true;
    // The usual pace: quick to follow a line that gets faster (a first exchange held up by
    // the start says little), slow to follow one that lags.
    *periodMs_ += (intervalMs - *periodMs_) / (intervalMs < *periodMs_ ? 2.0 : 16.0);
    return false;
}

std::uint32_t AngleBins::fullPasses() const {
    std::uint32_t least = bins_[0].passes;
    for (const Bin& b : bins_) least = std::min(least, b.passes);
    return least;
}

std::vector<Range> AngleBins::missing() const {
    return rangesOf(bins_, [](const Bin& b) { return !b.seen(); });
}

double highestSpeedRpm(double exchangesPerSecond) {
    if (!(exchangesPerSecond > 0.0)) return 0.0;
    return exchangesPerSecond * kLargestStepDegrees * 60.0 / 360.0;
}

}  // namespace ts::mounting
