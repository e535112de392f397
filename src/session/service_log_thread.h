#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
/// whenever the storage answers again, and the lines after it wait their turn. A line held
/// up so long that its deadline passed gets its whole lock wait when its turn comes, like
/// any other, rather than one try. A line that fails after its caller stopped waiting for it
/// is kept as unreported (unreported()), so that it is never lost without a word.
///
/// Thread-safe. The thread starts with the first line. When the object goes, lines still
/// queued get a short while to be written; a thread that hangs in the storage is then left to
/// itself (it holds nothing of this object), so closing the program never waits for a
/// network folder.
class WriterThread {
  public:
    /// Appends whole lines to `path`, waiting for its lock `lockWait` at most: the system's
    /// reason for a failure, empty on success (appendWholeLines(); tests give another).
    using Append = std::function<std::string(const std::string& path, std::string_view lines,
                                             std::chrono::milliseconds lockWait)>;
    explicit WriterThread(std::string path, Append append = {});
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

    /// The reason of the first line that failed after its caller had stopped waiting for it
    /// (waitFor() returned Waiting), and how many did, since the last call; 0 when none.
    /// Taking them clears them.
    int unreported(std::string& firstReason);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ts::servicelog
