// The mounting check: "a" exchanges back to back in place of the poll cycle (a "d" every
// fiftieth), each reply shown as a poll reply and sorted into the bins of its angle, until
// every bin has been read on the passes asked for, the time-out, the user's stop, a lost
// connection or another unit. Each exchange is a step of its own, queued behind whatever the
// front end posted meanwhile, so a stop or the program's close is taken between two of them.
#include <QMetaObject>

#include "link/transaction.h"
#include "protocol/decode.h"
#include "protocol/frames.h"
#include "session/mount_check_json.h"
#include "session/mount_check_run.h"
#include "session/service_log.h"
#include "session/session_change.h"
#include "util/ticks.h"

namespace ts {

namespace {

/// Every this many exchanges one is a "d", so that an error flag raised meanwhile is seen.
constexpr std::uint64_t kStatusEvery = 50;
/// Progress goes to the front ends at most this often: 25 times a second.
constexpr std::uint32_t kReportPeriodMs = 40;

}  // namespace

void EncoderSession::startMountCheck(const CommandTarget& target,
                                     const mounting::CheckSettings& settings) {
    Change change(*this, ChangeAction::MountCheck, target);
    MountCheckReport refused;
    refused.started = false;
    refused.encoder = target.encoder;
    if (mountCheck_) {
        refused.reason = "a mounting check is running already";
        change.refuse(refused.reason);
        emit mountCheckEnded(refused);
        return;
    }
    // Bound to the encoder on show, as a change is: it reads that encoder or nothing.
    if (!change.connected() || !change.confirmed()) {
        refused.reason = change.report().reason;
        emit mountCheckEnded(refused);
        return;
    }
    change.end(ChangeResult::Done);

    auto run = std::make_unique<MountCheckRun>();
    run->id = ++mountChecks_;
    run->target = target;
    run->settings = settings;
    run->settings.revolutions = std::max(settings.revolutions, 1);
    run->bins = mounting::AngleBins(run->settings.revolutions);
    run->port = portPath_;
    run->baud = baud_;
    run->startTick = platform_.clock.tickCount();
    mountCheck_ = std::move(run);
    // The check takes the line: the poll cycle waits until it ends.
    pollTimer_->setEnabled(false);
    reportMountCheck(true);
    queueMountCheckStep();
}

void EncoderSession::stopMountCheck(const std::string& reason) {
    if (!mountCheck_) return;
    // A check whose connection is gone already ended there.
    endMountCheck(
        mountCheck_->awaitingSearch ? mounting::End::ConnectionLost : mounting::End::Stopped,
        reason);
}

void EncoderSession::queueMountCheckStep() {
    // The step belongs to this check: one still queued when the check ended does nothing,
    // also when another check has started since.
    const std::uint64_t id = mountCheck_->id;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (mountCheck_ && mountCheck_->id == id && !mountCheck_->awaitingSearch) {
                guarded([this] { mountCheckStep(); });
            }
        },
        Qt::QueuedConnection);
}

void EncoderSession::mountCheckStep() {
    MountCheckRun& run = *mountCheck_;
    if (stopping()) return stopMountCheck("the program is closing");
    if (serialLine_ == nullptr || connection_ != run.target.connection) {
        return mountCheckConnectionLost();
    }
    const std::uint32_t elapsed = ticksSince(run.startTick, platform_.clock.tickCount());
    if (elapsed >= run.settings.timeoutSeconds * 1000.0) {
        return endMountCheck(mounting::End::Timeout);
    }
    // An error that ends the check ends it with what it read so far.
    try {
        const int k =
            ++run.sent % kStatusEvery == 0 ? protocol::kStatusIndex : protocol::kSignalIndex;
        const std::optional<protocol::PollFrame> frame =
            protocol::pollFrame(k, state_.model.multiturn);
        if (!frame) throw std::out_of_range("no poll frame for this encoder");
        // As a poll step, shown as any poll reply: the live display goes on. Without an
        // answer the port is given up and the search takes over.
        const std::uint32_t sent = ticksSince(run.startTick, platform_.clock.tickCount());
        const std::optional<protocol::DecodedReply> reply = exchangePoll(k, *frame, false);
        if (!mountCheck_) return;  // a listener ended it
        if (!reply) return mountCheckConnectionLost();
        const protocol::DecodedReply& d = *reply;
        ++run.exchanges;

        mounting::Reading reading;
        // When the command went and the reply came: a pause of the readings is told from a
        // fast shaft by them.
        reading.sentMs = sent;
        reading.timeMs = ticksSince(run.startTick, platform_.clock.tickCount());
        reading.angleDegrees = static_cast<double>(d.singleTurnCounts) * 360.0 /
                               static_cast<double>(state_.model.countsPerRevolution);
        if (state_.model.multiturn == 1) reading.turns = d.turnCount;
        reading.encoderError = d.encoderError;
        if (d.receivedSignalLevel && d.airGap) {
            reading.signal = mounting::SignalReading{*d.receivedSignalLevel, *d.airGap};
        }
        if (d.statusWord) run.statusSeen |= *d.statusWord;
        run.bins.take(reading);
    } catch (const std::exception& e) {
        stopMountCheck(e.what());
        throw;
    }
    if (run.bins.complete()) return endMountCheck(mounting::End::Complete);
    reportMountCheck(false);
    if (mountCheck_) queueMountCheckStep();
}

