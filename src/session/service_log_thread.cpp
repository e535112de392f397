#include "session/service_log_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "session/service_log_file.h"
#include "util/stop_signal.h"

namespace ts::servicelog {

namespace {

using Clock = std::chrono::steady_clock;

/// How long a WriterThread that goes lets its queued lines reach the disk.
constexpr auto kLastWait = std::chrono::milliseconds(500);
/// How often a wait looks at the stop request.
constexpr auto kStopCheck = std::chrono::milliseconds(20);

}  // namespace

struct WriterThread::Line {
    std::string bytes;
    std::chrono::milliseconds lockWait{0};
    Clock::time_point lockDeadline;
    std::mutex mutex;
    std::condition_variable done;
    LineState state = LineState::Waiting;
    std::string reason;
    bool unwatched = false;  ///< its caller stopped waiting before it was done
};

struct WriterThread::Shared {
    Shared(std::string p, Append a) : path(std::move(p)), append(std::move(a)) {}
    const std::string path;
    const Append append;
    std::mutex mutex;
    std::condition_variable wake;  ///< the thread: a line came, or the object goes
    std::condition_variable idle;  ///< drain(): a line is done
    std::deque<std::shared_ptr<Line>> queue;
    bool busy = false;
    bool closing = false;
    int unreported = 0;  ///< lines that failed once their callers had stopped waiting
    std::string firstUnreported;
    std::thread thread;

    /// The thread's loop; it holds the shared state, never the object.
    static void run(const std::shared_ptr<Shared>& self) {
        for (;;) {
            std::shared_ptr<Line> line;
            {
                std::unique_lock<std::mutex> lock(self->mutex);
                self->wake.wait(lock, [&] { return self->closing || !self->queue.empty(); });
                if (self->queue.empty()) return;
                line = self->queue.front();
                self->busy = true;
            }
            // Held up behind a slow write past its own deadline, a line still gets its whole
            // lock wait: one try would drop it for a lock taken at that very moment.
            const Clock::time_point turn = Clock::now();
            const auto left = turn < line->lockDeadline
                                  ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                        line->lockDeadline - turn)
                                  : line->lockWait;
            std::string reason = makeFolderOf(self->path);
            if (!reason.empty()) {
                reason = "cannot make its folder: " + reason;
            } else {
                reason = self->append(self->path, line->bytes, left);
                if (reason == kLockedReason) {
                    reason += " for more than " + std::to_string(line->lockWait.count()) + " ms";
                }
            }
            bool unreported = false;
            {
                const std::lock_guard<std::mutex> lock(line->mutex);
                line->state = reason.empty() ? LineState::Written : LineState::Failed;
                unreported = line->unwatched && !reason.empty();
                line->reason = reason;
            }
            line->done.notify_all();
            {
                const std::lock_guard<std::mutex> lock(self->mutex);
                self->queue.pop_front();
                self->busy = false;
                if (unreported && self->unreported++ == 0) self->firstUnreported = reason;
            }
            self->idle.notify_all();
        }
    }
};

WriterThread::WriterThread(std::string path, Append append)
    : shared_(std::make_shared<Shared>(std::move(path),
                                       append ? std::move(append) : Append(&appendWholeLines))) {}

WriterThread::~WriterThread() {
    const bool drained = drain(kLastWait);
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_all();
    if (!shared_->thread.joinable()) return;
    if (drained) {
        shared_->thread.join();
    } else {
        // Hanging in the storage: it ends by itself once that answers, or with the process.
        shared_->thread.detach();
    }
}

std::shared_ptr<WriterThread::Line> WriterThread::write(std::string bytes,
                                                        std::chrono::milliseconds lockWait) {
    auto line = std::make_shared<Line>();
    line->bytes = std::move(bytes);
    line->lockWait = lockWait;
    line->lockDeadline = Clock::now() + lockWait;
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->queue.push_back(line);
        if (!shared_->thread.joinable()) {
            shared_->thread = std::thread([self = shared_] { Shared::run(self); });
        }
    }
    shared_->wake.notify_all();
    return line;
}

LineState WriterThread::waitFor(const std::shared_ptr<Line>& line, std::chrono::milliseconds wait,
                                const StopSignal* stop, std::string& reason) {
    const Clock::time_point until = Clock::now() + wait;
    std::unique_lock<std::mutex> lock(line->mutex);
    for (;;) {
        if (line->state != LineState::Waiting) {
            reason = line->reason;
            return line->state;
        }
        const Clock::time_point now = Clock::now();
        if (now >= until || (stop != nullptr && stop->raised())) {
            line->unwatched = true;
            return LineState::Waiting;
        }
        const Clock::time_point next = stop != nullptr ? std::min(until, now + kStopCheck) : until;
        line->done.wait_until(lock, next);
    }
}

int WriterThread::unreported(std::string& firstReason) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    const int n = shared_->unreported;
    firstReason = std::move(shared_->firstUnreported);
    shared_->unreported = 0;
    shared_->firstUnreported.clear();
    return n;
}

bool WriterThread::drain(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->idle.wait_for(lock, wait,
                                  [&] { return shared_->queue.empty() && !shared_->busy; });
}

}  // namespace ts::servicelog
