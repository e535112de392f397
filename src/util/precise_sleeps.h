#pragma once

namespace ts {

/// While it lives, the sleeps of the thread that made it end as close to their time as the
/// system allows: on Linux the thread's timer slack (50 µs by default, which the kernel may
/// add to every sleep to group wake-ups) is 1 ns; elsewhere it changes nothing. For a loop
/// of short exchanges whose 1 ms pauses set its pace. Destroy it on the thread that made it.
class PreciseSleeps {
  public:
    PreciseSleeps();
    ~PreciseSleeps();
    PreciseSleeps(const PreciseSleeps&) = delete;
    PreciseSleeps& operator=(const PreciseSleeps&) = delete;

  private:
    long before_ = -1;  ///< the slack to put back; -1: none was changed
};

}  // namespace ts
