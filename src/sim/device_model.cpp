/*
 * Simulates the encoder's side of the line. feed first replays any power cycle an ended unplug
 * implies, ignores bytes while unplugged, and answers every byte with silence or garbage at a
 * wrong line rate. Otherwise it hands bytes to the frame parser. A plain command goes to
 * plainReply (identification, self-calibration status, debug echo and frame, otherwise a poll
 * reply from pollValues) and then through fault shaping. A programming frame changes state in
 * execute, and only the debug unlock answers it. Power cycles and factory resets clear parts of
 * the shaft, status, self-calibration and unlock state.
 */
#include "sim/device_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "protocol/frames.h"
#include "sim/debug_signal.h"
#include "sim/faults.h"

namespace ts::sim {

namespace {

// Poll speeds are clamped to ±8388607, which is (1 << 23) - 1.
constexpr std::int32_t kSpeedMax = (1 << 23) - 1;

// Reads the payload as an unsigned big-endian number: bytes 01 02 give 258. An empty payload gives
// 0, and of a longer payload only the last four bytes survive the shifts.
std::uint32_t bigEndian(const ByteString& bytes) {
    std::uint32_t v = 0;
    for (const std::uint8_t b : bytes) v = (v << 8) | b;
    return v;
}

}  // namespace

// config_ is moved in first, and the members after it read from config_; this works because
// config_ is declared before them.
DeviceModel::DeviceModel(SimConfig config, std::uint64_t originMs)
    : config_(std::move(config)),
      resolutionBits_(effectiveResolutionBits(config_)),
      multiturn_(isMultiturn(config_)),
      codeLength_(effectiveCodeLength(config_)),
      lineRate_(config_.baudRate),
      shaft_(resolutionBits_, config_.speedRpm, config_.startPosition, config_.startTurns,
             originMs),
      ring_(ringOf(config_)),
      status_(config_.liveStatus, config_.startupStatus, config_.startupStatusMs, originMs),
      selfCal_(config_),
      parser_(config_.frameGapMs),
      originMs_(originMs),
      faultArmedMs_(originMs),
      lastPowerOnMs_(originMs),
      errorBit_(config_.errorBit),
      resetCount_(config_.resetCount) {
    shaft_.setUnevenness(config_.unevenness, config_.unevenPeriodMs, originMs);
    // A gap ramp runs from the ring's current mean to the target, starting with the value step
    // (stepAfterMs, or at once). Without a ring, no ramp is set.
    if (ring_ && config_.gapRampToUm) {
        gapRamp_ = GapRamp{ring_->meanGapUm, *config_.gapRampToUm,
                           originMs + config_.stepAfterMs.value_or(0), config_.gapRampMs};
    }
}

// Setting a gap by hand ends any ramp. Without a ring, one is built from a copy of the config
// centred on the new gap.
void DeviceModel::setMeanGapUm(double um) {
    gapRamp_.reset();
    if (!ring_) {
        SimConfig centred = config_;
        centred.airGapUm = um;
        ring_ = ringOf(centred);
    }
    ring_->meanGapUm = um;
}

bool DeviceModel::present(std::uint64_t nowMs) const {
    return !(config_.fault.mode == FaultMode::Unplugged &&
             faultActive(config_.fault, faultArmedMs_, nowMs));
}

std::optional<std::uint64_t> DeviceModel::nextPresenceChange(std::uint64_t nowMs) const {
    if (config_.fault.mode != FaultMode::Unplugged) return std::nullopt;
    return nextFaultChange(config_.fault, faultArmedMs_, nowMs);
}

void DeviceModel::catchUpPower(std::uint64_t nowMs) {
    // A device that was unplugged and is back has been through a power cycle, at the
    // moment the cable came back.
    const SimFault& f = config_.fault;
    // Only an Unplugged fault with an end implies a power cycle; an open-ended unplug never comes
    // back.
    if (f.mode != FaultMode::Unplugged || !f.forMs) return;
    // Armed at 1000, after 500, for 2000: the cable is back at 3500. From then on, the first feed
    // runs one power cycle dated 3500, and lastPowerOnMs_ keeps it from running again.
    const std::uint64_t back = faultArmedMs_ + f.afterMs + *f.forMs;
    if (back <= nowMs && lastPowerOnMs_ < back) powerCycle(back);
}

void DeviceModel::powerCycle(std::uint64_t nowMs) {
    shaft_.powerCycle();
    status_.powerOn(nowMs);
    selfCal_.abort();
    parser_.reset();
    unlockPending_ = false;
    debugUnlocked_ = false;
    ++resetCount_;
    lastPowerOnMs_ = nowMs;
    ++stats_.powerCycles;
}

void DeviceModel::factoryReset(std::uint64_t nowMs) {
    shaft_.factoryReset();
    status_.reset(nowMs);
    status_.powerOn(nowMs);
    selfCal_.factoryReset();
    unlockPending_ = false;
    debugUnlocked_ = false;
    ++resetCount_;
}

void DeviceModel::setFault(const SimFault& fault, std::uint64_t nowMs) {
    config_.fault = fault;
    faultArmedMs_ = nowMs;
}

void DeviceModel::setSpeedRpm(double rpm, std::uint64_t nowMs) {
    shaft_.setSpeedRpm(rpm, nowMs);
    config_.speedRpm = rpm;
}

void DeviceModel::setLiveStatus(std::uint16_t status, std::uint64_t nowMs) {
    status_.setLive(status, nowMs);
    config_.liveStatus = status;
}

ModelStats DeviceModel::stats() const {
    ModelStats s = stats_;
    s.droppedFrames = parser_.droppedFrames();
    return s;
}

Emissions DeviceModel::feed(const ByteString& bytes, std::uint64_t nowMs) {
    Emissions out;
    for (const std::uint8_t b : bytes) {
        Emissions e = feed(b, nowMs);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

Emissions DeviceModel::feed(std::uint8_t byte, std::uint64_t nowMs) {
    catchUpPower(nowMs);
    if (!present(nowMs)) return {};
    // A wrong rate also resets the parser, so a partly received frame is lost.
    if (lineRate_ != config_.baudRate) {
        // At a wrong rate no command is recognised. Every byte makes a burst as long as
        // an identification, so a host asking "v" gets a full reply it must reject.
        parser_.reset();
        ++stats_.wrongRateBytes;
        if (config_.wrongRate == WrongRateMode::Silence) return {};
        return {Emission{garbageBytes(random_, protocol::kIdentReplyLength), config_.replyDelayMs}};
    }
    const auto command = parser_.feed(byte, nowMs);
    if (!command) return {};
    // The listener sees every parsed frame before it acts, including frames that get no reply.
    if (frameListener_) frameListener_(frameBytes(*command), nowMs);
    if (command->kind == ReceivedCommand::Kind::Programming) {
        ++stats_.programmingReceived[command->code];
        return execute(*command, nowMs);
    }
    ++stats_.plainReceived[command->code];
    // A plain command without a reply (a locked debug frame) counts as received only. Shaping can
    // also drop a reply, so answered counts only non-empty emissions.
    const auto reply = plainReply(command->code, nowMs);
    if (!reply) return {};
    Emissions out = shape(command->code, *reply, nowMs);
    if (!out.empty()) ++stats_.plainAnswered[command->code];
    return out;
}

Emissions DeviceModel::shape(std::optional<std::uint8_t> command, const ByteString& reply,
                             std::uint64_t nowMs) {
    const SimFault& f = config_.fault;
    const bool hit = faultActive(f, faultArmedMs_, nowMs) && faultHits(f, command);
    return shapeReply(f, hit, reply, config_.replyDelayMs, random_);
}

PollValues DeviceModel::pollValues(std::uint64_t nowMs) {
    PollValues v;
    const int noise = static_cast<int>(config_.positionNoise);
    // One jitter draw goes to both the single-turn and the turn reading, and none is drawn without
    // noise.
    const int jitter = noise > 0 ? random_.uniform(-noise, noise) : 0;
    v.position = PositionWord{resolutionBits_, multiturn_, shaft_.singleTurn(nowMs, jitter),
                              shaft_.turns(nowMs, jitter), errorBit_};
    v.status = status_.live(nowMs);
    v.persistentStatus = status_.persistent(nowMs);
    // The speed is rounded to whole rpm, then clamped to the ±kSpeedMax range.
    const double rpm = std::round(shaft_.speedRpmAt(nowMs));
    v.speed = static_cast<std::int32_t>(std::clamp(rpm, -double{kSpeedMax}, double{kSpeedMax}));
    v.temperature = config_.temperatureC;
    // A running ramp moves the ring's mean only here, at poll time.
    if (ring_ && gapRamp_) ring_->meanGapUm = gapRamp_->meanGapUm(nowMs);
    // With a ring, the level follows the gap at the shaft's current angle; without one, the
    // configured level is used.
    v.signalLevel =
        ring_ ? ring_->levelFor(ring_->gapUm(shaft_.shaftDegrees(nowMs))) : config_.signalLevel;
    // Once stepAfterMs has passed since the origin, the step values replace the temperature and
    // level just set.
    if (config_.stepAfterMs && nowMs >= originMs_ + *config_.stepAfterMs) {
        if (config_.stepTemperatureC) v.temperature = *config_.stepTemperatureC;
        if (config_.stepSignalLevel) v.signalLevel = *config_.stepSignalLevel;
    }
    return v;
}

ByteString DeviceModel::nextDebugFrame(std::uint64_t nowMs) {
    // The phase follows the shaft, 64 code periods to the turn, so the plot moves with it.
    const std::uint32_t period = shaft_.countsPerTurn() / 64;
    const std::uint32_t st = shaft_.singleTurn(nowMs);
    const double phase = 2.0 * std::numbers::pi * (st % period) / period;
    DebugFrameFields f;
    f.samples = debugSamples(codeLength_, config_.debugAmplitude, config_.debugNoise, phase,
                             debugFramesSent_++);
    f.absPos = st;
    f.decodSelect = config_.decodSelect;
    f.codeA = config_.codeA;
    f.codeB = config_.codeB;
    f.mcuTemp = config_.mcuTemp;
    f.cycleTime = config_.cycleTime;
    f.status = config_.debugStatus;
    f.vdda = config_.vdda;
    f.resetCount = resetCount_;
    return debugFrame(f);
}

std::optional<ByteString> DeviceModel::plainReply(std::uint8_t letter, std::uint64_t nowMs) {
    switch (letter) {
        case protocol::kCmdIdent:
            return identificationReply(config_);
        case protocol::kCmdSelfCalStatus:
            return selfCal_.statusReply(nowMs);
        case protocol::kCmdDebugEcho:
            // An echo unlocks only after an unlock frame since the last reset. Any echo clears the
            // pending state.
            if (unlockPending_) debugUnlocked_ = true;
            unlockPending_ = false;
            return ByteString{protocol::kCmdDebugEcho};
        case protocol::kCmdDebugFrame:
            // A locked debug frame gets no reply at all.
            if (config_.debugNeedsUnlock && !debugUnlocked_) return std::nullopt;
            return nextDebugFrame(nowMs);
        default:
            // Every other letter is handled as a poll; pollReply decides what it answers.
            return pollReply(letter, pollValues(nowMs));
    }
}

// Programming frames get no reply except the unlock. Its reply is shaped with no command letter,
// so a fault limited to listed commands never hits it.
Emissions DeviceModel::execute(const ReceivedCommand& command, std::uint64_t nowMs) {
    const ByteString& p = command.payload;
    switch (command.code) {
        case protocol::kCmdMultiturnZero:
            shaft_.zeroTurns(nowMs);
            break;
        case protocol::kCmdZeroOffset:
            shaft_.shiftZero(bigEndian(p));
            break;
        case protocol::kCmdSave:
            shaft_.storeZero();
            break;
        case protocol::kCmdFactoryReset:
            factoryReset(nowMs);
            break;
        case protocol::kCmdPersistentReset:
            status_.reset(nowMs);
            break;
        case protocol::kCmdPartialArc:
            // The arc keeps the low 16 bits of the payload.
            selfCal_.setArc(static_cast<std::uint16_t>(bigEndian(p)));
            break;
        case protocol::kCmdTimeout:
            // An empty timeout payload sets 0.
            selfCal_.setTimeout(p.empty() ? 0 : p[0]);
            break;
        case protocol::kCmdStartSelfCal:
            selfCal_.start(nowMs);
            break;
        case protocol::kCmdDebugUnlock:
            unlockPending_ = true;
            return shape(std::nullopt, debugUnlockReply(), nowMs);
        default:
            break;
    }
    return {};
}

}  // namespace ts::sim
