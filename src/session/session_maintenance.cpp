// Zero setting, resets and self-calibration: sequences that pause polling, send programming
// frames and wait between them. Each acts only on the connection and encoder it was given
// for, once the encoder's identity is confirmed. A sequence ends at once when its connection
// is lost (a failed write or poll); the search then takes over. A sequence that has not sent
// its first frame when the program closes sends nothing; a programming sequence that has
// sent it ends with its pauses, so the encoder never keeps half of it; a self-calibration
// ends at once.
#include <algorithm>

#include "link/transaction.h"
#include "maintenance/self_calibration.h"
#include "protocol/frames.h"
#include "session/session_change.h"
#include "util/delay.h"

namespace ts {

namespace {
constexpr std::int32_t kStepPauseMs = 100;
constexpr std::int32_t kResetPauseMs = 500;
constexpr const char* kStatusFailed = "Command \"i\" failed!";
}  // namespace

bool EncoderSession::pollingPauseBegin() {
    // A change moves what the check reads (a zero, a reset): the check ends before it.
    stopRunningMountCheck("a change to the encoder was given");
    const bool wasTicked = readEncoder_;
    setReadEncoder(false);
    return wasTicked;
}

void EncoderSession::pollingPauseEnd(bool wasTicked) {
    setReadEncoder(wasTicked);
}

void EncoderSession::sendProgramming(const ByteString& frame) {
    transact(serialLine_.get(), frame, 0, state_.lastReply);
}

void EncoderSession::pauseMs(std::int32_t ms) {
    delay(platform_.clock, stop_, ms);
}

void EncoderSession::pauseWholeMs(std::int32_t ms) {
    delay(platform_.clock, neverStop_, ms);
}

void EncoderSession::multiturnZero() {
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::multiturnZeroFrame());
    pollingPauseEnd(wasTicked);
}

void EncoderSession::zeroMultiturn(const CommandTarget& target) {
    Change change(*this, ChangeAction::ZeroMultiturn, target);
    if (!change.connected() || !change.confirmed() || !change.begin()) return;
    const bool wasTicked = pollingPauseBegin();
    if (!change.send(protocol::multiturnZeroFrame())) {
        return change.end(ChangeResult::ConnectionLost);
    }
    pollingPauseEnd(wasTicked);
    change.end(ChangeResult::Done);
}

void EncoderSession::zeroHere(const CommandTarget& target, std::uint32_t positionCounts) {
    Change change(*this, ChangeAction::Zero, target);
    // A zero that leaves the reference at another position than 0 says so in its intent.
    if (positionCounts != 0)
        change.setInputs({{QStringLiteral("position_counts"), qint64{positionCounts}}});
    if (!change.connected() || !change.confirmed()) return;
    // The offset stored is the position read during the sequence: while the encoder reports
    // an error, or before a poll answered on this connection, there is none to take.
    if (!positionKnown_) return change.refuse("no position has been read yet");
    if (state_.encoderError) return change.refuse("the encoder reports an error");
    if (!change.begin()) return;

    const bool wasTicked = pollingPauseBegin();
    // The offset must be the position of this encoder on this connection: once the port
    // has closed (a failed poll or write) the sequence stops at once, so no stale
    // position is ever stored. From its first frame on it runs to its end, pauses
    // included, also when the program is closing.
    auto send = [&](const ByteString& frame) { return change.send(frame); };
    auto zeroTurns = [&] {
        const bool wasOn = pollingPauseBegin();
        const bool held = change.send(protocol::multiturnZeroFrame());
        pollingPauseEnd(wasOn);
        return held;
    };
    auto poll = [&] {
        pollStep();
        return change.held();
    };
    auto pause = [&] {
        pauseWholeMs(kStepPauseMs);
        return change.held();
    };
    auto offset = [&] {
        change.report().zeroTakenAt = state_.singleTurnCounts;
        // The position that reads the offset reads 0 from then on: the one read now reads
        // `positionCounts` when the offset is that much less (modulo a turn).
        const auto read = static_cast<std::uint32_t>(state_.singleTurnCounts);
        const auto turn = static_cast<std::uint32_t>(std::max(state_.model.countsPerRevolution, 1));
        const std::uint32_t value =
            positionCounts == 0 ? read : (read % turn + turn - positionCounts % turn) % turn;
        return send(protocol::zeroOffsetFrame(value));
    };
    const bool done = send(protocol::zeroOffsetFrame()) && pause() && zeroTurns() && pause() &&
                      poll() && pause() && offset() && pause() && poll() && pause() &&
                      zeroTurns() && pause() && send(protocol::saveFrame()) && pause() &&
                      zeroTurns();
    if (!done) return change.end(ChangeResult::ConnectionLost);
    change.report().positionAfter =
        PositionRead{state_.singleTurnCounts, state_.turnCount, state_.encoderError};
    pollingPauseEnd(wasTicked);
    change.end(ChangeResult::Done);
}

