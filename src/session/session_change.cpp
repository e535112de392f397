// A command that changes or unlocks the encoder, from its checks to its end: the connection
// and encoder it is meant for, the encoder's answer when it has been quiet, the frames that
// go out, and the report of how it ended.
#include "session/session_change.h"

#include <cmath>
#include <cstdio>

#include "link/transaction.h"
#include "protocol/frames.h"
#include "session/service_log.h"
#include "util/ticks.h"

namespace ts {

namespace {

/// The longest silence that still counts as "heard from" when polling is off.
constexpr std::uint32_t kQuietLimitMs = 1000;

}  // namespace

EncoderSession::Change::Change(EncoderSession& session, ChangeAction action,
                               const CommandTarget& target)
    : s_(session), target_(target) {
    report_.action = action;
    report_.encoder = target.encoder;
}

EncoderSession::Change::~Change() {
    s_.releaseClaim(report_.action, target_.connection);
    // Left by an exception: the session's command frame reports it with the error's text.
    if (!ended_) {
        s_.unfinishedChange_ = report_;
        s_.unfinishedLogId_ = logId_;
    }
}

bool EncoderSession::Change::connected() {
    if (!logIntent()) {
        end(ChangeResult::Refused, "its service log line could not be written");
        return false;
    }
    std::string why;
    const EncoderSession& s = s_;
    if (target_.connection == 0) {
        why = "no encoder was connected when it was given";
    } else if (s.serialLine_ == nullptr || !s.encoder_) {
        why = describeEncoder(target_.encoder) + " is not connected";
    } else if (!sameEncoder(*s.encoder_, target_.encoder)) {
        why = "it was meant for " + describeEncoder(target_.encoder) + ", and " +
              describeEncoder(*s.encoder_) + " is connected now";
    } else if (s.connection_ != target_.connection) {
        why = "the connection to " + describeEncoder(target_.encoder) +
              " was lost and made anew since it was given";
    }
    if (why.empty()) return true;
    nothingSent(why);
    return false;
}

bool EncoderSession::Change::confirmed() {
    if (s_.heardRecently()) return true;
    // Quiet for a while (polling off): the encoder must say who it is before it is changed.
    ByteString reply;
    const int result = s_.transact(s_.serialLine_.get(), protocol::plainFrame(protocol::kCmdIdent),
                                   protocol::kIdentReplyLength, reply);
    if (!held()) {
        end(ChangeResult::NothingSent, "the connection was lost");
        return false;
    }
    std::optional<protocol::Identification> id;
    if (result == kTxOk) {
        id = protocol::parseIdentification(reply, s_.state_.model.resolutionBits,
                                           s_.state_.model.countsPerRevolution);
    }
    if (id && sameEncoder(identityOf(*id), target_.encoder)) {
        s_.heardFromEncoder();
        return true;
    }
    nothingSent(id ? "another encoder answered, " + describeEncoder(identityOf(*id))
                   : describeEncoder(target_.encoder) + " did not answer when asked who it is");
    return false;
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
    logEnd();
    emit s_.changeEnded(report_);
}

bool EncoderSession::Change::logIntent() {
    if (report_.action == ChangeAction::DebugUnlock) return true;  // one line, at its end
    if (report_.action == ChangeAction::MountCheck) return true;   // the check writes its own
    const EncoderSession& s = s_;
    servicelog::Intent intent;
    intent.action = report_.action;
    intent.inputs = inputs_;
    intent.port = s.portPath_;
    intent.baud = s.baud_;
    intent.encoder = target_.encoder;
    // The state polled from the encoder meant, on its own connection.
    if (s.positionKnown_ && s.connection_ == target_.connection) {
        intent.state = {true, s.state_.singleTurnCounts, s.state_.turnCount, s.lastStatusWord_,
                        s.state_.encoderError};
    }
    return s_.logLine([&](ServiceLog& log, std::string& error) {
        return log.writeIntent(intent, logId_, error);
    });
}

void EncoderSession::Change::logEnd() {
    if (report_.action == ChangeAction::MountCheck) return;  // the check writes its own
    if (report_.action == ChangeAction::DebugUnlock) {
        if (report_.framesSent == 0) return;
        const servicelog::Event event{report_.action, {}, s_.portPath_, s_.baud_, target_.encoder};
        s_.logLine(
            [&](ServiceLog& log, std::string& error) { return log.writeEvent(event, error); });
        return;
    }
    if (logId_.empty()) return;  // no log kept
    QJsonObject after{{QStringLiteral("frames_sent"), report_.framesSent}};
    if (report_.zeroTakenAt)
        after.insert(QStringLiteral("zero_taken_at_counts"), *report_.zeroTakenAt);
    if (const auto& p = report_.positionAfter) {
        after.insert(QStringLiteral("position_counts"), p->singleTurnCounts);
        after.insert(QStringLiteral("multiturn"), p->turnCount);
        after.insert(QStringLiteral("error"), p->encoderError);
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
    const servicelog::Outcome outcome{report_.action, report_.result, report_.reason, after};
    s_.logLine([&](ServiceLog& log, std::string& error) {
        return log.writeOutcome(logId_, outcome, error);
    });
}

CommandTarget EncoderSession::target() const {
    if (serialLine_ == nullptr || !encoder_) return {};
    return {connection_, *encoder_};
}

bool EncoderSession::claimCommand(ChangeAction action, std::uint64_t connection) {
    const std::lock_guard<std::mutex> lock(claimsMutex_);
    return claims_.insert({action, connection}).second;
}

void EncoderSession::releaseClaim(ChangeAction action, std::uint64_t connection) {
    const std::lock_guard<std::mutex> lock(claimsMutex_);
    claims_.erase({action, connection});
}

void EncoderSession::heardFromEncoder() {
    heard_ = true;
    lastHeard_ = platform_.clock.tickCount();
}

bool EncoderSession::heardRecently() const {
    // While polling runs, an encoder that stops answering loses its connection at the next
    // step, and the command is refused for it: no question needed, and the frames on the line
    // stay as they are.
    if (readEncoder_) return true;
    return heard_ && ticksSince(lastHeard_, platform_.clock.tickCount()) <= kQuietLimitMs;
}

}  // namespace ts
