#pragma once

#include <cstdint>
#include <optional>

#include "sim/sim_config.h"
#include "util/bytes.h"

namespace ts::sim {

/// The encoder's self-calibration: the partial arc and time-out it is given, a run that
/// completes after the configured time (or never), and the 8-byte status reply to "i".
/// Completion is worked out when the status is asked for, from the time alone.
class SelfCalibration {
  public:
    static constexpr std::uint16_t kDefaultArcDeg = 360;
    static constexpr std::uint8_t kDefaultTimeoutS = 10;
    static constexpr std::uint16_t kMinArcDeg = 180;
    static constexpr std::uint16_t kMaxArcDeg = 360;

    /// Status byte 2 bits.
    static constexpr std::uint8_t kCounterMask = 0x03;
    static constexpr std::uint8_t kTimeoutExpired = 0x04;
    static constexpr std::uint8_t kArcOutOfRange = 0x10;
    static constexpr std::uint8_t kUserErrorMap = 0x40;
    static constexpr std::uint8_t kFlagMask = 0x7C;

    explicit SelfCalibration(const SimConfig& config);

    void setArc(std::uint16_t degrees) { arcDeg_ = degrees; }
    void setTimeout(std::uint8_t seconds) { timeoutS_ = seconds; }
    /// Starts a run at `nowMs` (a run in progress starts over).
    void start(std::uint64_t nowMs) { startedMs_ = nowMs; }
    /// A run in progress stops without result (power lost).
    void abort() { startedMs_.reset(); }
    /// Back to factory settings: default arc and time-out, no result, initial counter.
    void factoryReset();

    /// "i", counter and flags, eccentricity, its angle, radial shift (big-endian).
    ByteString statusReply(std::uint64_t nowMs);

  private:
    void settle(std::uint64_t nowMs);

    std::optional<std::uint32_t> runMs_;
    std::uint8_t resultFlags_;
    std::uint8_t initialCounter_;
    std::uint16_t resultEccentricity_;
    std::uint16_t resultAngle_;
    std::int16_t resultShift_;

    std::uint16_t arcDeg_ = kDefaultArcDeg;
    std::uint8_t timeoutS_ = kDefaultTimeoutS;
    std::optional<std::uint64_t> startedMs_;

    std::uint8_t counter_;
    std::uint8_t flags_ = 0;
    std::uint16_t eccentricity_ = 0;
    std::uint16_t angle_ = 0;
    std::int16_t shift_ = 0;
};

}  // namespace ts::sim
