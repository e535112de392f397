#pragma once

#include <cstdint>

namespace ts {

class StopSignal;

/// Time as the program sees it: a wrapping 32-bit millisecond tick count, a plain sleep,
/// and a pause that a stop request ends early. The real clock is steady; tests use a fake
/// whose time moves only when slept or paused on.
class Clock {
  public:
    virtual ~Clock() = default;
    /// Milliseconds since an arbitrary origin, wrapping at 2^32.
    virtual std::uint32_t tickCount() = 0;
    /// Blocks the calling thread for `ms`.
    virtual void sleep(std::uint32_t ms) = 0;
    /// Blocks the calling thread for `ms`, or until `stop` is raised; returns false when the
    /// pause ended because of the stop (at once when it was already raised). Never spins.
    virtual bool pause(std::uint32_t ms, StopSignal& stop) = 0;
};

/// The steady system clock.
class SteadyClock final : public Clock {
  public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    bool pause(std::uint32_t ms, StopSignal& stop) override;
};

}  // namespace ts
