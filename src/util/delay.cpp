/*
 * Waits for the requested time by measuring elapsed ticks and pausing only for the remainder.
 */
#include "util/delay.h"

#include "util/clock.h"
#include "util/stop_signal.h"
#include "util/ticks.h"

namespace ts {

void delay(Clock& clock, StopSignal& stop, std::int32_t ms) {
    const std::uint32_t start = clock.tickCount();
    // Negative ms becomes 0, so the first elapsed check returns at once.
    const std::uint32_t wanted = ms > 0 ? static_cast<std::uint32_t>(ms) : 0u;
    for (;;) {
        if (stop.raised()) return;
        const std::uint32_t elapsed = ticksSince(start, clock.tickCount());
        if (elapsed >= wanted) return;
        // A pause that ends early just loops and re-reads the ticks; false means the stop was
        // raised.
        if (!clock.pause(wanted - elapsed, stop)) return;
    }
}

}  // namespace ts
