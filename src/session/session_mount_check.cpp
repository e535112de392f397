// The mounting check: "a" exchanges back to back in place of the poll cycle (a "d" every
// fiftieth), each reply shown as a poll reply and sorted into the bins of its angle, until
// every bin has been read on the passes asked for, the time-out, the user's stop, a lost
// connection or another unit. Each exchange is a step of its own, queued behind whatever the
// front end posted meanwhile, so a stop or the program's close is taken between two of them.
#include <QMetaObject>
#include <algorithm>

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
                                     const mounting::CheckSettings& settings,
                                     const RequestOwner& owner, LineBusy busy) {
    MountCheckReport refused;
    refused.owner = owner;
    refused.started = false;
    refused.encoder = target.encoder;
    const auto sameOwner = [&owner](const WaitingMountCheck& w) { return w.owner.is(owner); };
    if (mountCheck_ && !mountCheck_->owner.is(owner)) {
        // Another front end's check has the line: a busy line, said as such, and nothing
        // about this encoder.
        refused.lineHolder = mountCheck_->owner;
        refused.reason = mountCheck_->owner.name + "'s mounting check is running";
        if (busy == LineBusy::Wait &&
            std::none_of(waitingChecks_.begin(), waitingChecks_.end(), sameOwner)) {
            waitingChecks_.push_back(WaitingMountCheck{target, settings, owner});
            refused.waitingForLine = true;
            emit mountCheckProgress(refused);
            return;
        }
        emit mountCheckEnded(refused);
        return;
    }
    Change change(*this, ChangeAction::MountCheck, target);
    if (mountCheck_ || std::any_of(waitingChecks_.begin(), waitingChecks_.end(), sameOwner)) {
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
    run->owner = owner;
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

void EncoderSession::stopMountCheck(const RequestOwner& owner, const std::string& reason) {
    const auto waiting =
        std::find_if(waitingChecks_.begin(), waitingChecks_.end(),
                     [&owner](const WaitingMountCheck& w) { return w.owner.is(owner); });
    if (waiting != waitingChecks_.end()) {
        MountCheckReport unstarted;
        unstarted.owner = waiting->owner;
        unstarted.started = false;
        unstarted.encoder = waiting->target.encoder;
        unstarted.reason = reason.empty() ? "stopped while it waited for the line" : reason;
        waitingChecks_.erase(waiting);
        emit mountCheckEnded(unstarted);
    }
    if (!mountCheck_ || !mountCheck_->owner.is(owner)) return;
    // A check whose connection is gone already ended there.
    endMountCheck(
        mountCheck_->awaitingSearch ? mounting::End::ConnectionLost : mounting::End::Stopped,
        reason);
}

void EncoderSession::stopEveryMountCheck(const std::string& reason) {
    // Those that wait first: the end of the running one would start the next of them.
    while (!waitingChecks_.empty()) {
        const WaitingMountCheck waiting = waitingChecks_.front();
        waitingChecks_.pop_front();
        MountCheckReport unstarted;
        unstarted.owner = waiting.owner;
        unstarted.started = false;
        unstarted.encoder = waiting.target.encoder;
        unstarted.reason = reason;
        emit mountCheckEnded(unstarted);
    }
    stopRunningMountCheck(reason);
}

void EncoderSession::stopRunningMountCheck(const std::string& reason) {
    if (!mountCheck_) return;
    const RequestOwner owner = mountCheck_->owner;  // the run goes with its end
    stopMountCheck(owner, reason);
}

void EncoderSession::startWaitingMountCheck() {
    if (waitingChecks_.empty()) return;
    // After the present command, so that the end of the check before is reported and taken
    // first and whatever that command was doing (a change) is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (mountCheck_ || waitingChecks_.empty()) return;
            const WaitingMountCheck next = waitingChecks_.front();
            waitingChecks_.pop_front();
            guarded([&] { startMountCheck(next.target, next.settings, next.owner); });
        },
        Qt::QueuedConnection);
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
    if (stopping()) return stopEveryMountCheck("the program is closing");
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
        stopRunningMountCheck(e.what());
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
    report.owner = run.owner;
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
    startWaitingMountCheck();
}

}  // namespace ts
