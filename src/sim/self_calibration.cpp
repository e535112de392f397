/*
 * Simulates the self-calibration run from the clock alone. start records a start time, and
 * statusReply first calls settle, which decides whether the run has ended by now. An arc outside
 * 180..360 fails at once with kArcOutOfRange. A run longer than the time-out ends at the time-out
 * with kTimeoutExpired plus any configured user-error bit. Any other run ends after its run time,
 * with the configured flags, eccentricity, angle and shift. Each finished run adds one to the
 * 2-bit counter, which shares status byte 2 with the flags in bits 2..6.
 */
#include "sim/self_calibration.h"

#include <algorithm>
#include <cmath>

#include "protocol/frames.h"

namespace ts::sim {

namespace {

constexpr std::uint16_t kPlainEccentricityUm = 12;
constexpr std::uint16_t kPlainEccentricityAngleDeg = 135;

/// What a calibration finds of a ring mounted off centre: its runout, rounded, in µm.
std::uint16_t eccentricityOf(const SimConfig& config) {
    if (config.eccentricityUm) return *config.eccentricityUm;
    if (config.ringRunoutUm == 0.0) return kPlainEccentricityUm;
    // The runout is rounded to whole µm and kept within the uint16 range: 7.6 gives 8.
    return static_cast<std::uint16_t>(
        std::clamp(std::nearbyint(config.ringRunoutUm), 0.0, 65535.0));
}

/// ... and where it comes closest, rounded to a whole degree, 0..359.
std::uint16_t eccentricityAngleOf(const SimConfig& config) {
    if (config.eccentricityAngleDeg) return *config.eccentricityAngleDeg;
    if (config.ringRunoutUm == 0.0) return kPlainEccentricityAngleDeg;
    // The angle is rounded, then folded into 0..359: -90.4 gives -90, then 270, and 360 gives 0.
    const double degrees = std::fmod(std::nearbyint(config.ringClosestDeg), 360.0);
    return static_cast<std::uint16_t>(degrees < 0 ? degrees + 360.0 : degrees);
}

}  // namespace

SelfCalibration::SelfCalibration(const SimConfig& config)
    : runMs_(config.selfCalMs),
      resultFlags_(config.selfCalFlags & kFlagMask),
      initialCounter_(config.selfCalCounter & kCounterMask),
      resultEccentricity_(eccentricityOf(config)),
      resultAngle_(eccentricityAngleOf(config)),
      resultShift_(config.radialShiftUm),
      counter_(initialCounter_) {}

void SelfCalibration::factoryReset() {
    arcDeg_ = kDefaultArcDeg;
    timeoutS_ = kDefaultTimeoutS;
    startedMs_.reset();
    counter_ = initialCounter_;
    flags_ = 0;
    eccentricity_ = 0;
    angle_ = 0;
    shift_ = 0;
}

void SelfCalibration::settle(std::uint64_t nowMs) {
    // With no run started, or no run time configured, the status stays as it was.
    if (!startedMs_ || !runMs_) return;  // idle, or a run that never completes
    const std::uint64_t started = *startedMs_;
    const bool arcOk = arcDeg_ >= kMinArcDeg && arcDeg_ <= kMaxArcDeg;
    const std::uint64_t timeoutMs = std::uint64_t{timeoutS_} * 1000;
    // Example: a time-out of 10 s and a run of 12000 ms end at 10000 ms; a run of 3000 ms
    // completes normally.
    const bool timesOut = arcOk && *runMs_ > timeoutMs;
    // A bad arc is refused at once; a run longer than the time-out ends at the time-out.
    const std::uint64_t endMs = started + (!arcOk ? 0 : timesOut ? timeoutMs : *runMs_);
    if (nowMs < endMs) return;

    startedMs_.reset();
    // The counter wraps from 3 to 0.
    counter_ = static_cast<std::uint8_t>((counter_ + 1) & kCounterMask);
    if (!arcOk) {
        flags_ = kArcOutOfRange;
    } else if (timesOut) {
        // A failed run leaves the previous eccentricity, angle and shift in place.
        flags_ = static_cast<std::uint8_t>(kTimeoutExpired | (resultFlags_ & kUserErrorMap));
    } else {
        flags_ = resultFlags_;
        eccentricity_ = resultEccentricity_;
        angle_ = resultAngle_;
        shift_ = resultShift_;
    }
}

ByteString SelfCalibration::statusReply(std::uint64_t nowMs) {
    settle(nowMs);
    // The signed shift is sent as 16-bit two's complement: -8 gives FF F8.
    const auto shift = static_cast<std::uint16_t>(shift_);
    // The counter (bits 0..1) and the flags (masked to 0x7C, or set from the constants) never
    // overlap, so OR joins them.
    return ByteString{protocol::kCmdSelfCalStatus,
                      static_cast<std::uint8_t>(counter_ | flags_),
                      static_cast<std::uint8_t>(eccentricity_ >> 8),
                      static_cast<std::uint8_t>(eccentricity_ & 0xFF),
                      static_cast<std::uint8_t>(angle_ >> 8),
                      static_cast<std::uint8_t>(angle_ & 0xFF),
                      static_cast<std::uint8_t>(shift >> 8),
                      static_cast<std::uint8_t>(shift & 0xFF)};
}

}  // namespace ts::sim
