// A command that changes or unlocks the encoder, from its checks to its end: the connection
// it is meant for, the identity of the encoder confirmed by its "v", the frames that go out,
// and the report and service log lines of how it ended.
#include "session/session_change.h"

#include <cmath>
#include <cstdio>

#include "link/transaction.h"
#include "protocol/frames.h"
#include "session/service_log.h"
#include "util/encoder_text.h"
#include "util/ticks.h"

namespace ts {

namespace {

/// The longest silence of the encoder after which its identity still stands.
constexpr std::uint32_t kQuietLimitMs = 1000;
constexpr const char* kBeforeFirstFrame = "interrupted before the first frame";

/// The changes whose outcome holds what the next poll cycle reads.
bool readsAfter(ChangeAction action) {
    return action == ChangeAction::Zero || action == ChangeAction::ZeroMultiturn ||
           action == ChangeAction::ResetStatus;
}

ServiceLog::Wait waiting(bool wait) {
    return wait ? ServiceLog::Wait::Bounded : ServiceLog::Wait::No;
}

/// The position a sequence read during its own steps (before its last frames), for an outcome
/// whose next poll cycle was never read.
const QString kSequenceRead = QStringLiteral("last_read_in_sequence");

QJsonObject sequenceRead(const PositionRead& p) {
    return {{QStringLiteral("position_counts"), p.singleTurnCounts},
            {QStringLiteral("multiturn"), p.turnCount},
            {QStringLiteral("error"), p.encoderError}};
}

}  // namespace

EncoderSession::Change::Change(EncoderSession& session, ChangeAction action,
                               const CommandTarget& target)
    : s_(session), target_(target) {
    // Nothing more is read after the change before: its outcome goes now.
    s_.writePendingOutcome();
    report_.action = action;
    report_.encoder = target.encoder;
    report_.connection = target.connection;
}

EncoderSession::Change::~Change() {
    // Left by an exception: the session's command frame reports it with the error's text.
    if (!ended_) {
        s_.unfinishedChange_ = report_;
        s_.unfinishedLogId_ = logId_;
    }
}

bool EncoderSession::Change::intended() {
    if (intended_) return !ended_;
    intended_ = true;
    if (logIntent()) return true;
    end(ChangeResult::Refused, "its service log line could not be written");
    return false;
}

bool EncoderSession::Change::connected() {
    if (!intended() || closing()) return false;
    std::string why;
    const EncoderSession& s = s_;
    if (target_.connection == 0) {
        why = "no encoder was connected when it was given";
    } else if (s.serialLine_ == nullptr || !s.encoder_) {
        why = describeEncoder(target_.encoder) + " is not connected";
    } else if (s.connection_ != target_.connection) {
        why = sameEncoder(*s.encoder_, target_.encoder)
                  ? "the connection to " + describeEncoder(target_.encoder) +
                        " was lost and made anew since it was given"
                  : "it was meant for " + describeEncoder(target_.encoder) + ", and " +
                        describeEncoder(*s.encoder_) + " is connected now";
    } else if (serialKnown(target_.encoder) && serialKnown(*s.encoder_) &&
               !sameEncoder(*s.encoder_, target_.encoder)) {
        // Each unit found gets a connection of its own; a target that names another encoder
        // on this one was never the front end's to give. (Blank serial numbers are never the
        // same; their units are told apart by the "v" of confirmed().)
        why = "it was meant for " + describeEncoder(target_.encoder) + ", and " +
              describeEncoder(*s.encoder_) + " is connected now";
    }
    if (why.empty()) return true;
    nothingSent(why);
    return false;
}

bool EncoderSession::Change::confirmed() {
    if (closing()) return false;
    if (s_.identityConfirmed()) return true;
    // Quiet for more than a second (polling off or paused, the line quiet): the encoder might
    // have been swapped behind a converter that stayed open. It says who it is first.
    ByteString reply;
    const int result = s_.transact(s_.serialLine_.get(), protocol::plainFrame(protocol::kCmdIdent),
                                   protocol::kIdentReplyLength, reply);
    if (!held()) {
        end(ChangeResult::NothingSent, "the connection was lost");
        return false;
    }
    if (closing()) return false;
    std::optional<protocol::Identification> id;
    if (result == kTxOk) {
        id = protocol::parseIdentification(reply, s_.state_.model.resolutionBits,
                                           s_.state_.model.countsPerRevolution);
    }
    if (!id) {
        nothingSent(describeEncoder(target_.encoder) + " did not answer when asked who it is");
        return false;
    }
    const EncoderIdentity found = identityOf(*id);
    if (sameEncoder(found, target_.encoder)) {
        s_.confirmIdentity();
        return true;
    }
    if (!serialKnown(found) && !serialKnown(target_.encoder) &&
        bareNumber(found.partNumber) == bareNumber(target_.encoder.partNumber)) {
        // Both blank: the same unit or another one, nobody can tell.
        const std::string why =
            "its serial number is blank, so after a quiet second it cannot be told from "
            "another unit";
        end(ChangeResult::Refused, why);
        s_.showBox(BoxKind::Warning,
                   std::string(actionCaption(report_.action)) + ": nothing was sent, " + why + ".",
                   false);
        return false;
    }
    nothingSent("another encoder answered, " + describeEncoder(found));
    s_.anotherUnitAnswered();
    return false;
}

bool EncoderSession::Change::begin() {
    return !closing();
}

bool EncoderSession::Change::closing() {
    if (!s_.stopping() || report_.framesSent > 0) return false;
    end(ChangeResult::Interrupted, kBeforeFirstFrame);
    return true;
}

void EncoderSession::Change::refuse(const std::string& reason) {
    end(ChangeResult::Refused, reason);
}

void EncoderSession::Change::nothingSent(const std::string& reason) {
    end(ChangeResult::NothingSent, reason);
    s_.showBox(BoxKind::Warning,
               std::string(actionCaption(report_.action)) + ": nothing was sent, " + reason + ".",
               false);
}

bool EncoderSession::Change::send(const ByteString& frame) {
    if (report_.framesSent == 0 && closing()) return false;
    // A frame gets no answer: it shows nothing of who is on the line, and the identity
    // stands on answers alone.
    if (s_.transact(s_.serialLine_.get(), frame, 0, s_.state_.lastReply) != kTxNoPort) {
        ++report_.framesSent;
    }
    return held();
}

bool EncoderSession::Change::held() const {
    return s_.serialLine_ != nullptr && s_.connection_ == target_.connection;
}

void EncoderSession::Change::end(ChangeResult result, const std::string& reason) {
    if (ended_) return;
    ended_ = true;
    report_.result = result;
    report_.reason = reason;
    report_.stopRequested = s_.stopping();
    report_.logId = logId_;
    logEnd();
    emit s_.changeEnded(report_);
}

bool EncoderSession::Change::logIntent() {
    if (report_.action == ChangeAction::MountCheck) return true;  // the check writes its own
    const EncoderSession& s = s_;
    servicelog::Intent intent;
    intent.action = report_.action;
    intent.inputs = inputs_;
    intent.port = s.portPath_;
    intent.baud = s.baud_;
    intent.encoder = target_.encoder;
    // What the front end showed of the encoder meant, on its own connection.
    if (s.positionKnown_ && s.serialLine_ != nullptr && s.connection_ == target_.connection) {
        intent.state = {true,
                        s.state_.singleTurnCounts,
                        s.state_.turnCount,
                        s.lastStatusWord_,
                        s.state_.encoderError,
                        s.statusKnown_};
    }
    return s_.logLine(
        [&](ServiceLog& log, std::string& error, bool wait) {
            return log.writeIntent(intent, logId_, error, waiting(wait));
        },
        logBudget_);
}

void EncoderSession::Change::logEnd() {
    if (report_.action == ChangeAction::MountCheck) return;  // the check writes its own
    if (logId_.empty()) return;                              // no log kept
    QJsonObject after{{QStringLiteral("frames_sent"), report_.framesSent}};
    // The encoder's own count, read during the sequence, that the second offset frame carried.
    if (report_.zeroTakenAt) {
        after.insert(QStringLiteral("zero_taken_at_raw_counts"), *report_.zeroTakenAt);
    }
    if (const auto& c = report_.selfCal) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "0x%02X", static_cast<unsigned>(c->status.byte2 & 0x7C));
        after.insert(QStringLiteral("counter"), c->status.counter);
        after.insert(QStringLiteral("flags"), QString::fromLatin1(flags));
        after.insert(QStringLiteral("finished"), c->changed);
        after.insert(QStringLiteral("successful"), c->changed && c->status.flags == 0);
        after.insert(QStringLiteral("eccentricity_um"), c->status.E);
        after.insert(QStringLiteral("eccentricity_angle_deg"), c->status.A);
        after.insert(QStringLiteral("radial_shift_um"), c->status.S);
        // As shown: three decimals.
        auto degrees = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
        after.insert(QStringLiteral("accuracy_before_deg"), degrees(c->accuracy.before));
        after.insert(QStringLiteral("accuracy_after_deg"), degrees(c->accuracy.after));
    }
    // What the front ends show after it comes with the next poll cycle, when polling goes on.
    if (report_.result == ChangeResult::Done && readsAfter(report_.action) && held() &&
        s_.readEncoder_) {
        s_.pendingOutcome_ =
            PendingOutcome{logId_, report_.action,       after, target_.connection, logBudget_,
                           {},     report_.positionAfter};
        return;
    }
    if (report_.positionAfter) after.insert(kSequenceRead, sequenceRead(*report_.positionAfter));
    const servicelog::Outcome outcome{report_.action, report_.result, report_.reason, after,
                                      report_.file};
    s_.logLine([&](ServiceLog& log, std::string& error,
                   bool wait) { return log.writeOutcome(logId_, outcome, error, waiting(wait)); },
               logBudget_);
}

