#pragma once

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commission/procedure.h"
#include "commission/profile.h"
#include "session/cycle_rows.h"
#include "session/encoder_identity.h"
#include "session/mount_check_report.h"
#include "session/reports.h"
#include "session/request_owner.h"

namespace ts {

class EncoderSession;

namespace commission {

/// Who and what a commissioning is for, as the certificate names them; typed by the user.
struct People {
    std::string customer;
    std::string machine;
    std::string axis;  ///< or the location
    std::string operatorName;
    std::string note;
};

/// How a commissioning ended, for the front end that made the certificate.
struct Outcome {
    Verdict verdict = Verdict::Incomplete;
    /// Why it ended before its steps had: the connection lost, another unit, stopped; empty
    /// otherwise.
    std::string cut;
    bool connectionLost = false;  ///< the encoder was lost or another unit answered
    std::string logId;            ///< its service-log line; empty when none was written
};

/// A commissioning driven through the encoder session: identify, mounting check (again after
/// each failed attempt, in the window), self-calibration, zero at the reference, verifying
/// check, each a change or check of the session as the buttons give them (bound to the
/// encoder of `target`, logged with intent and outcome), judged as it ends. It ends with a
/// "commission" line in the service log naming every step, its result and its log lines,
/// from which the certificate is made. The window runs it step by step as the fitter goes on
/// (Interactive); turnscope-cli runs every step at once (Automatic).
class CommissionRun final : public QObject {
    Q_OBJECT
  public:
    enum class Mode {
        Interactive,  ///< each step starts on proceed(); a failed check can be repeated
        Automatic,    ///< each step starts at once; a failed check fails its step
    };
    /// What the run waits for.
    enum class Waiting {
        Proceed,   ///< the fitter's go for the present step (Interactive)
        Retry,     ///< a failed check: check again (proceed()) or accept it (giveUp())
        Session,   ///< a check, a calibration or a zero under way
        Still,     ///< the shaft to stand still before the zero
        Position,  ///< the poll cycle after the zero, to read where it left the shaft
        Nothing,   ///< it has ended
    };

    /// Hands a command to the session: the window's runner posts it to the session's thread,
    /// turnscope-cli runs it inline.
    using Poster = std::function<void(std::function<void(EncoderSession&)>)>;

    /// A commissioning of the encoder of `target` (a multiturn one when `multiturn`) through
    /// `session`, whose reports it follows, and `post`, which gives it commands.
    CommissionRun(EncoderSession& session, Poster post, const CommandTarget& target, bool multiturn,
                  Profile profile, People people, Mode mode, QObject* parent = nullptr);

    /// Begins: the encoder's identity is the first step.
    void start();
    /// The fitter's go: starts the present step (again, after a failed check).
    void proceed();
    /// Skips the present step with `reason`.
    void skip(const std::string& reason);
    /// A failed check stands: its step fails.
    void giveUp();
    /// Ends the commissioning here: the steps not done are not run (INCOMPLETE).
    void stop(const std::string& reason = "stopped by the user");

    const Procedure& procedure() const { return procedure_; }
    Waiting waiting() const { return waiting_; }
    bool ended() const { return waiting_ == Waiting::Nothing; }
    const std::optional<Outcome>& outcome() const { return outcome_; }
    /// The last mounting check of the present or the last check step, as the session reported
    /// it (its progress while it runs).
    const std::optional<MountCheckReport>& lastCheck() const { return lastCheck_; }
    /// What to tell the fitter now.
    std::string instructionNow() const;
    const Profile& profile() const { return profile_; }
    const People& people() const { return people_; }
    void setPeople(People people) { people_ = std::move(people); }
    const CommandTarget& target() const { return target_; }
    /// Who its mounting checks belong to, as their reports name it.
    const RequestOwner& owner() const { return owner_; }

    /// The "commission" object of its service-log line, as it stands.
    QJsonObject commissionJson() const;

  signals:
    /// Something changed: a step began or ended, a check reported, the run ended.
    void changed();
    void finished(ts::commission::Outcome outcome);

  private:
    void beginStep();
    void runStep();
    void stepEnded();
    void takeCheck(const MountCheckReport& report);
    void takeChange(const ChangeReport& report);
    void takeReply(const PollReport& reply);
    void lost(const std::string& reason);
    void stillTimedOut();
    void finish();
    mounting::CheckSettings checkSettings() const;

    Poster post_;
    /// Its mounting checks' owner: it takes their reports and no other front end's.
    RequestOwner owner_ = RequestOwner::make("the commissioning");
    CommandTarget target_;
    bool multiturn_ = false;
    Profile profile_;
    People people_;
    Mode mode_;
    Procedure procedure_;
    Waiting waiting_ = Waiting::Proceed;
    std::optional<MountCheckReport> lastCheck_;
    std::optional<Outcome> outcome_;
    std::string started_;  ///< UTC, ISO 8601
    std::string note_;     ///< what the present step last said, for the instruction

    // The zero: the speed replies since the shaft was asked to stand, timed by the session's
    // clock as the replies carry it (a timer in case none come), and the cycle after it.
    int stillReplies_ = 0;
    std::optional<std::uint32_t> stillSince_;
    QTimer stillTimer_;
    CycleCollector cycles_;
};

/// "identify PASS, check PASS (2 attempts), selfcal PASS, zero skipped, verify PASS": one line.
std::string stepsSummary(const Procedure& procedure);

}  // namespace commission
}  // namespace ts

Q_DECLARE_METATYPE(ts::commission::Outcome)
