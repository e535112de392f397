/*
 * Wraps an EncoderSession so a command-line command can drive it step by step. The constructor
 * builds the session from the request and connects its signals to counters and state.
 * findEncoder() runs one search and checks the unit found against --expect-serial and
 * --expect-part. waitFor() runs a local event loop until a predicate holds, and every session
 * signal, after storing what it carries, queues check() to test that predicate again. The loss
 * state (lost_, lostAt_, the reconnect deadline, searchFailedSinceLoss_) decides gaveUp().
 * searched_ separates the first connection, which fixes the target, from later reconnections.
 */
#include "cli/cli_session.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/output.h"
#include "link/baud_rates.h"
#include "util/ticks.h"

namespace ts::cli {

// Copies the request fields used later. The platform is held by reference, so it must outlive this
// object.
CliSession::CliSession(CliPlatform& platform, const CliRequest& request)
    : platform_(platform),
      ports_(platform.ports),
      intervalMs_(request.intervalMs),
      reconnectWaitMs_(request.reconnectWaitMs),
      expectSerial_(request.expectSerial),
      expectPart_(request.expectPart),
      requireLog_(request.requireLog) {
    // Recordings without --out go to the working folder, and nowhere else: a folder that
    // cannot take them is an error the user sees.
    SessionPlatform sessionPlatform{platform.clock, ports_, platform.recordingFolder, ""};
    // --log wins over the platform's default. With both empty, the session gets an empty path,
    // which the platform treats as no log kept.
    sessionPlatform.serviceLogPath =
        request.logPath.empty() ? platform.serviceLogPath : request.logPath;
    sessionPlatform.frontEnd = "cli";
    sessionPlatform.requireLog = request.requireLog;
    // ports_ is declared before session_, so the catalog given to the session is built before it
    // and destroyed after it.
    session_ = std::make_unique<EncoderSession>(std::move(sessionPlatform));
    EncoderSession& s = *session_;
    // 0 (no --baud) makes the search try all seven rates.
    s.setSearchRate(request.baud);
    s.setPollInterval(request.intervalMs);
    if (!request.out.empty()) s.setRecordingFileName(request.out);

    // Every report may end a wait: the wait's condition is looked at once the report has
    // been handled everywhere, also by what the command connected after this.
    auto later = [this] {
        // Queued, so check() runs only after the current signal has reached every receiver,
        // including ones the command connected later. A direct call could end the wait before
        // those receivers had updated their state.
        QMetaObject::invokeMethod(
            this, [this] { check(); }, Qt::QueuedConnection);
    };
    // A new port list makes any earlier row index meaningless, so row_ stays -1 until portSelected
    // names one.
    connect(&s, &EncoderSession::portsListed, this, [this](const std::vector<PortEntry>& e) {
        entries_ = e;
        row_ = -1;
    });
    connect(&s, &EncoderSession::portSelected, this, [this](int row) { row_ = row; });
    connect(&s, &EncoderSession::rateSelected, this, [this](int index) { rate_ = index; });
    connect(&s, &EncoderSession::identified, this,
            [this, later](const protocol::Identification& id) {
                // Only identifications after findEncoder's own search count as reconnections.
                if (searched_) ++reconnections_;
                identification_ = id;
                // row_ and rate_ may still be -1 or point past a changed list. When either is out
                // of range, port_ or baud_ keeps its previous value.
                if (row_ >= 0 && static_cast<std::size_t>(row_) < entries_.size()) {
                    const PortEntry& entry = entries_[static_cast<std::size_t>(row_)];
                    port_ = platform_.devicePath ? platform_.devicePath(entry) : entry.path;
                }
                if (rate_ >= 0 && static_cast<std::size_t>(rate_) < kBaudRates.size()) {
                    baud_ = kBaudRates[static_cast<std::size_t>(rate_)];
                }
                later();
            });
    connect(&s, &EncoderSession::noAnswer, this, [this, later] {
        // A missed reply breaks the cycle being collected, so the collector starts over.
        ++timeouts_;
        cycles_.reset();
        later();
    });
    connect(&s, &EncoderSession::portClosed, this, [this, later] {
        cycles_.reset();
        // This counts as a loss only after the search has identified an encoder, and not while the
        // destructor closes the port (closing_).
        if (searched_ && identification_ && !closing_) connectionLost();
        later();
    });
    connect(&s, &EncoderSession::connected, this, [this, later](const ConnectionReport& report) {
        // Only the first search's connection sets target_. Later connections may update its
        // connection but never its encoder.
        if (!searched_) target_ = CommandTarget{report.connection, report.encoder};
        // A reconnection to the same unit goes on with it; another unit ends the command.
        if (searched_ && sameEncoder(report.encoder, target_.encoder)) {
            // Same unit: the new connection replaces the old, the loss is cleared and the deadline
            // stopped.
            target_.connection = report.connection;
            // The found-again line is printed only when connectionLost() announced a wait. With
            // --reconnect-wait 0 it stays silent.
            if (lost_ && reconnectWaitMs_ > 0) {
                const double seconds = ticksSince(lostAt_, platform_.clock.tickCount()) / 1000.0;
                platform_.err << "turnscope-cli: "
                              << printable(latin1ToUtf8(describeEncoder(target_.encoder)))
                              << " found again after " << formatDecimal({seconds, 1})
                              << " s; going on\n"
                              << std::flush;
            }
            lost_ = false;
            reconnectDeadline_->stop();
        } else if (searched_) {
            // Another unit is kept for reportOtherEncoder(). target_ still names the first unit,
            // so no change is bound to the new one.
            otherEncoder_ = report.encoder;
        }
        later();
    });
    connect(&s, &EncoderSession::changeEnded, this, [this, later](const ChangeReport& report) {
        lastChange_ = report;
        later();
    });
    connect(&s, &EncoderSession::searchEnded, this, [this, later](bool found) {
        // findEncoder's own failed search is reported by reportNotFound(). Only later failures
        // feed the give-up logic.
        if (searched_ && !found) searchFailed();
        later();
    });
    // A loss the search has not made good within --reconnect-wait ends the command once a
    // search has come back without the unit: at the deadline, or at the next such search.
    reconnectDeadline_ = new QTimer(this);
    reconnectDeadline_->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: --reconnect-wait 1.5 would give up at 1.43 s.
    reconnectDeadline_->setTimerType(Qt::PreciseTimer);
    connect(reconnectDeadline_, &QTimer::timeout, this, [this, later] {
        // The deadline alone does not end the command: a search must also have failed since the
        // loss, so a search still running at the deadline can still find the unit. Otherwise the
        // next failed search ends it through searchFailed().
        if (lost_ && searchFailedSinceLoss_) gaveUp_ = true;
        later();
    });
    connect(&s, &EncoderSession::polled, this, [this, later](const PollReport& report) {
        ++replies_;
        // take() gives a row only when this reply completes a cycle. nextCycle() waits on
        // cyclesSeen_, and onCycle is called when set.
        if (const std::optional<CycleRow> row = cycles_.take(report)) {
            ++cyclesSeen_;
            lastCycle_ = row;
            if (onCycle) onCycle(*row);
        }
        later();
    });
    // These signals carry nothing kept here; they only give the running wait a chance to end.
    connect(&s, &EncoderSession::debugRead, this, later);
    connect(&s, &EncoderSession::mountCheckEnded, this, later);
    connect(&s, &EncoderSession::recordingStopped, this, later);
    connect(&s, &EncoderSession::boxRequested, this, &CliSession::printBox);
    // Detached again in the destructor, because the session it points into dies with this object.
    platform_.interruption.attach(&s.stopSignal());
}

CliSession::~CliSession() {
    closing_ = true;  // the port closes now because the command is over, not lost
    // Runs guarded like any command, so an error thrown while shutting down is printed instead of
    // leaving the destructor.
    run([](EncoderSession& s) { s.shutdown(); });
    platform_.interruption.attach(nullptr);
}

void CliSession::run(const std::function<void(EncoderSession&)>& command) {
    EncoderSession& s = *session_;
    // The session's guard catches and prints what the command throws.
    s.guarded([&] { command(s); });
}

bool CliSession::interrupted() const {
    return platform_.interruption.triggered();
}

int CliSession::findEncoder() {
    if (interrupted()) {
        platform_.err << "turnscope-cli: interrupted before the search for the encoder; nothing "
                         "was sent\n"
                      << std::flush;
        // Nothing has gone out yet, so this counts as not found.
        return kExitNotFound;
    }
    if (requireLog_) {
        // Nothing goes out, not even the search, unless the log can take its lines.
        std::string error;
        // Checked before the search, because with --require-log even the search frames must be
        // loggable.
        if (!session_->checkServiceLog(error)) {
            platform_.err << "turnscope-cli: " << printable(error) << "; nothing was sent\n"
                          << std::flush;
            return kExitFailed;
        }
    }
    // The code right after this reads identification_, which the identified signal sets during
    // this call, so the search has finished by the time run() returns.
    run([](EncoderSession& s) {
        s.start();
        s.searchPorts();
    });
    // Set only after the search, so the connection it made sets target_ and is not counted as a
    // reconnection.
    searched_ = true;
    if (session_->serialLine() != nullptr && session_->readEncoder() && identification_) {
        // Saves the session's connection count so connectionHeld() can tell whether a loss or a
        // later search replaced it.
        connection_ = session_->connection();
        // The numbers as every message shows them; a blank serial number is no unit's.
        const bool serialOk =
            expectSerial_.empty() || numberMatches(target_.encoder.serialNumber, expectSerial_);
        const bool partOk =
            expectPart_.empty() || numberMatches(target_.encoder.partNumber, expectPart_);
        if (serialOk && partOk) return kExitOk;
        // Identified and left alone: polling stops before its first step.
        run([](EncoderSession& s) { s.setReadEncoder(false); });
        // With both numbers given this reads "s/n X (p/n Y)". With only the part it reads "p/n Y".
        std::string expected = expectSerial_.empty() ? "" : "s/n " + shownNumber(expectSerial_);
        if (!expectPart_.empty()) {
            expected += (expected.empty() ? "p/n " : " (p/n ") + shownNumber(expectPart_);
            if (!expectSerial_.empty()) expected += ")";
        }
        platform_.err << "turnscope-cli: the encoder on " << printable(port_) << " is "
                      << printable(latin1ToUtf8(describeEncoder(target_.encoder))) << ", not "
                      << printable(expected) << "; nothing was sent to it\n"
                      << std::flush;
        return kExitOtherEncoder;
    }
    // One search only: the next one the session armed does not come.
    session_->searchTimer().setEnabled(false);
    reportNotFound();
    return kExitNotFound;
}

void CliSession::reportNotFound() const {
    std::ostream& err = platform_.err;
    auto pathOf = [&](const PortEntry& entry) {
        return platform_.devicePath ? platform_.devicePath(entry) : entry.path;
    };
    if (interrupted()) {
        err << "turnscope-cli: interrupted during the search for the encoder\n";
    } else if (entries_.empty()) {
        err << "turnscope-cli: no serial port to search\n";
    } else {
        err << "turnscope-cli: no encoder found on";
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            err << (i == 0 ? " " : ", ") << printable(pathOf(entries_[i]));
        }
        // A nonzero rate means --baud fixed one rate, so the message names it.
        if (session_->searchRate() != 0) err << " at " << session_->searchRate() << " bit/s";
        err << '\n';
        // Then the cause, port by port (a port listed twice once).
        std::vector<std::string> told;
        for (const PortEntry& entry : entries_) {
            // Skipped: paths the catalog noted nothing for, and failures of kind Unknown. A noted
            // outcome with no failure is still printed.
            const std::optional<OpenFailure>* outcome = ports_.outcome(entry.path);
            if (outcome == nullptr || (*outcome && (*outcome)->kind == OpenFailureKind::Unknown)) {
                continue;
            }
            // Duplicates are found by the entry's own path, not by the device path printed.
            if (std::find(told.begin(), told.end(), entry.path) != told.end()) continue;
            told.push_back(entry.path);
            err << "turnscope-cli: " << printable(pathOf(entry)) << ": "
                << printable(portOutcomeText(*outcome, session_->searchRate())) << '\n';
        }
    }
    err.flush();
}

