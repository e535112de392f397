#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace ts {
class StopSignal;
}

namespace ts::servicelog {

/// Where a line handed to the WriterThread stands.
enum class LineState {
    Written,  ///< on the disk (or, for a probe: the file can be opened)
    Failed,   ///< the system refused it, or the lock stayed taken; nothing of it is in the file
    Waiting,  ///< not done yet when the wait ended: the storage is slow or hangs
};

/// Writes the service log's lines on a thread of its own, one after the other in the order
/// handed over, so that a lock held by another program or a storage that stops answering (a
/// network folder) never holds the caller for longer than it chooses to wait. Each line's
/// lock is waited for until its own deadline at most; a line whose write hangs is written
/// whenever the storage answers again, and the lines after it wait their turn.
///
/// Thread-safe. The thread starts with the first line. When the object goes, lines still
/// queued get a short while to be written; a thread that hangs in the storage is then left to
/// itself (it holds nothing of this object), so closing the program never waits for a
/// network folder.
class WriterThread {
  public:
    explicit WriterThread(std::string path);
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    /// Hands `bytes` (whole lines; empty: only whether the file can be opened) over to the
    /// thread; the thread gives up waiting for the file's lock `lockWait` from now. Returns
    /// the line's ticket.
    struct Line;
    std::shared_ptr<Line> write(std::string bytes, std::chrono::milliseconds lockWait);

    /// Waits until `line` is done, `wait` has passed, or `stop` (when given) is raised. The
    /// system's reason for a failure goes to `reason`.
    static LineState waitFor(const std::shared_ptr<Line>& line, std::chrono::milliseconds wait,
                             const StopSignal* stop, std::string& reason);

    /// Waits up to `wait` until every line handed over is done; true when they are.
    bool drain(std::chrono::milliseconds wait);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ts::servicelog
