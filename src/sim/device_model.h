#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "sim/emission.h"
#include "sim/frame_parser.h"
#include "sim/garbage.h"
#include "sim/replies.h"
#include "sim/ring.h"
#include "sim/self_calibration.h"
#include "sim/shaft.h"
#include "sim/sim_config.h"
#include "sim/status_latch.h"

namespace ts::sim {

/// What the device received and sent, by command.
struct ModelStats {
    std::array<std::uint64_t, 256> plainReceived{};        ///< plain commands, by letter
    std::array<std::uint64_t, 256> plainAnswered{};        ///< of those, replies sent
    std::array<std::uint64_t, 256> programmingReceived{};  ///< complete programming frames
    std::uint64_t wrongRateBytes = 0;  ///< bytes received at a rate not the device's own
    std::uint64_t droppedFrames = 0;   ///< programming frames that broke off
    std::uint64_t powerCycles = 0;     ///< power cycles, factory resets not counted
};

/// The simulated encoder: consumes the bytes a host writes and produces its replies.
/// Time is passed in by the caller (milliseconds on any monotonic scale that starts at
/// or after `originMs`), so the model never waits and tests never sleep. A reply is
/// one or more emissions, each with the time after the received byte at which it goes
/// out. Not thread-safe: the caller serialises access.
class DeviceModel {
  public:
    explicit DeviceModel(SimConfig config, std::uint64_t originMs = 0);

    const SimConfig& config() const { return config_; }

    /// The rate the host has set on the line. The device answers only at its own.
    void setLineRate(std::uint32_t bitsPerSecond) { lineRate_ = bitsPerSecond; }
    std::uint32_t lineRate() const { return lineRate_; }

    /// One byte from the host, received at `nowMs`; the replies it causes.
    Emissions feed(std::uint8_t byte, std::uint64_t nowMs);
    /// Several bytes received at the same moment, in order.
    Emissions feed(const ByteString& bytes, std::uint64_t nowMs);

    /// False while an Unplugged fault acts: the device is gone and hears nothing.
    bool present(std::uint64_t nowMs) const;
    /// When present() next changes, if it ever does.
    std::optional<std::uint64_t> nextPresenceChange(std::uint64_t nowMs) const;

    /// The device loses power and starts again at `nowMs`: the zero offset goes back
    /// to the stored one, the debug access locks, a self-calibration run is lost, the
    /// start-up status bits come on again.
    void powerCycle(std::uint64_t nowMs);

    /// Arms a new fault; its window counts from `nowMs`.
    void setFault(const SimFault& fault, std::uint64_t nowMs);
    void setSpeedRpm(double rpm, std::uint64_t nowMs);
    void setErrorBit(bool error) { errorBit_ = error; }
    void setLiveStatus(std::uint16_t status, std::uint64_t nowMs);
    /// The temperature and the signal level the poll replies carry from now on.
    void setTemperature(std::int8_t celsius) { config_.temperatureC = celsius; }
    void setSignalLevel(std::uint16_t level) { config_.signalLevel = level; }
    /// The ring's mean air gap in µm from now on, as when the fitter moves the readhead: the
    /// signal level follows it (through the air-gap estimate turned round, as for a ring off
    /// centre); a move under way (--gap-ramp-to) ends, and the gap holds until set again.
    void setMeanGapUm(double um);

    ModelStats stats() const;
    bool debugUnlocked() const { return debugUnlocked_; }

    /// Called with every complete frame the device receives at its rate (the letter of a
    /// plain command, or a whole programming frame) and the time it came; none by default.
    using FrameListener = std::function<void(const ByteString& frame, std::uint64_t nowMs)>;
    void setFrameListener(FrameListener listener) { frameListener_ = std::move(listener); }

  private:
    void catchUpPower(std::uint64_t nowMs);
    std::optional<ByteString> plainReply(std::uint8_t letter, std::uint64_t nowMs);
    Emissions execute(const ReceivedCommand& command, std::uint64_t nowMs);
    void factoryReset(std::uint64_t nowMs);
    PollValues pollValues(std::uint64_t nowMs);
    ByteString nextDebugFrame(std::uint64_t nowMs);
    Emissions shape(std::optional<std::uint8_t> command, const ByteString& reply,
                    std::uint64_t nowMs);

    SimConfig config_;
    int resolutionBits_;
    bool multiturn_;
    int codeLength_;
    std::uint32_t lineRate_;

    Shaft shaft_;
    std::optional<Ring> ring_;
    std::optional<GapRamp> gapRamp_;  ///< the readhead moving; none: the ring's mean stays
    StatusLatch status_;
    SelfCalibration selfCal_;
    FrameParser parser_;
    PseudoRandom random_{0x5EED};

    std::uint64_t originMs_;  ///< the device's start, which the value step counts from
    std::uint64_t faultArmedMs_;
    std::uint64_t lastPowerOnMs_;
    bool errorBit_;
    bool unlockPending_ = false;
    bool debugUnlocked_ = false;
    std::uint32_t debugFramesSent_ = 0;
    std::uint8_t resetCount_;
    ModelStats stats_;
    FrameListener frameListener_;
};

}  // namespace ts::sim
