#pragma once

#include <cstdint>

namespace ts {

class Clock;

/// Waits `ms` milliseconds while handling user-interface events. Events are handled
/// at least once, also for ms <= 0. Returns at once when the application is
/// terminating. Waits on the event loop rather than spinning; the tick difference is
/// modular, so a counter wrap neither ends the wait early nor makes it endless.
void Delay(Clock& clock, std::int32_t ms);

}  // namespace ts
