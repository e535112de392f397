#include "session/session_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace ts {

SessionRunner::SessionRunner(std::unique_ptr<EncoderSession> session, Mode mode, QObject* parent)
    : QObject(parent), session_(std::move(session)), mode_(mode) {
    connect(session_.get(), &EncoderSession::flushed, this,
            [this](quint64 marker) { flushSeen_ = std::max(flushSeen_, marker); });
    if (mode_ == Mode::Thread) {
        thread_.setObjectName(QStringLiteral("encoder session"));
        session_->moveToThread(&thread_);
        thread_.start();
    }
}

SessionRunner::~SessionRunner() {
    stop();
}

void SessionRunner::runNow(const Command& command) {
    EncoderSession& s = *session_;
    if (s.stopping()) return;
    s.guarded([&] { command(s); });
}

void SessionRunner::drain() {
    running_ = true;
    while (!queue_.empty()) {
        const Command next = std::move(queue_.front());
        queue_.pop_front();
        runNow(next);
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
    EncoderSession* s = session_.get();
    QMetaObject::invokeMethod(
        s, [this, command = std::move(command)] { runNow(command); }, Qt::QueuedConnection);
}

void SessionRunner::stop() {
    if (stopped_) return;
    EncoderSession* s = session_.get();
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
    thread_.wait();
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
        connect(session_.get(), &EncoderSession::flushed, &loop, [&loop, marker](quint64 seen) {
            if (seen >= marker) loop.quit();
        });
    post([marker](EncoderSession& s) { s.flush(marker); });
    timer.start(timeoutMs);
    if (flushSeen_ < marker) loop.exec();
    disconnect(done);
    return flushSeen_ >= marker;
}

}  // namespace ts