void EncoderSession::readAfterChange(std::uint8_t k, const protocol::DecodedReply& d) {
    if (!pendingOutcome_) return;
    PendingOutcome& p = *pendingOutcome_;
    if (p.connection != connection_) return;
    if (d.statusToShow) p.status = *d.statusToShow;
    if (k != protocol::kLastCycleIndex || !d.positionDecoded) return;
    // The first cycle after the change is read: its values as the front ends show them.
    p.after.insert(QStringLiteral("position_counts"), d.singleTurnCounts);
    p.after.insert(QStringLiteral("multiturn"), d.turnCount);
    p.after.insert(QStringLiteral("error"), d.encoderError);
    p.after.insert(QStringLiteral("status"),
                   p.status ? QJsonValue(statusWordText(*p.status)) : QJsonValue(QJsonValue::Null));
    writePendingOutcome();
}

void EncoderSession::writePendingOutcome() {
    if (!pendingOutcome_) return;
    PendingOutcome p = std::move(*pendingOutcome_);
    pendingOutcome_.reset();
    // Nothing was read after it: what the sequence itself read last, named so.
    if (!p.after.contains(QStringLiteral("position_counts")) && p.sequenceRead) {
        p.after.insert(kSequenceRead, sequenceRead(*p.sequenceRead));
    }
    const servicelog::Outcome outcome{p.action, ChangeResult::Done, {}, p.after, {}};
    logLine([&](ServiceLog& log, std::string& error,
                bool wait) { return log.writeOutcome(p.logId, outcome, error, waiting(wait)); },
            p.budget);
}

CommandTarget EncoderSession::target() const {
    if (serialLine_ == nullptr || !encoder_) return {};
    return {connection_, *encoder_};
}

bool EncoderSession::identityConfirmed() const {
    return serialLine_ != nullptr && encoder_ && confirmed_ && answered_ &&
           ticksSince(lastContact_, platform_.clock.tickCount()) <= kQuietLimitMs;
}

void EncoderSession::noteAnswer() {
    const std::uint32_t now = platform_.clock.tickCount();
    // However many answers come after it, a quiet second may have hidden a swap.
    if (answered_ && ticksSince(lastContact_, now) > kQuietLimitMs) confirmed_ = false;
    answered_ = true;
    lastContact_ = now;
}

void EncoderSession::confirmIdentity() {
    confirmed_ = true;
    answered_ = true;
    lastContact_ = platform_.clock.tickCount();
}

void EncoderSession::anotherUnitAnswered() {
    // Nothing more goes to it under the identity before: the search identifies it anew, with
    // its own model, and announces it.
    closePort();
    searchTimer_->setEnabled(true);
}

}  // namespace ts
