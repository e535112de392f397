#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ts {

/// A request to stop, seen at once by a thread that waits on it. The encoder session waits
/// here between its steps (a pause, a message box it needs closed); closing the window or
/// an interrupt from the shell raises it, and every such wait ends at once.
class StopSignal {
  public:
    /// Raises the request and wakes every wait. Thread-safe.
    void raise();
    /// Takes the request back, for an object that is used again.
    void clear();
    bool raised() const;

    /// Blocks up to `ms` milliseconds; returns false as soon as the request is raised (at
    /// once when it already is), true when the whole time has passed. Never spins.
    bool sleepFor(std::uint32_t ms);

    /// Runs `change` under the signal's lock, then wakes the waits, so that a waitUntil() on
    /// a condition `change` makes true never misses it. Thread-safe.
    void update(const std::function<void()>& change);

    /// Blocks until `ready()` holds (it is checked under the lock, whenever update() or
    /// raise() wakes the wait) or the request is raised. Returns ready().
    bool waitUntil(const std::function<bool()>& ready);

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool raised_ = false;
};

}  // namespace ts
