// The session's life, its commands' frame (errors, status) and its message boxes.
#include "session/encoder_session.h"

#include <QMetaMethod>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "diagnostics/recording.h"
#include "session/mount_check_run.h"
#include "session/service_log.h"
#include "util/ticks.h"

namespace ts {

namespace {
constexpr std::chrono::milliseconds kLastLogWait{500};
}  // namespace

void BoxTicket::close() {
    wake_.update([this] { closed_ = true; });
}

EncoderSession::EncoderSession(SessionPlatform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
    if (!platform_.serviceLogPath.empty()) {
        log_ = std::make_unique<ServiceLog>(platform_.serviceLogPath, platform_.frontEnd);
        // Closing never waits for the log: its lines go when they can.
        log_->setStopSignal(&stop_);
    }
    searchTimer_ = new IntervalTimer(200, this);
    pollTimer_ = new IntervalTimer(50, this);
    // A tick that falls due once the program is closing does nothing: no search, no poll.
    connect(searchTimer_, &IntervalTimer::tick, this, [this] {
        if (!stopping()) guarded([this] { searchPorts(); });
    });
    connect(pollTimer_, &IntervalTimer::tick, this, [this] {
        if (!stopping()) guarded([this] { pollTick(); });
    });
    gapWatchTimer_ = new IntervalTimer(kGapWatchPeriodMs, this);
    connect(gapWatchTimer_, &IntervalTimer::tick, this, [this] {
        if (!stopping()) guarded([this] { gapWatchTick(); });
    });
    batchTimer_ = new QTimer(this);
    batchTimer_->setSingleShot(true);
    connect(batchTimer_, &QTimer::timeout, this, &EncoderSession::deliverBatch);
    // Every other report first delivers the batch gathered before it: made here, before any
    // listener's connection, so that this runs first and the batch keeps its place in order.
    const QMetaObject* meta = &staticMetaObject;
    const QMetaMethod deliver = meta->method(meta->indexOfSlot("deliverBatch()"));
    // (A box delivers it itself: whether anybody listens for boxes must count listeners only.)
    const QMetaMethod batched = QMetaMethod::fromSignal(&EncoderSession::reportsBatched);
    const QMetaMethod box = QMetaMethod::fromSignal(&EncoderSession::boxRequested);
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && m != batched && m != box) {
            connect(this, m, this, deliver, Qt::DirectConnection);
        }
    }
}

EncoderSession::~EncoderSession() = default;

void EncoderSession::start() {
    serialLine_.reset();
    state_.model.countsPerRevolution = 1;
    searchTimer_->setEnabled(true);
}

void EncoderSession::setReportBatching(int periodMs) {
    deliverBatch();
    batchPeriodMs_ = std::max(0, periodMs);
}

void EncoderSession::addToBatch(ReportBatch::value_type report) {
    if (batch_.empty()) batchStart_ = platform_.clock.tickCount();
    batch_.push_back(std::move(report));
}

bool EncoderSession::gathering() const {
    return batchPeriodMs_ > 0 && inPollTick_;
}

void EncoderSession::reportPoll(PollReport report) {
    if (gathering()) return addToBatch(std::move(report));
    emit polled(report);
}

void EncoderSession::reportDebug(DebugReport report) {
    if (gathering()) return addToBatch(std::move(report));
    emit debugRead(report);
}

void EncoderSession::settleBatch() {
    if (batch_.empty()) return;
    const std::uint32_t age = ticksSince(batchStart_, platform_.clock.tickCount());
    // Delivered at the end of the last tick before its oldest report would be older than the
    // period, within the wake-up that read it: the next tick would come too late. (A poll
    // cycle slower than the period reports every tick's at once.)
    const auto interval = static_cast<std::uint32_t>(std::max(0, pollTimer_->interval()));
    const auto period = static_cast<std::uint32_t>(batchPeriodMs_);
    if (age + interval > period || interval >= period) {
        deliverBatch();
        return;
    }
    // Should the next tick not come (polling switched off, a long exchange), the timer
    // delivers it.
    if (!batchTimer_->isActive()) batchTimer_->start(batchPeriodMs_ - static_cast<int>(age));
}

