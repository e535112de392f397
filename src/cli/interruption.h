#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ts {
class StopSignal;
}

namespace ts::cli {

/// An interruption from the shell (Ctrl+C, SIGTERM) as a command sees it: the session it
/// attached stops at once (every pause and box wait ends, a search stops between two
/// attempts), and interrupted() reaches the command's event loop. The command then ends
/// cleanly: it closes its recording and the port.
class Interruption final : public QObject {
    Q_OBJECT
  public:
    /// What a termination signal does. Thread-safe: the signal watcher calls it from a
    /// thread of its own, never from a signal handler. May come before the application
    /// object exists: triggered() holds from then on, and every wait looks at it first.
    void trigger();
    bool triggered() const;
    /// The stop request trigger() raises; raised at once when trigger() came first. Null
    /// detaches it before the session goes away.
    void attach(StopSignal* stop);

  signals:
    /// Queued to the thread the object lives on.
    void interrupted();

  private:
    mutable std::mutex mutex_;
    bool triggered_ = false;
    StopSignal* stop_ = nullptr;
};

/// What a termination signal means, by when it comes. The first one asks the command to end
/// cleanly. GNU timeout, a service manager and a terminal's process group deliver the same
/// request more than once at nearly the same moment (to the process, then to its group):
/// whatever comes within kRepeatWindowMs of the first is that same request. Only a request
/// made later, on its own, ends the program at once.
class SignalCounter {
  public:
    static constexpr std::uint64_t kRepeatWindowMs = 500;
    enum class Meaning {
        Interrupt,  ///< end the command cleanly
        Repeat,     ///< the first request again: nothing more to do
        EndNow,     ///< a second request: end the program at once
    };
    /// The meaning of a signal that came at `nowMs` (a steady clock's milliseconds).
    /// Thread-safe and free of locks, so that it may run in a signal or console handler.
    Meaning take(std::uint64_t nowMs);

  private:
    std::atomic<std::uint64_t> firstPlusOne_{0};
};

/// Blocks the termination signals (terminationSignals(): SIGTERM, and SIGINT and SIGHUP unless
/// they were ignored when the program started, which stay ignored) in the calling thread, and
/// so in every thread started from it later, so that only the watcher receives them; ignores
/// SIGPIPE, so that a closed
/// output is an error to handle, not the end of the process. A signal that comes while they
/// are blocked waits for the watcher, so nothing is lost however early it comes. Call first
/// thing in main, before any thread starts. Does nothing on Windows.
void blockTerminationSignals();

/// Hands the termination signals to `interruption` from a thread: on POSIX systems a thread
/// of its own waits for them with sigwait(); on Windows the console's control handler, which
/// the system runs on a thread of its own, takes Ctrl+C and Ctrl+Break. Their meaning is
/// SignalCounter's: a repeat of the first request is dropped, a later, separate one ends the
/// process at once. Start it first thing in main: it needs no application object.
class SignalWatcher {
  public:
    explicit SignalWatcher(Interruption& interruption);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    Interruption& interruption_;
    std::thread thread_;
    std::atomic<bool> quitting_{false};
};

}  // namespace ts::cli
