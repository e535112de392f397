#pragma once

#include <QObject>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "session/encoder_session.h"

namespace ts {

/// Runs the encoder session's commands one at a time, in the order given: on a thread of
/// its own (the window: no exchange, pause or search ever blocks the window's thread), or
/// inline on the calling thread (tests and the command-line tool). Reports reach the
/// session's listeners as queued signals from the thread, directly when inline.
class SessionRunner final : public QObject {
    Q_OBJECT
  public:
    enum class Mode { Inline, Thread };
    using Command = std::function<void(EncoderSession&)>;

    /// Takes the session before anything runs on it; connect its signals first.
    SessionRunner(std::unique_ptr<EncoderSession> session, Mode mode, QObject* parent = nullptr);
    /// Stops, as stop() does.
    ~SessionRunner() override;

    /// The session. Touch it directly only inline (tests) or after stop().
    EncoderSession& session() { return *sessionView_; }
    bool threaded() const { return mode_ == Mode::Thread; }

    /// Queues a command. It runs after every command queued before it has ended, unless the
    /// session is stopping by then. Errors it throws are shown as error boxes.
    void post(Command command);

    /// Raises the stop request (every pause and box wait ends at once), lets the command
    /// that runs now end, then ends a recording, stops the timers and closes the port.
    /// Returns when that is done, or once `limitMs` have passed (negative: no limit): the
    /// thread is then left to itself, with the session it runs, for as long as the process
    /// lasts (a driver hanging in a write or close must not hold the window). Does nothing
    /// the second time.
    void stop(int limitMs = -1);
    /// The thread did not end within stop()'s limit; the program should end without
    /// waiting for it.
    bool abandoned() const { return abandoned_; }
    /// Waits up to `limitMs` for every thread left by a stop() that ran out of time; true
    /// when all have ended (tests: before the pieces such a session uses go away).
    static bool waitForAbandoned(int limitMs);

    /// Waits, handling this thread's events, until every command posted before has run and
    /// the reports it emitted have been handled here. False after `timeoutMs`.
    bool flush(int timeoutMs = 30000);

    /// Runs `query` on the session between two commands and returns its result; nullopt
    /// when that did not happen within `timeoutMs`.
    template <class Query>
    auto inspect(Query query, int timeoutMs = 30000)
        -> std::optional<decltype(query(std::declval<EncoderSession&>()))> {
        using Result = decltype(query(std::declval<EncoderSession&>()));
        auto out = std::make_shared<std::optional<Result>>();
        post([out, query](EncoderSession& s) { *out = query(s); });
        if (!flush(timeoutMs)) return std::nullopt;
        return *out;
    }

  private:
    static void runNow(EncoderSession& s, const Command& command);
    void drain();

    std::unique_ptr<EncoderSession> session_;
    EncoderSession* sessionView_;  ///< the session, also once a stop() left it to its thread
    Mode mode_;
    std::unique_ptr<QThread> thread_;
    bool stopped_ = false;
    bool abandoned_ = false;
    // Inline: commands posted while one runs wait here.
    bool running_ = false;
    bool stopPending_ = false;
    std::deque<Command> queue_;
    quint64 flushMarker_ = 0;
    quint64 flushSeen_ = 0;
};

}  // namespace ts
