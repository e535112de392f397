/*
 * Backs Clock with the steady system clock: ticks are steady_clock milliseconds cut to 32 bits,
 * and pauses are the StopSignal's timed wait.
 */
#include "util/clock.h"

#include <chrono>
#include <thread>

#include "util/stop_signal.h"

namespace ts {

std::uint32_t SteadyClock::tickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeping the low 32 bits makes the count wrap about every 49.7 days, so differences must be
    // taken modulo 2^32.
    return static_cast<std::uint32_t>(ms);
}

void SteadyClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SteadyClock::pause(std::uint32_t ms, StopSignal& stop) {
    return stop.sleepFor(ms);
}

}  // namespace ts
