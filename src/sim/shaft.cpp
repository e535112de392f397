#include "sim/shaft.h"

#include <cmath>

namespace ts::sim {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    return a - floorDiv(a, b) * b;
}

}  // namespace

Shaft::Shaft(int resolutionBits, double speedRpm, std::uint32_t startPosition,
             std::int16_t startTurns, std::uint64_t originMs)
    : cpr_(std::uint32_t{1} << resolutionBits),
      rpm_(speedRpm),
      baseCounts_(std::int64_t{startTurns} * cpr_ + (startPosition % cpr_)),
      baseMs_(originMs) {}

std::int64_t Shaft::rawCounts(std::uint64_t nowMs) const {
    const std::uint64_t elapsed = nowMs > baseMs_ ? nowMs - baseMs_ : 0;
    const long double moved =
        static_cast<long double>(rpm_) * cpr_ * static_cast<long double>(elapsed) / 60000.0L;
    return baseCounts_ + static_cast<std::int64_t>(std::floor(moved));
}

std::int64_t Shaft::reportedCounts(std::uint64_t nowMs) const {
    return rawCounts(nowMs) - offset_;
}

void Shaft::setSpeedRpm(double rpm, std::uint64_t nowMs) {
    baseCounts_ = rawCounts(nowMs);
    baseMs_ = nowMs;
    rpm_ = rpm;
}

std::uint32_t Shaft::singleTurn(std::uint64_t nowMs, int jitter) const {
    return static_cast<std::uint32_t>(floorMod(reportedCounts(nowMs) + jitter, cpr_));
}

std::int16_t Shaft::turns(std::uint64_t nowMs, int jitter) const {
    const std::int64_t t = floorDiv(reportedCounts(nowMs) + jitter, cpr_) - turnBase_;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(t & 0xFFFF));
}

void Shaft::shiftZero(std::uint32_t counts) {
    offset_ = static_cast<std::uint32_t>((std::uint64_t{offset_} + counts) % cpr_);
}

void Shaft::zeroTurns(std::uint64_t nowMs) {
    turnBase_ = floorDiv(reportedCounts(nowMs), cpr_);
}

void Shaft::factoryReset() {
    offset_ = 0;
    storedOffset_ = 0;
    turnBase_ = 0;
}

}  // namespace ts::sim