void EncoderSession::mountCheckConnectionLost() {
    MountCheckRun& run = *mountCheck_;
    if (run.awaitingSearch) return;
    run.awaitingSearch = true;
    run.lostTick = platform_.clock.tickCount();
    reportMountCheck(true);
}

void EncoderSession::mountCheckSearchEnded(bool found) {
    if (!mountCheck_ || !mountCheck_->awaitingSearch) return;
    const bool another = found && encoder_ && !sameEncoder(*encoder_, mountCheck_->target.encoder);
    endMountCheck(another ? mounting::End::AnotherUnit : mounting::End::ConnectionLost);
}

MountCheckReport EncoderSession::mountCheckReport(mounting::End end) const {
    const MountCheckRun& run = *mountCheck_;
    const std::uint32_t until = run.awaitingSearch ? run.lostTick : platform_.clock.tickCount();
    mounting::RunFacts facts;
    facts.ended = end;
    facts.durationSeconds = ticksSince(run.startTick, until) / 1000.0;
    facts.exchanges = run.exchanges;
    facts.statusSeen = run.statusSeen;
    MountCheckReport report;
    report.encoder = run.target.encoder;
    report.port = run.port;
    report.baud = run.baud;
    report.result = mounting::summarize(run.bins, run.settings, facts);
    report.presentAngle = run.bins.lastAngle();
    report.turnSlowerNow = run.bins.fastSteps() > run.fastStepsReported;
    report.connectionLost = run.awaitingSearch;
    return report;
}

void EncoderSession::reportMountCheck(bool now) {
    MountCheckRun& run = *mountCheck_;
    const std::uint32_t tick = platform_.clock.tickCount();
    if (!now && ticksSince(run.lastReportTick, tick) < kReportPeriodMs) return;
    run.lastReportTick = tick;
    const MountCheckReport report = mountCheckReport(mounting::End::Running);
    run.fastStepsReported = run.bins.fastSteps();
    emit mountCheckProgress(report);
}

void EncoderSession::endMountCheck(mounting::End end, const std::string& reason) {
    if (!mountCheck_) return;
    MountCheckReport report = mountCheckReport(end);
    report.reason = reason;
    const std::unique_ptr<MountCheckRun> run = std::move(mountCheck_);
    // The check's line: what it read, from which encoder, by which limits.
    QJsonObject check = mountCheckJson(report.result);
    if (!reason.empty()) check.insert(QStringLiteral("reason"), QString::fromStdString(reason));
    servicelog::Event event{
        ChangeAction::MountCheck, {}, run->port, run->baud, run->target.encoder};
    event.check = check;
    logLine([&](ServiceLog& log, std::string& error, bool wait) {
        return log.writeEvent(event, error, wait ? ServiceLog::Wait::Bounded : ServiceLog::Wait::No,
                              &report.logId);
    });
    // The poll cycle takes the line again, from its first command.
    if (serialLine_ != nullptr) {
        state_.nextPollIndex = 1;
        pollTimer_->setEnabled(readEncoder_);
    }
    emit mountCheckEnded(report);
}

}  // namespace ts