void CliSession::connectionLost() {
    // A second close during the same loss keeps the first loss time.
    if (lost_) return;
    lost_ = true;
    lostAt_ = platform_.clock.tickCount();
    searchFailedSinceLoss_ = false;
    // With no wait, the loss is only recorded. The first failed search then sets gaveUp_, since
    // any elapsed time reaches 0.
    if (reconnectWaitMs_ <= 0) return;
    platform_.err << "turnscope-cli: the connection to the encoder was lost; looking for "
                  << printable(latin1ToUtf8(describeEncoder(target_.encoder)))
                  << " again for up to " << formatDecimal({reconnectWaitMs_ / 1000.0, -1}) << " s\n"
                  << std::flush;
    reconnectDeadline_->start(reconnectWaitMs_);
}

void CliSession::searchFailed() {
    if (!lost_) return;
    searchFailedSinceLoss_ = true;
    // Negative waits count as 0. For example, lost at tick 1000 with a 1500 ms wait: a failed
    // search at tick 2200 leaves gaveUp_ false, while one at 2600 sets it.
    const auto waitMs = static_cast<std::uint32_t>(std::max(reconnectWaitMs_, 0));
    if (ticksSince(lostAt_, platform_.clock.tickCount()) >= waitMs) gaveUp_ = true;
}

