#pragma once

#include <cstdint>

namespace ts {

class Clock;
class StopSignal;

/// Waits `ms` milliseconds (nothing for ms <= 0) on the session's thread, where a sequence
/// of the encoder session waits between its steps. Runs nothing else meanwhile: commands
/// and timer ticks wait their turn until the sequence has ended. Returns at once when
/// `stop` is raised (the program is closing). The tick difference is modular, so a counter
/// wrap neither ends the wait early nor makes it endless. Never spins.
void delay(Clock& clock, StopSignal& stop, std::int32_t ms);

}  // namespace ts
