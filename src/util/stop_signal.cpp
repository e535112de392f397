/*
 * One mutex guards the raised flag and every condition that waitUntil() checks. raise() and
 * update() change state under it and then wake all waiters, so no wait misses a change.
 */
#include "util/stop_signal.h"

namespace ts {

void StopSignal::raise() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        raised_ = true;
    }
    // The flag was set under the lock before the notify, so a waiter that wakes, or is just about
    // to wait, sees it.
    wake_.notify_all();
}

void StopSignal::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    raised_ = false;
}

bool StopSignal::raised() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
}

bool StopSignal::sleepFor(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A predicate wait_for returns the predicate, which is true when raised; the result is
    // therefore inverted, and a request already raised returns false without waiting.
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return raised_; });
}

void StopSignal::update(const std::function<void()>& change) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        change();
    }
    wake_.notify_all();
}

bool StopSignal::waitUntil(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return raised_ || ready(); });
    // ready() is checked again, so a stop that arrives together with readiness still reports true.
    return ready();
}

}  // namespace ts