void EncoderSession::resetFactory(const CommandTarget& target) {
    Change change(*this, ChangeAction::ResetFactory, target);
    if (!change.connected() || !change.confirmed() || !change.begin()) return;
    const bool wasTicked = pollingPauseBegin();
    if (!change.send(protocol::factoryResetFrame())) {
        return change.end(ChangeResult::ConnectionLost);
    }
    pauseWholeMs(kResetPauseMs);
    change.end(ChangeResult::Done);
    emit selfCalCleared();
    showBox(BoxKind::Information, "Reset finished. It is recommended to power-cycle the encoder.",
            true);
    pollingPauseEnd(wasTicked);
}

void EncoderSession::resetPersistentStatus(const CommandTarget& target) {
    Change change(*this, ChangeAction::ResetStatus, target);
    if (!change.connected() || !change.confirmed()) return;
    if (state_.firmwareMinor < 9) {
        return change.refuse("firmware " + encoder_->firmware +
                             " keeps no persistent status to reset");
    }
    if (!change.begin()) return;
    const bool wasTicked = pollingPauseBegin();
    if (!change.send(protocol::persistentResetFrame())) {
        return change.end(ChangeResult::ConnectionLost);
    }
    pauseWholeMs(kResetPauseMs);
    pollingPauseEnd(wasTicked);
    change.end(ChangeResult::Done);
}

void EncoderSession::startSelfCalibration(const CommandTarget& target, int arcDegrees,
                                          int timeoutSeconds) {
    Change change(*this, ChangeAction::SelfCal, target);
    change.setInputs(
        {{QStringLiteral("arc_deg"), arcDegrees}, {QStringLiteral("timeout_s"), timeoutSeconds}});
    if (!change.connected() || !change.confirmed() || !change.begin()) return;

    Clock& clock = platform_.clock;
    const int major = state_.firmwareMajor;
    const int minor = state_.firmwareMinor;
    const ByteString statusFrame = protocol::plainFrame(protocol::kCmdSelfCalStatus);
    const int statusLength = protocol::kSelfCalStatusLength;
    // A calibration that loses its encoder cannot read its result: it says so and ends.
    auto failed = [&] {
        if (change.ended()) return;  // closing before its first frame
        change.end(change.held() ? ChangeResult::Error : ChangeResult::ConnectionLost,
                   kStatusFailed);
        showBox(BoxKind::Error, kStatusFailed, true);
    };
    // Closing the program ends a calibration at once, before its start frame too: the
    // encoder is never left calibrating for a program that is gone.
    auto interrupted = [&] {
        if (!stopping()) return false;
        change.end(ChangeResult::Interrupted);
        return true;
    };

    const bool wasTicked = pollingPauseBegin();
    pauseMs(kStepPauseMs);
    if (!change.begin()) return;

    if (!change.send(protocol::partialArcFrame(static_cast<std::uint16_t>(arcDegrees)))) {
        return failed();
    }
    pauseMs(kStepPauseMs);
    if (interrupted()) return;

    const maintenance::SelfCalTimeout timeout =
        maintenance::selfCalTimeout(major, minor, timeoutSeconds);
    if (timeout.sendTimeoutFrame) {
        if (timeout.resetSpin) emit selfCalTimeoutChanged(40);
        progressMaximum_ = timeout.progressMaximum();
        emit selfCalProgressMaximumChanged(progressMaximum_);
        if (!change.send(protocol::timeoutFrame(static_cast<std::uint8_t>(timeout.T)))) {
            return failed();
        }
        pauseMs(kStepPauseMs);
        if (interrupted()) return;
    }

    ByteString reference;
    if (transact(serialLine_.get(), statusFrame, statusLength, reference) != kTxOk) return failed();
    maintenance::treatReferenceStatus(reference, major, minor);
    emit selfCalCounter(maintenance::counterLine(reference));
    pauseMs(kStepPauseMs);
    if (interrupted()) return;

    if (!change.send(protocol::startSelfCalFrame())) return failed();
    const std::uint32_t start = clock.tickCount();

    bool changed = false;
    for (;;) {
        pauseMs(kStepPauseMs);
        changed = false;
        if (transact(serialLine_.get(), statusFrame, statusLength, state_.lastReply) == kTxOk) {
            maintenance::treatLiveStatus(state_.lastReply, major, minor);
            changed = maintenance::statusChanged(state_.lastReply, reference);
        }
        if (!change.held()) return failed();
        const int progress = maintenance::selfCalProgress(start, clock.tickCount());
        // The bar is full from its maximum on; the wait itself runs to 110 % of it.
        emit selfCalProgressChanged(std::clamp(progress, 0, progressMaximum_));
        if (maintenance::leaveSelfCalWait(stopping(), changed, progress, timeout.T)) break;
    }
    if (interrupted()) return;

    if (transact(serialLine_.get(), statusFrame, statusLength, state_.lastReply) != kTxOk) {
        return failed();
    }
    SelfCalReport report;
    report.changed = changed;
    report.status = maintenance::decodeSelfCalStatus(state_.lastReply);
    report.accuracy = maintenance::accuracyEstimate(report.status.E, state_.model.ringDiameter,
                                                    report.status.flags);
    report.finalProgress =
        maintenance::selfCalFinalProgress(changed, report.status.flags, progressMaximum_);
    change.report().selfCal = report;
    change.end(ChangeResult::Done);
    emit selfCalFinished(report);
    pollingPauseEnd(wasTicked);
}

}  // namespace ts
