// Polling: one poll step per tick and the decoding of its reply into the encoder state.
#include "link/transaction.h"
#include "monitor/poll_cycle.h"
#include "protocol/decode.h"
#include "session/encoder_session.h"
#include "util/ticks.h"

namespace ts {

void EncoderSession::pollTick() {
    {
        struct Reading {
            bool& flag;
            explicit Reading(bool& f) : flag(f) { flag = true; }
            ~Reading() { flag = false; }
        } reading(inPollTick_);
        pollStep();
        if (readConst_ || recordingOn_) readDebugFrame();
    }
    settleBatch();
}

void EncoderSession::pollStep() {
    const monitor::PollStep step =
        monitor::planPollStep(state_.nextPollIndex, state_.model.multiturn, state_.firmwareMinor);
    if (step.kind == monitor::PollStepKind::Skip) {
        state_.nextPollIndex = step.indexAfterSkip;
        return;
    }
    state_.nextPollIndex = step.k;
    exchangePoll(step.k, step.frame, true);
    state_.nextPollIndex = monitor::followingPollIndex(state_.nextPollIndex);
}

std::optional<protocol::DecodedReply> EncoderSession::exchangePoll(int k,
                                                                   const protocol::PollFrame& frame,
                                                                   bool inCycle) {
    const std::uint64_t connection = connection_;
    if (transact(serialLine_.get(), frame.frame, frame.replyLength, state_.lastReply) == kTxOk) {
        return takeReply(static_cast<std::uint8_t>(k), inCycle);
    }
    if (connection_ == connection) {
        // Only the connection this step used is given up: when a failed write has closed it
        // already, the search has taken over, and a connection found since is left alone.
        emit noAnswer();
        closePort();
        searchTimer_->setEnabled(true);
    }
    return std::nullopt;
}

void EncoderSession::setGapWatch(bool on) {
    gapWatch_ = on;
    gapWatchTimer_->setEnabled(on);
}

void EncoderSession::gapWatchTick() {
    // Only while the poll cycle talks to the encoder: the watch adds its signal level, and
    // keeps the line quiet when the user made it so.
    if (!gapWatch_ || !readEncoder_ || mountCheck_ || serialLine_ == nullptr || !encoder_) {
        return;
    }
    // The poll cycle's own "a" replies count.
    if (lastSignalTick_ &&
        ticksSince(*lastSignalTick_, platform_.clock.tickCount()) + kGapWatchSlackMs <
            static_cast<std::uint32_t>(kGapWatchPeriodMs)) {
        return;
    }
    const std::optional<protocol::PollFrame> frame =
        protocol::pollFrame(protocol::kSignalIndex, state_.model.multiturn);
    if (!frame) return;
    exchangePoll(protocol::kSignalIndex, *frame, false);
}

protocol::DecodedReply EncoderSession::takeReply(std::uint8_t k, bool inCycle) {
    state_.lastReplyHex = protocol::replyHex(state_.lastReply);
    PollReport report;
    report.k = k;
    report.inCycle = inCycle;
    report.decoded = protocol::decodeReply(k, state_.lastReply, state_.model, persistentStatus_);
    const protocol::DecodedReply& d = report.decoded;
    if (d.statusToShow) {
        lastStatusWord_ = *d.statusToShow;
        statusKnown_ = true;
    }
    if (d.positionDecoded) {
        positionKnown_ = true;
        state_.positionWord = d.positionWord;
        state_.encoderError = d.encoderError;
        state_.singleTurnCounts = d.singleTurnCounts;
        state_.turnCount = d.turnCount;
        state_.angleDegrees = d.angleDegrees;
    }
    if (d.temperature) state_.temperature = *d.temperature;
    if (d.signalLevel) state_.signalLevel = *d.signalLevel;
    if (k == protocol::kSignalIndex) lastSignalTick_ = platform_.clock.tickCount();
    report.reply = std::move(state_.lastReply);
    report.countsPerRevolution = state_.model.countsPerRevolution;
    report.encoderError = state_.encoderError;
    report.singleTurnCounts = state_.singleTurnCounts;
    report.turnCount = state_.turnCount;
    report.angleDegrees = state_.angleDegrees;
    report.receivedAtMs = platform_.clock.tickCount();
    state_.lastReply.clear();
    readAfterChange(k, d);
    protocol::DecodedReply decoded = d;
    reportPoll(std::move(report));
    return decoded;
}

void EncoderSession::setReadEncoder(bool on) {
    if (on == readEncoder_) return;
    // Polling stops before the cycle after a change was read: its outcome goes as it is.
    if (!on) writePendingOutcome();
    readEncoder_ = on;
    emit readEncoderChanged(on);
    state_.nextPollIndex = 1;
    // A mounting check has the line: the cycle follows the box once the check has ended.
    pollTimer_->setEnabled(on && !mountCheck_);
}

void EncoderSession::setPollInterval(int ms) {
    pollTimer_->setInterval(ms);
}

void EncoderSession::setPersistentStatus(bool on) {
    persistentStatus_ = on;
    emit persistentStatusChanged(on);
}

void EncoderSession::setReadConst(bool on) {
    if (on == readConst_) return;
    readConst_ = on;
    emit readConstChanged(on);
}

}  // namespace ts
