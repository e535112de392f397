#include "session/session_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <mutex>
#include <vector>

namespace ts {

namespace {

/// Threads (and their sessions) that stop() left running: kept, never destroyed, so the
/// thread never touches freed memory; the process's end takes them.
struct Abandoned {
    std::mutex mutex;
    std::vector<QThread*> threads;
    std::vector<EncoderSession*> sessions;
};

Abandoned& abandonedThreads() {
    static auto* all = new Abandoned;
    return *all;
}

}  // namespace

SessionRunner::SessionRunner(std::unique_ptr<EncoderSession> session, Mode mode, QObject* parent)
    : QObject(parent), session_(std::move(session)), sessionView_(session_.get()), mode_(mode) {
    connect(session_.get(), &EncoderSession::flushed, this,
            [this](quint64 marker) { flushSeen_ = std::max(flushSeen_, marker); });
    if (mode_ == Mode::Thread) {
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("encoder session"));
        session_->moveToThread(thread_.get());
        thread_->start();
    }
}

SessionRunner::~SessionRunner() {
    stop();
}

void SessionRunner::runNow(EncoderSession& s, const Command& command) {
    if (s.stopping()) return;
    s.guarded([&] { command(s); });
}

void SessionRunner::drain() {
    running_ = true;
    while (!queue_.empty()) {
        const Command next = std::move(queue_.front());
        queue_.pop_front();
        runNow(*sessionView_, next);
    }
    running_ = false;
    if (stopPending_) stop();
}

void SessionRunner::post(Command command) {
    if (stopped_) return;
    if (mode_ == Mode::Inline) {
        queue_.push_back(std::move(command));
        if (!running_) drain();
        return;
    }
    // The command holds the session, not the runner: a thread left running by stop() may
    // still come to it after the runner is gone (and then skips it).
    EncoderSession* s = sessionView_;
    QMetaObject::invokeMethod(
        s, [s, command = std::move(command)] { runNow(*s, command); }, Qt::QueuedConnection);
}

void SessionRunner::stop(int limitMs) {
    if (stopped_) return;
    EncoderSession* s = sessionView_;
    s->stopSignal().raise();
    if (mode_ == Mode::Inline) {
        // Asked from inside a command (a box closing the window): once it has ended.
        if (running_) {
            stopPending_ = true;
            return;
        }
        stopped_ = true;
        queue_.clear();
        s->guarded([s] { s->shutdown(); });
        return;
    }
    stopped_ = true;
    QThread* home = thread();
    QMetaObject::invokeMethod(
        s,
        [s, home] {
            s->guarded([s] { s->shutdown(); });
            // Back to the thread that owns the runner, which deletes it.
            s->moveToThread(home);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    const QDeadlineTimer deadline =
        limitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs);
    if (thread_->wait(deadline)) return;
    abandoned_ = true;
    Abandoned& left = abandonedThreads();
    const std::lock_guard<std::mutex> lock(left.mutex);
    left.threads.push_back(thread_.release());
    left.sessions.push_back(session_.release());
}

bool SessionRunner::waitForAbandoned(int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    Abandoned& left = abandonedThreads();
    const std::lock_guard<std::mutex> lock(left.mutex);
    for (QThread* t : left.threads) {
        if (!t->wait(deadline)) return false;
    }
    return true;
}

bool SessionRunner::flush(int timeoutMs) {
    if (mode_ == Mode::Inline || stopped_) return true;
    const quint64 marker = ++flushMarker_;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Listening before the marker is posted, so that its report cannot slip past the loop.
    const auto done =
        connect(sessionView_, &EncoderSession::flushed, &loop, [&loop, marker](quint64 seen) {
            if (seen >= marker) loop.quit();
        });
    post([marker](EncoderSession& s) { s.flush(marker); });
    timer.start(timeoutMs);
    if (flushSeen_ < marker) loop.exec();
    disconnect(done);
    return flushSeen_ >= marker;
}

}  // namespace ts
