#pragma once

#include <cstdint>

namespace ts::sim {

/// The live status word and the persistent one, which holds every bit that was live at
/// any moment since it was last reset. Some bits are live only for a while after
/// power-on (the sensor starting up), so the two words differ until a reset.
class StatusLatch {
  public:
    StatusLatch(std::uint16_t live, std::uint16_t startup, std::uint32_t startupMs,
                std::uint64_t powerOnMs);

    /// The status word at `nowMs`.
    std::uint16_t live(std::uint64_t nowMs) const;
    /// Every bit live at some moment since the last reset, up to `nowMs`.
    std::uint16_t persistent(std::uint64_t nowMs);

    /// Changes the bits that are live all the time, from `nowMs` on.
    void setLive(std::uint16_t live, std::uint64_t nowMs);
    /// Forgets everything latched before `nowMs`.
    void reset(std::uint64_t nowMs);
    /// The device starts again at `nowMs`: the start-up bits are live for a while.
    void powerOn(std::uint64_t nowMs);

  private:
    void latch(std::uint64_t nowMs);

    std::uint16_t live_;
    std::uint16_t startup_;
    std::uint32_t startupMs_;
    std::uint64_t powerOnMs_;
    std::uint16_t latched_ = 0;
    std::uint64_t latchedUpTo_;
};

}  // namespace ts::sim
