#pragma once

#include <QObject>
#include <atomic>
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
    /// thread of its own, never from a signal handler.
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

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread started
/// from it later, so that only the watcher receives them; ignores SIGPIPE, so that a closed
/// output is an error to handle, not the end of the process. Call before any thread
/// starts. Does nothing on Windows.
void blockTerminationSignals();

/// Hands the termination signals to `interruption` from a thread: on POSIX systems a thread
/// of its own waits for them with sigwait(); on Windows the console's control handler, which
/// the system runs on a thread of its own, takes Ctrl+C and Ctrl+Break. A second signal
/// ends the process at once.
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
