/*
 * Computes the shaft position as a pure function of time. It is a base count at a base time, plus
 * the counts moved since, taken from the set speed and, for an uneven shaft, from the integral of
 * its speed swing. Changing the speed or the unevenness first folds the counts moved so far into
 * the base, so the position never jumps. Reported positions subtract the zero offset, and turns
 * also subtract the multiturn base; floor division and modulo place negative counts in the turn
 * below zero.
 */
#include "sim/shaft.h"

#include <cmath>
#include <numbers>

namespace ts::sim {

namespace {

// C++ division truncates toward zero, so the quotient steps down when the signs differ and the
// division is not exact: floorDiv(-1, 4) = -1, and floorMod(-1, 4) = 3.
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
      originMs_(originMs),
      baseCounts_(std::int64_t{startTurns} * cpr_ + (startPosition % cpr_)),
      baseMs_(originMs) {}

long double Shaft::swungMs(std::uint64_t nowMs) const {
    // Times before the origin count as 0.
    const long double t = nowMs > originMs_ ? static_cast<long double>(nowMs - originMs_) : 0.0L;
    if (unevenness_ == 0.0 || periodMs_ == 0) return t;
    // The integral of 1 + u sin(2 pi t / P) from the origin.
    const long double w = 2.0L * std::numbers::pi_v<long double> / periodMs_;
    // The added term peaks at 2u/w = u·P/π, half a period in.
    return t + unevenness_ * (1.0L - std::cos(w * t)) / w;
}

double Shaft::speedRpmAt(std::uint64_t nowMs) const {
    if (unevenness_ == 0.0 || periodMs_ == 0) return rpm_;
    // The derivative of swungMs(): 1 + u sin(2 pi t / P), t counted from the origin.
    const double t = nowMs > originMs_ ? static_cast<double>(nowMs - originMs_) : 0.0;
    return rpm_ * (1.0 + unevenness_ * std::sin(2.0 * std::numbers::pi * t / periodMs_));
}

long double Shaft::movedCounts(std::uint64_t nowMs) const {
    if (nowMs <= baseMs_) return 0.0L;
    const long double turned = swungMs(nowMs) - swungMs(baseMs_);
    // Example: 6 rpm at 2^19 counts per turn over 10000 ms gives 6 × 524288 × 10000 / 60000 =
    // 524288 counts, one turn.
    return static_cast<long double>(rpm_) * cpr_ * turned / 60000.0L;
}

std::int64_t Shaft::rawCounts(std::uint64_t nowMs) const {
    // Floor keeps fractional motion from rounding up; negative motion floors toward the lower
    // count.
    return baseCounts_ + static_cast<std::int64_t>(std::floor(movedCounts(nowMs)));
}

double Shaft::shaftDegrees(std::uint64_t nowMs) const {
    const long double counts = static_cast<long double>(baseCounts_) + movedCounts(nowMs);
    const long double turn = std::fmod(counts, static_cast<long double>(cpr_));
    const double degrees = static_cast<double>((turn < 0 ? turn + cpr_ : turn) * 360.0L / cpr_);
    // Rounding the long double down to a double can yield exactly 360, which is folded to 0.
    return degrees >= 360.0 ? 0.0 : degrees;
}

std::int64_t Shaft::reportedCounts(std::uint64_t nowMs) const {
    return rawCounts(nowMs) - offset_;
}

void Shaft::setSpeedRpm(double rpm, std::uint64_t nowMs) {
    // The base must take in the motion at the old speed before rpm_ changes, or the position would
    // jump.
    baseCounts_ = rawCounts(nowMs);
    baseMs_ = nowMs;
    rpm_ = rpm;
}

void Shaft::setUnevenness(double share, std::uint32_t periodMs, std::uint64_t nowMs) {
    // The swing's phase stays tied to originMs_, since swungMs always counts from the origin.
    baseCounts_ = rawCounts(nowMs);
    baseMs_ = nowMs;
    unevenness_ = share;
    periodMs_ = periodMs;
}

std::uint32_t Shaft::singleTurn(std::uint64_t nowMs, int jitter) const {
    // The jitter is added before wrapping: count 0 with jitter -1 reads countsPerTurn - 1.
    return static_cast<std::uint32_t>(floorMod(reportedCounts(nowMs) + jitter, cpr_));
}

std::int16_t Shaft::turns(std::uint64_t nowMs, int jitter) const {
    const std::int64_t t = floorDiv(reportedCounts(nowMs) + jitter, cpr_) - turnBase_;
    // Wraps to 16 bits: turn 65536 reads 0, and turn -1 reads -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(t & 0xFFFF));
}

void Shaft::shiftZero(std::uint32_t counts) {
    // The offset stays within 0..countsPerTurn-1; the 64-bit sum cannot overflow.
    offset_ = static_cast<std::uint32_t>((std::uint64_t{offset_} + counts) % cpr_);
}

void Shaft::zeroTurns(std::uint64_t nowMs) {
    // The turn of the present reported position becomes the base, so turns() reads 0 until the
    // next turn boundary.
    turnBase_ = floorDiv(reportedCounts(nowMs), cpr_);
}

void Shaft::factoryReset() {
    offset_ = 0;
    storedOffset_ = 0;
    turnBase_ = 0;
}

}  // namespace ts::sim