void EncoderSession::deliverBatch() {
    if (batch_.empty()) return;
    batchTimer_->stop();
    ReportBatch batch;
    batch.swap(batch_);
    emit reportsBatched(batch);
}

void EncoderSession::shutdown() {
    // The recording ends first, as the window's box unticks; whatever happens to its file,
    // the timers stop and the port closes, and a file error is reported after that.
    std::string recordingError;
    try {
        stopEveryMountCheck("the program is closing");
        setRecording(false);
        writePendingOutcome();
    } catch (const std::exception& e) {
        recordingError = e.what();
    } catch (...) {
        recordingError = "Unknown error";
    }
    searchTimer_->setEnabled(false);
    pollTimer_->setEnabled(false);
    gapWatchTimer_->setEnabled(false);
    state_.lastReply.clear();
    closePort();
    // The last lines get a moment to reach the disk; a log that hangs is not waited for.
    if (log_) {
        log_->flush(kLastLogWait);
        reportLateLogFailures();
    }
    deliverBatch();
    if (!recordingError.empty()) showBox(BoxKind::Error, recordingError, false);
}

void EncoderSession::guarded(const std::function<void()>& body) {
    std::string error;
    try {
        body();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error";
    }
    if (!error.empty()) {
        // A change the error cut short ends with it.
        if (unfinishedChange_) {
            ChangeReport report = std::move(*unfinishedChange_);
            unfinishedChange_.reset();
            report.result = ChangeResult::Error;
            report.reason = error;
            report.stopRequested = stopping();
            if (!unfinishedLogId_.empty()) {
                const std::string id = std::move(unfinishedLogId_);
                unfinishedLogId_.clear();
                logLine([&](ServiceLog& log, std::string& e, bool wait) {
                    return log.writeOutcome(
                        id, {report.action, report.result, error, {}, report.file}, e,
                        wait ? ServiceLog::Wait::Bounded : ServiceLog::Wait::No);
                });
            }
            emit changeEnded(report);
        }
        showBox(BoxKind::Error, error, false);
    }
    publishStatus();
}

void EncoderSession::showBox(BoxKind kind, const std::string& text, bool wait) {
    // Nobody to show it to (a session without a view): waiting would never end.
    if (receivers(SIGNAL(boxRequested(ts::BoxRequest))) == 0) return;
    deliverBatch();
    BoxRequest request{kind, text, nullptr};
    if (!wait) {
        emit boxRequested(request);
        return;
    }
    auto ticket = std::make_shared<BoxTicket>(stop_);
    request.ticket = ticket;
    emit boxRequested(request);
    stop_.waitUntil([&] { return ticket->closed(); });
}

void EncoderSession::publishStatus() {
    const std::lock_guard<std::mutex> lock(statusMutex_);
    status_.portOpen = serialLine_ != nullptr;
    status_.readEncoder = readEncoder_;
    status_.searchArmed = searchTimer_->enabled();
    status_.recording = recordingFile_ != nullptr;
}

bool EncoderSession::logLine(const LogWrite& write, LogBudget& budget) {
    if (!log_) return true;
    std::string error;
    const bool written = write(*log_, error, !budget.failed);
    reportLateLogFailures();
    if (written) return true;
    budget.failed = true;
    showLogError(error);
    return !platform_.requireLog;
}

void EncoderSession::reportLateLogFailures() {
    // A line its write stopped waiting for (the storage held it up) that then failed: no
    // line is lost without a word.
    std::string error;
    if (log_ && log_->lateFailures(error)) showLogError(error);
}

void EncoderSession::showLogError(const std::string& error) {
    // Once: every later change would say the same.
    if (logErrorShown_) return;
    logErrorShown_ = true;
    showBox(BoxKind::Error,
            "The service log cannot be written: " + error +
                (platform_.requireLog ? "" : ". Changes go on without their record."),
            false);
}

bool EncoderSession::checkServiceLog(std::string& error) {
    return !log_ || log_->probe(error);
}

SessionStatus EncoderSession::status() const {
    const std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

}  // namespace ts