void CliSession::reportOtherEncoder() const {
    if (!otherEncoder_) return;
    platform_.err << "turnscope-cli: the encoder found again is "
                  << printable(latin1ToUtf8(describeEncoder(*otherEncoder_))) << ", not "
                  << printable(latin1ToUtf8(describeEncoder(target_.encoder)))
                  << "; nothing more is done with it\n"
                  << std::flush;
}

bool CliSession::connectionHeld() const {
    return session_->serialLine() != nullptr && session_->connection() == connection_;
}

CliSession::WaitEnd CliSession::waitFor(const std::function<bool()>& done, int timeoutMs) {
    // An interruption or a predicate that already holds returns before any event loop runs.
    if (interrupted()) return WaitEnd::Interrupted;
    if (done()) return WaitEnd::Done;
    QEventLoop loop;
    // Stays Done only when quitWait_ ends the loop. The timer and the interruption overwrite it.
    WaitEnd end = WaitEnd::Done;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);  // --seconds 10 is ten seconds, not 10.5
    connect(&limit, &QTimer::timeout, &loop, [&] {
        end = WaitEnd::TimedOut;
        loop.quit();
    });
    connect(&platform_.interruption, &Interruption::interrupted, &loop, [&] {
        end = WaitEnd::Interrupted;
        loop.quit();
    });
    // Both point at locals of this frame and are cleared right after exec(), so check() never
    // calls them once this returns.
    waiting_ = &done;
    quitWait_ = [&] {
        end = WaitEnd::Done;
        loop.quit();
    };
    // A negative limit starts no timer, so only the predicate or an interruption ends the wait.
    if (timeoutMs >= 0) limit.start(timeoutMs);
    loop.exec();
    waiting_ = nullptr;
    quitWait_ = nullptr;
    return end;
}

