/*
 * Turns termination signals into a clean stop of the running command. SignalCounter classifies
 * each signal as the first request, a repeat within 500 ms, or a later one that ends the process.
 * Interruption records the request, raises the attached StopSignal and queues interrupted(). On
 * POSIX a watcher thread takes the blocked signals with sigwait(); on Windows a console control
 * handler reaches the Interruption through a global pointer.
 */
#include "cli/interruption.h"

#include <chrono>
#include <cstdlib>

#include "util/stop_signal.h"
#include "util/termination_signals.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace ts::cli {

void Interruption::trigger() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        triggered_ = true;
        // Raised under the lock, so that the session cannot be detached and gone meanwhile.
        if (stop_ != nullptr) stop_->raise();
    }
    // Queued, so the signal arrives on the object's thread although trigger() runs on the
    // watcher's, and it is sent outside the lock.
    QMetaObject::invokeMethod(
        this, [this] { emit interrupted(); }, Qt::QueuedConnection);
}

bool Interruption::triggered() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return triggered_;
}

void Interruption::attach(StopSignal* stop) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = stop;
    // An attach after trigger() raises at once, so a session attached late still stops.
    if (stop_ != nullptr && triggered_) stop_->raise();
}

SignalCounter::Meaning SignalCounter::take(std::uint64_t nowMs) {
    // The first request's time plus one, so that 0 means none yet: one atomic step, so that
    // two signals taken at once on two threads still count as one request.
    std::uint64_t first = 0;
    // On failure compare_exchange_strong loads the stored value into first. Example: a signal at
    // 1000 stores 1001 and interrupts; one at 1300 gives 1301 < 1501, a repeat; one at 1600 gives
    // 1601, not below 1501, so the program ends.
    if (firstPlusOne_.compare_exchange_strong(first, nowMs + 1)) return Meaning::Interrupt;
    return nowMs + 1 < first + kRepeatWindowMs ? Meaning::Repeat : Meaning::EndNow;
}

namespace {

std::uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

#ifdef _WIN32

namespace {

std::atomic<Interruption*> gInterruption{nullptr};
SignalCounter gCounter;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    Interruption* interruption = gInterruption.load();
    if (interruption == nullptr) return FALSE;  // the default: end
    switch (gCounter.take(steadyMs())) {
        case SignalCounter::Meaning::Interrupt:
            interruption->trigger();
            return TRUE;
        case SignalCounter::Meaning::Repeat:
            return TRUE;
        case SignalCounter::Meaning::EndNow:
            break;
    }
    return FALSE;  // the default: end
}

}  // namespace

void blockTerminationSignals() {}

SignalWatcher::SignalWatcher(Interruption& interruption) : interruption_(interruption) {
    gInterruption = &interruption_;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

SignalWatcher::~SignalWatcher() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    gInterruption = nullptr;
}

#else

namespace {

/// Sent by the watcher's owner to end its wait.
constexpr int kQuitSignal = SIGUSR2;

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : terminationSignals()) sigaddset(&set, sig);
    // The quit signal is in the set so that the destructor's pthread_kill reaches sigwait instead
    // of taking its default action.
    sigaddset(&set, kQuitSignal);
    return set;
}

}  // namespace

void blockTerminationSignals() {
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

SignalWatcher::SignalWatcher(Interruption& interruption) : interruption_(interruption) {
    // Blocked here, before the thread starts, so the new thread inherits the mask.
    blockTerminationSignals();
    thread_ = std::thread([this] {
        const sigset_t set = watchedSignals();
        SignalCounter counter;
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (sig == kQuitSignal) {
                // Only a quit signal that comes after quitting_ is set ends the loop; any earlier
                // one is ignored.
                if (quitting_) return;
                continue;
            }
            switch (counter.take(steadyMs())) {
                case SignalCounter::Meaning::Interrupt:
                    interruption_.trigger();
                    break;
                case SignalCounter::Meaning::Repeat:
                    break;
                case SignalCounter::Meaning::EndNow:
                    // _Exit skips destructors and exit handlers; the status is 128 plus the signal
                    // number.
                    std::_Exit(128 + sig);
            }
        }
    });
}

SignalWatcher::~SignalWatcher() {
    // Set before the signal is sent, so the thread sees it when sigwait returns.
    quitting_ = true;
    pthread_kill(thread_.native_handle(), kQuitSignal);
    thread_.join();
}

#endif

}  // namespace ts::cli
