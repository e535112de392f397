#include "app/exit_in_event_loop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ts {

namespace {

/// What an exit from inside the event loop runs first; empty while none is armed.
std::function<void()>& stopFirst() {
    static auto* stop = new std::function<void()>;
    return *stop;
}
std::atomic<bool> gArmed{false};

void onExit() {
    // Registered once, it runs at every exit: only one that comes while armed is ours.
    if (!gArmed.exchange(false)) return;
    stopFirst()();
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

ExitInEventLoop::ExitInEventLoop(std::function<void()> stop) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(onExit); });
    stopFirst() = std::move(stop);
    gArmed = true;
}

ExitInEventLoop::~ExitInEventLoop() {
    gArmed = false;
    stopFirst() = nullptr;
}

}  // namespace ts
