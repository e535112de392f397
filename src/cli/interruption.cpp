#include "cli/interruption.h"

#include <cstdlib>

#include "util/stop_signal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace ts::cli {

void Interruption::trigger() {
    StopSignal* stop = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        triggered_ = true;
        stop = stop_;
        // Raised under the lock, so that the session cannot be detached and gone meanwhile.
        if (stop != nullptr) stop->raise();
    }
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
    if (stop_ != nullptr && triggered_) stop_->raise();
}

#ifdef _WIN32

namespace {

std::atomic<Interruption*> gInterruption{nullptr};
std::atomic<int> gSignals{0};

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    Interruption* interruption = gInterruption.load();
    if (interruption == nullptr || gSignals.fetch_add(1) > 0) return FALSE;  // the default: end
    interruption->trigger();
    return TRUE;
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, kQuitSignal}) sigaddset(&set, sig);
    return set;
}

}  // namespace

void blockTerminationSignals() {
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

SignalWatcher::SignalWatcher(Interruption& interruption) : interruption_(interruption) {
    blockTerminationSignals();
    thread_ = std::thread([this] {
        const sigset_t set = watchedSignals();
        int received = 0;
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (sig == kQuitSignal) {
                if (quitting_) return;
                continue;
            }
            // The first signal ends the command cleanly; a second one does not wait for it.
            if (received++ > 0) std::_Exit(128 + sig);
            interruption_.trigger();
        }
    });
}

SignalWatcher::~SignalWatcher() {
    quitting_ = true;
    pthread_kill(thread_.native_handle(), kQuitSignal);
    thread_.join();
}

#endif

}  // namespace ts::cli
