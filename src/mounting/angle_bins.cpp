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
        steadySteps_ = 0;
        return;
    }
    double angle = r.angleDegrees;
    if (angle < 0.0 || angle >= 360.0) angle = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    const double span = r.turns ? kMultiturnSpan : 360.0;
    const double position = r.turns ? (*r.turns + 32768) * 360.0 + angle : angle;
    // The time since the reading before; negative when either has none.
    const double elapsed = lastTimeMs_ && r.timeMs ? std::max(*r.timeMs - *lastTimeMs_, 0.0) : -1.0;
    const bool paused = elapsed >= 0.0 && notePace(elapsed);
    if (lastPosition_) {
        const double step = shortestStep(*lastPosition_, position, span);
        travel_ += step;
        if (std::fabs(step) > kLargestStepDegrees) {
            ++longSteps_;
            longestStep_ = std::max(longestStep_, std::fabs(step));
            steadySteps_ = 0;
            if (paused) {
                if (pauses_.size() < kPausesKept) {
                    pauses_.push_back(Pause{elapsed, *lastAngle_, step});
                }
                ++pauseCount_;
            } else {
                ++fastSteps_;
                // The shaft's own speed: the step over its time, which the clock's
                // granularity may show as none.
                if (elapsed >= 0.0) {
                    const double ms = std::max(elapsed, periodMs_.value_or(1.0));
                    fastestDegreesPerMs_ = std::max(fastestDegreesPerMs_, std::fabs(step) / ms);
                }
            }
        } else {
            ++steadySteps_;
        }
    }
    if (r.timeMs) lastTimeMs_ = r.timeMs;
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

bool AngleBins::notePace(double elapsedMs) {
    if (!periodMs_) {
        periodMs_ = elapsedMs;
        return false;
    }
    const double limit = std::max(kPauseExchanges * *periodMs_, kShortestPauseMs);
    if (elapsedMs > limit) {
        longestPauseMs_ = std::max(longestPauseMs_, elapsedMs);
        return true;
    }
    // The usual pace: quick to follow a line that gets faster (a first exchange held up by
    // the start says little), slow to follow one that lags.
    *periodMs_ += (elapsedMs - *periodMs_) / (elapsedMs < *periodMs_ ? 2.0 : 16.0);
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