void CliSession::check() {
    // Does nothing when no wait runs, so queued checks that arrive after a wait has ended are
    // harmless.
    if (waiting_ != nullptr && (*waiting_)()) quitWait_();
}

bool CliSession::firstPoll() {
    // At a 50 ms interval the limit is 2*50+1000 = 1100 ms. The result is judged again rather than
    // taken from the WaitEnd, so a timeout with no reply gives false.
    waitFor([&] { return replies_ > 0 || !connectionHeld(); }, 2 * intervalMs_ + 1000);
    return !interrupted() && connectionHeld() && replies_ > 0;
}

std::optional<CycleRow> CliSession::nextCycle() {
    const std::uint64_t before = cyclesSeen_;
    // Reset so the row returned comes from a cycle begun after this call, not from one already
    // partly collected.
    cycles_.reset();
    // Seven poll steps, and time to spare for a slow reply or two.
    const WaitEnd end =
        waitFor([&] { return cyclesSeen_ > before || !connectionHeld(); }, 7 * intervalMs_ + 3000);
    // A wait ended by losing the connection returns Done but leaves cyclesSeen_ unchanged, hence
    // the second test.
    if (end != WaitEnd::Done || cyclesSeen_ == before) return std::nullopt;
    return lastCycle_;
}

void CliSession::reportLost() const {
    platform_.err << "turnscope-cli: the connection to the encoder was lost\n" << std::flush;
}

int CliSession::endedAfterChange() const {
    if (interrupted()) {
        platform_.err << "turnscope-cli: interrupted after the change was made; what the encoder "
                         "reports afterwards was not read\n"
                      << std::flush;
    } else {
        reportLost();
    }
    return kExitLost;
}

int CliSession::endedEarly() const {
    if (interrupted()) {
        platform_.err << "turnscope-cli: interrupted before the encoder was changed\n"
                      << std::flush;
    } else {
        reportLost();
    }
    return kExitLost;
}

void CliSession::printBox(const BoxRequest& request) {
    const char* kind = request.kind == BoxKind::Warning ? "warning: "
                       : request.kind == BoxKind::Error ? "error: "
                                                        : "";
    platform_.err << "turnscope-cli: " << kind << printable(request.text) << '\n' << std::flush;
    // Closing the ticket tells the session the box was dismissed at once, since nothing here can
    // answer it.
    if (request.ticket) request.ticket->close();
}

}  // namespace ts::cli
