/*
 * Keeps a live status word and a persistent one that collects every bit seen live since the last
 * reset, where the start-up bits are live only for startupMs_ after power-on. Each mutator except
 * reset() calls latch() first, so the bits live until then are kept before live_ or powerOnMs_
 * changes.
 */
#include "sim/status_latch.h"

namespace ts::sim {

StatusLatch::StatusLatch(std::uint16_t live, std::uint16_t startup, std::uint32_t startupMs,
                         std::uint64_t powerOnMs)
    : live_(live),
      startup_(startup),
      startupMs_(startupMs),
      powerOnMs_(powerOnMs),
      latchedUpTo_(powerOnMs) {}

std::uint16_t StatusLatch::live(std::uint64_t nowMs) const {
    const bool starting = nowMs >= powerOnMs_ && nowMs - powerOnMs_ < startupMs_;
    return static_cast<std::uint16_t>(live_ | (starting ? startup_ : 0));
}

void StatusLatch::latch(std::uint64_t nowMs) {
    // The start-up bits were live in [powerOn, powerOn + startupMs); latch them when
    // that interval meets the one not yet latched, [latchedUpTo, now].
    const std::uint64_t startupEnd = powerOnMs_ + startupMs_;
    const bool startupSeen = startupMs_ > 0 && powerOnMs_ <= nowMs && startupEnd > latchedUpTo_;
    latched_ = static_cast<std::uint16_t>(latched_ | live_ | (startupSeen ? startup_ : 0));
    // latchedUpTo_ only moves forward, so a call with an earlier time does not reopen time already
    // latched.
    if (nowMs > latchedUpTo_) latchedUpTo_ = nowMs;
}

std::uint16_t StatusLatch::persistent(std::uint64_t nowMs) {
    latch(nowMs);
    return latched_;
}

void StatusLatch::setLive(std::uint16_t live, std::uint64_t nowMs) {
    latch(nowMs);
    live_ = live;
}

void StatusLatch::reset(std::uint64_t nowMs) {
    latched_ = 0;
    latchedUpTo_ = nowMs;
}

void StatusLatch::powerOn(std::uint64_t nowMs) {
    latch(nowMs);
    powerOnMs_ = nowMs;
}

}  // namespace ts::sim
