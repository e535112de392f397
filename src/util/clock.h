#pragma once

#include <cstdint>

namespace ts {

/// Time as the program sees it: a wrapping 32-bit millisecond tick count, a plain
/// sleep, and a wait that handles user-interface events until a time has passed.
/// The real clock is steady; tests use a fake whose time moves only when waited on.
class Clock {
  public:
    virtual ~Clock() = default;
    /// Milliseconds since an arbitrary origin, wrapping at 2^32.
    virtual std::uint32_t tickCount() = 0;
    /// Blocks the calling thread; handles no events.
    virtual void sleep(std::uint32_t ms) = 0;
    /// Handles pending events, then waits up to `ms` for more, handling them as they
    /// arrive. Never spins. Returns early when the application is terminating.
    virtual void waitEvents(std::uint32_t ms) = 0;
};

/// The steady system clock with the Qt event loop.
class SteadyClock final : public Clock {
  public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    void waitEvents(std::uint32_t ms) override;
};

}  // namespace ts
