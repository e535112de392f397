#pragma once

#include <cstdint>

namespace ts::sim {

/// The turning shaft and the encoder's zero settings. Position is a pure function of
/// time: counts moved = speed × elapsed time, so tests never wait. A shaft turned unevenly,
/// as by hand, has its speed swing about the set speed once per period:
/// speed × (1 + unevenness × sin(2π t / period)), t counted from the shaft's origin; with an
/// unevenness above 1 it turns back for a while each period.
class Shaft {
  public:
    /// `resolutionBits` 16..21; the shaft starts at `startTurns` turns plus
    /// `startPosition` counts at `originMs`.
    Shaft(int resolutionBits, double speedRpm, std::uint32_t startPosition, std::int16_t startTurns,
          std::uint64_t originMs);

    std::uint32_t countsPerTurn() const { return cpr_; }
    /// The set speed, about which an uneven shaft swings.
    double speedRpm() const { return rpm_; }
    /// The speed the shaft turns at `nowMs`, swing included: what the encoder measures.
    double speedRpmAt(std::uint64_t nowMs) const;

    /// Changes the speed from `nowMs` on; the position does not jump.
    void setSpeedRpm(double rpm, std::uint64_t nowMs);
    /// Makes the speed swing by `share` of itself either way once every `periodMs` (0: a
    /// steady shaft) from `nowMs` on; the position does not jump.
    void setUnevenness(double share, std::uint32_t periodMs, std::uint64_t nowMs);

    /// The shaft's own angle in degrees, 0 <= angle < 360: its position in the turn before
    /// any zero offset, where the ring's shape is fixed.
    double shaftDegrees(std::uint64_t nowMs) const;

    /// Single-turn position in counts, after the zero offset (0..countsPerTurn-1), read
    /// `jitter` counts off the shaft's true position.
    std::uint32_t singleTurn(std::uint64_t nowMs, int jitter = 0) const;
    /// multiturn counter: whole turns since the multiturn zero, wrapping at 16 bits, of the
    /// position read `jitter` counts off (below zero it is the turn before).
    std::int16_t turns(std::uint64_t nowMs, int jitter = 0) const;

    /// Moves the zero so that the position that now reads `counts` reads 0.
    void shiftZero(std::uint32_t counts);
    /// The present turn becomes turn 0.
    void zeroTurns(std::uint64_t nowMs);
    /// Keeps the present zero offset over a power cycle.
    void storeZero() { storedOffset_ = offset_; }
    /// Power cycle: the zero offset returns to the stored one.
    void powerCycle() { offset_ = storedOffset_; }
    /// Factory settings: no zero offset, stored or not, and no multiturn zero.
    void factoryReset();

  private:
    /// Counts moved from the base to `nowMs`, with fractions.
    long double movedCounts(std::uint64_t nowMs) const;
    std::int64_t rawCounts(std::uint64_t nowMs) const;
    std::int64_t reportedCounts(std::uint64_t nowMs) const;
    /// The time the shaft has turned by `nowMs` at its set speed: the elapsed time plus what
    /// the swings of an uneven shaft add or take.
    long double swungMs(std::uint64_t nowMs) const;

    std::uint32_t cpr_;
    double rpm_;
    double unevenness_ = 0.0;
    std::uint32_t periodMs_ = 0;
    std::uint64_t originMs_;
    std::int64_t baseCounts_;
    std::uint64_t baseMs_;
    std::uint32_t offset_ = 0;
    std::uint32_t storedOffset_ = 0;
    std::int64_t turnBase_ = 0;
};

}  // namespace ts::sim
