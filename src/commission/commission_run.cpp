/*
 * Drives a commissioning as a state machine over the encoder session. A Procedure holds the steps
 * and their results, and waiting_ says which event the run expects next. Commands go out through
 * the Poster. Answers come back as session signals (check progress and end, change end, poll
 * replies, port closed), and each handler drops reports that do not fit the present step and wait
 * state. beginStep, runStep and the take* handlers loop until the Procedure ends. finish then logs
 * the commission JSON through the session and emits finished with the log id.
 */
#include "commission/commission_run.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QMetaObject>
#include <QPointer>
#include <variant>

#include "mounting/check_texts.h"
#include "protocol/frames.h"
#include "session/encoder_session.h"
#include "session/mount_check_json.h"
#include "session/zero_check.h"

namespace ts::commission {

namespace {

/// Two speed replies of 0 in a row: the shaft stands.
constexpr int kStillReplies = 2;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Empty strings and absent numbers become JSON null, so the log line tells "not set" apart from a
// value.
QJsonValue textOrNull(const std::string& utf8) {
    return utf8.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text(utf8));
}

QJsonValue numberOrNull(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

/// A passing check's key figures in words: "air gap 191.6 to 215.6 µm, mean 203.6 µm".
std::string checkFigures(const mounting::CheckResult& r) {
    const mounting::Figures& f = r.figures;
    // If any of the three figures is missing, the result is just "complete". snprintf truncates
    // rather than overruns the 96-byte buffer.
    if (!f.gapMin || !f.gapMax || !f.gapMeanUm) return "complete";
    char out[96];
    std::snprintf(out, sizeof out, "air gap %.1f to %.1f \u00B5m, mean %.1f \u00B5m",
                  f.gapMin->value, f.gapMax->value, *f.gapMeanUm);
    return out;
}

/// Why a check did not pass, in words: each limit broken once, or what it lacks.
std::string checkFailure(const mounting::CheckResult& r) {
    if (!r.judgement.failures.empty()) {
        std::string out = mounting::failureText(r.judgement.failures.front());
        // Only the first failure is put into words; the rest are counted. For example, three
        // failures give the first one's text plus " (and 2 more)".
        if (r.judgement.failures.size() > 1) {
            out += " (and " + std::to_string(r.judgement.failures.size() - 1) + " more)";
        }
        return out;
    }
    // With no limit broken, the check is described by how it ended and which ranges it did not
    // read.
    std::string out = "incomplete (" + std::string(mounting::endName(r.ended)) + ")";
    if (!r.missing.empty()) out += ": not read " + mounting::rangesText(r.missing);
    return out;
}

/// A calibration's result judged: its failure in words, or none when it passed; `note` what
/// a passing one adds.
std::optional<std::string> selfCalFailure(const SelfCalReport& c, std::string& note) {
    // An unchanged status is a failure before any flag is looked at.
    if (!c.changed) return "the calibration did not finish (its status never changed)";
    const std::uint8_t flags = c.status.flags;
    std::string out;
    // Each set error bit adds its caption, comma-separated; flags 0x0C give "Timeout expired,
    // Calibration out of range". Any one of these bits fails the calibration.
    for (const auto& [bit, caption] :
         {std::pair{0x04, "Timeout expired"}, std::pair{0x08, "Calibration out of range"},
          std::pair{0x10, "Input Arc Length out of range"}}) {
        if ((flags & bit) != 0) out += (out.empty() ? "" : ", ") + std::string(caption);
    }
    if (!out.empty()) return out;
    // Only when no error bit is set does 0x20 choose which passing note is reported.
    note = (flags & 0x20) != 0 ? "No correction necessary" : "Calibration successfull";
    return std::nullopt;
}

}  // namespace

std::string stepsSummary(const Procedure& procedure) {
    std::string out;
    for (const StepRecord& r : procedure.steps()) {
        if (!out.empty()) out += ", ";
        // Each record reads "name state", with the attempt count added only when it is above one.
        out += std::string(stepName(r.step)) + " " + std::string(stateName(r.state));
        if (r.attempts.size() > 1) out += " (" + std::to_string(r.attempts.size()) + " attempts)";
    }
    return out;
}

CommissionRun::CommissionRun(EncoderSession& s, Poster post, const CommandTarget& target,
                             bool multiturn, Profile profile, People people, Mode mode,
                             QObject* parent)
    : QObject(parent),
      post_(std::move(post)),
      target_(target),
      multiturn_(multiturn),
      profile_(std::move(profile)),
      people_(std::move(people)),
      mode_(mode),
      procedure_(profile_.steps) {
    // Single-shot: the timer is a one-time fallback for each Zero attempt, restarted by runStep.
    stillTimer_.setSingleShot(true);
    connect(&stillTimer_, &QTimer::timeout, this, [this] { stillTimedOut(); });
    // Progress is kept only while a session request is outstanding and only for this run's own
    // owner, so another front end's check never shows here.
    connect(&s, &EncoderSession::mountCheckProgress, this, [this](const MountCheckReport& r) {
        if (waiting_ != Waiting::Session || !r.owner.is(owner_)) return;
        lastCheck_ = r;
        emit changed();
    });
    connect(&s, &EncoderSession::mountCheckEnded, this,
            [this](const MountCheckReport& r) { takeCheck(r); });
    connect(&s, &EncoderSession::changeEnded, this,
            [this](const ChangeReport& r) { takeChange(r); });
    connect(&s, &EncoderSession::polled, this, [this](const PollReport& r) { takeReply(r); });
    // Batches are unpacked so their poll replies reach takeReply just as unbatched ones do; other
    // report kinds in a batch are ignored here.
    connect(&s, &EncoderSession::reportsBatched, this, [this](const ReportBatch& batch) {
        for (const auto& item : batch) {
            if (const auto* poll = std::get_if<PollReport>(&item)) takeReply(*poll);
        }
    });
    // A check or a change ends with the connection itself; between them, a closed port ends
    // the commissioning.
    connect(&s, &EncoderSession::portClosed, this, [this] {
        // During Session, the check or change reports the loss through its own end signal. Nothing
        // means the run has already ended. So only the remaining wait states are cut here.
        if (waiting_ != Waiting::Session && waiting_ != Waiting::Nothing) {
            lost("the connection to the encoder was lost");
        }
    });
}

void CommissionRun::start() {
    // Stamped once, in UTC with milliseconds, for the log's "started" field.
    started_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    procedure_.begin();
    const EncoderIdentity& e = target_.encoder;
    // Identify is judged right here. Connection 0 means no encoder. A non-empty profile part
    // number must match the encoder's, compared through bareNumber; an empty one accepts any
    // encoder.
    if (target_.connection == 0) {
        procedure_.fail("no encoder is connected");
    } else if (!profile_.partNumber.empty() &&
               bareNumber(profile_.partNumber) != bareNumber(e.partNumber)) {
        procedure_.fail("the profile is for p/n " + shownNumber(profile_.partNumber) +
                        ", the encoder is p/n " + shownNumber(e.partNumber));
    } else {
        procedure_.pass(describeEncoder(e) + ", firmware " + e.firmware);
        // The zero and the checks read what the poll cycle reports.
        post_([](EncoderSession& s) { s.setReadEncoder(true); });
    }
    // beginStep moves to the next step, or finishes if the Procedure has ended.
    beginStep();
}

void CommissionRun::beginStep() {
    note_.clear();
    // note_ belongs to one step, so it is cleared before the next one. An ended Procedure goes
    // straight to finish.
    if (procedure_.ended()) return finish();
    procedure_.begin();
    waiting_ = Waiting::Proceed;
    emit changed();
    // In Interactive mode the run stays at Proceed until proceed() or skip() is called.
    if (mode_ == Mode::Automatic) runStep();
}

void CommissionRun::proceed() {
    // From Retry this reruns the same check step, since the Procedure has not moved on.
    if (waiting_ == Waiting::Proceed || waiting_ == Waiting::Retry) runStep();
}

void CommissionRun::skip(const std::string& reason) {
    if (waiting_ != Waiting::Proceed && waiting_ != Waiting::Retry) return;
    procedure_.skip(reason.empty() ? std::string("skipped by the user") : reason);
    beginStep();
}

void CommissionRun::giveUp() {
    if (waiting_ != Waiting::Retry) return;
    // The failed check's note becomes the step's failure reason.
    procedure_.fail(note_);
    stepEnded();
}

void CommissionRun::stop(const std::string& reason) {
    if (waiting_ == Waiting::Nothing) return;
    // With a session request outstanding, the session is asked to stop this owner's mounting check
    // before the remaining steps are cut.
    if (waiting_ == Waiting::Session) {
        post_([owner = owner_](EncoderSession& s) {
            s.stopMountCheck(owner, "the commissioning was stopped");
        });
    }
    procedure_.cut(reason);
    finish();
}

mounting::CheckSettings CommissionRun::checkSettings() const {
    // Revolutions, the timeout as seconds in double, and the limits come from the profile, plus
    // the nominal gap.
    mounting::CheckSettings s{profile_.revolutions,
                              static_cast<double>(profile_.checkTimeoutSeconds), profile_.limits};
    s.gapNominalUm = profile_.gapNominalUm;
    return s;
}

void CommissionRun::runStep() {
    const std::optional<Step> step = procedure_.current();
    if (!step) return finish();
    // A copy, so each posted lambda carries its own value rather than reaching back into this
    // object from the session's thread.
    const CommandTarget target = target_;
    note_.clear();
    switch (*step) {
        case Step::Identify:
            // Identify sends no command: start() judges it.
            return;
        case Step::Check:
        case Step::Verify: {
            waiting_ = Waiting::Session;
            // Clearing the last check keeps an earlier attempt's figures from showing while the
            // new one waits for the line.
            lastCheck_.reset();
            const mounting::CheckSettings settings = checkSettings();
            // Another front end's check on the line: this one waits for it, and starts after.
            post_([target, settings, owner = owner_](EncoderSession& s) {
                s.startMountCheck(target, settings, owner, EncoderSession::LineBusy::Wait);
            });
            break;
        }
        case Step::SelfCal: {
            waiting_ = Waiting::Session;
            const int arc = profile_.selfCalArcDegrees;
            const int timeout = profile_.selfCalTimeoutSeconds;
            post_([target, arc, timeout](EncoderSession& s) {
                s.startSelfCalibration(target, arc, timeout);
            });
            break;
        }
        case Step::Zero:
            // The zero is taken once the poll cycle's speed replies say the shaft stands.
            waiting_ = Waiting::Still;
            stillReplies_ = 0;
            stillSince_.reset();
            // Should no speed reply come at all (polling stopped), a timer of its own ends it.
            stillTimer_.start(profile_.stillTimeoutSeconds * 1000 + 5000);
            break;
    }
    emit changed();
}

void CommissionRun::stillTimedOut() {
    // A late timer or reply may arrive after the state has moved on; it is ignored.
    if (waiting_ != Waiting::Still) return;
    const std::string why = "the shaft did not stand still within " +
                            std::to_string(profile_.stillTimeoutSeconds) + " s";
    // Interactive mode returns to Proceed with the reason in note_, so pressing Zero again retries
    // the step instead of failing it.
    if (mode_ == Mode::Interactive) {
        // The fitter stops it and presses Zero again.
        note_ = why;
        waiting_ = Waiting::Proceed;
        emit changed();
        return;
    }
    procedure_.fail(why);
    stepEnded();
}

void CommissionRun::takeReply(const PollReport& r) {
    // Only replies from the regular poll cycle count.
    if (!r.inCycle) return;
    if (waiting_ == Waiting::Still && r.k == protocol::kSpeedIndex) {
        // A reply counts as still only when speed is present, exactly 0, and there is no encoder
        // error. Anything else resets the count, so kStillReplies still replies must come in a
        // row.
        const bool still = r.decoded.speed && *r.decoded.speed == 0 && !r.encoderError;
        stillReplies_ = still ? stillReplies_ + 1 : 0;
        if (r.receivedAtMs) {
            // The wait is measured from the first speed reply, on the session's millisecond clock.
            // Unsigned subtraction keeps the difference right across a wrap of the 32-bit counter.
            if (!stillSince_) stillSince_ = *r.receivedAtMs;
            const std::uint32_t waited = *r.receivedAtMs - *stillSince_;
            // With a 10 s limit, the first reply more than 10000 ms after the first one times out,
            // unless two still replies have already come.
            if (stillReplies_ < kStillReplies &&
                waited > static_cast<std::uint32_t>(profile_.stillTimeoutSeconds) * 1000u) {
                return stillTimedOut();
            }
        }
        if (stillReplies_ < kStillReplies) return;
        // With two still replies, the fallback timer stops and the zero command goes out; its end
        // arrives through changeEnded.
        stillTimer_.stop();
        waiting_ = Waiting::Session;
        const CommandTarget target = target_;
        const std::uint32_t position = profile_.zeroPositionCounts;
        post_([target, position](EncoderSession& s) { s.zeroHere(target, position); });
        emit changed();
        return;
    }
    if (waiting_ != Waiting::Position) return;
    // cycles_ gathers replies until a full cycle row is ready; until then it returns nothing.
    std::optional<CycleRow> row = cycles_.take(r);
    if (!row) return;
    // Judged against the position the reference is to read: the residual from it.
    const bool multiturn = multiturn_;
    CycleRow shifted = *row;
    // Counts per revolution below 1 become 1, so the modulo never divides by zero.
    const std::int64_t turn = std::max<std::int32_t>(row->countsPerRevolution, 1);
    // Shifts the reading so the target position reads 0, wrapped into [0, turn). For example, turn
    // 4096, target 100 and reading 50 give ((50-100)%4096+4096)%4096 = 4046.
    shifted.singleTurnCounts = static_cast<std::int32_t>(
        ((row->singleTurnCounts - static_cast<std::int64_t>(profile_.zeroPositionCounts)) % turn +
         turn) %
        turn);
    const ZeroCheck check = checkZero(shifted, multiturn, profile_.zeroToleranceCounts);
    // The words are built from the unshifted row, so they show the raw reading while the verdict
    // uses the residual.
    const std::string words =
        zeroCheckText(check, *row, multiturn, profile_.zeroToleranceCounts, std::nullopt);
    if (check.verdict == ZeroVerdict::AtZero) {
        procedure_.pass(words);
    } else {
        procedure_.fail(words);
    }
    stepEnded();
}

void CommissionRun::takeCheck(const MountCheckReport& r) {
    const std::optional<Step> step = procedure_.current();
    if (waiting_ != Waiting::Session || !step || (*step != Step::Check && *step != Step::Verify) ||
        !r.owner.is(owner_)) {
        return;
    }
    // A check that never started fails the step, with no attempt recorded.
    if (!r.started) {
        procedure_.fail("the check did not start: " + r.reason);
        return stepEnded();
    }
    lastCheck_ = r;
    // Every check that ended is recorded as an attempt of the step, including ones that will fail.
    procedure_.addAttempt(r.logId);
    const mounting::CheckResult& c = r.result;
    switch (c.ended) {
        case mounting::End::ConnectionLost:
            return lost("the connection was lost during the mounting check");
        case mounting::End::AnotherUnit:
            return lost("another unit answered during the mounting check");
        default:
            break;
    }
    // No verdict means no limit was set: the step passes, and that is noted.
    if (!c.judgement.verdict || *c.judgement.verdict == mounting::Verdict::Pass) {
        procedure_.pass(checkFigures(c) + (c.judgement.verdict ? "" : "; no limit set"));
        return stepEnded();
    }
    note_ = std::string(mounting::verdictName(*c.judgement.verdict)) + ": " + checkFailure(c);
    if (mode_ == Mode::Automatic) {
        procedure_.fail(note_);
        return stepEnded();
    }
    // Interactive mode waits for the fitter to check again or give up; the step stays open.
    waiting_ = Waiting::Retry;
    emit changed();
}

void CommissionRun::takeChange(const ChangeReport& r) {
    const std::optional<Step> step = procedure_.current();
    if (waiting_ != Waiting::Session || !step) return;
    // A change counts only when its action matches the present step.
    const bool calibration = *step == Step::SelfCal && r.action == ChangeAction::SelfCal;
    const bool zero = *step == Step::Zero && r.action == ChangeAction::Zero;
    if (!calibration && !zero) return;
    // The change's log id is recorded before the result is judged, so even a failed change is
    // linked to its step.
    procedure_.setChange(r.logId);
    switch (r.result) {
        case ChangeResult::Done:
            break;
        case ChangeResult::ConnectionLost:
            return lost("the connection was lost during the " +
                        std::string(calibration ? "self-calibration" : "zero"));
        case ChangeResult::Interrupted:
            // An interruption cuts the whole run rather than failing just this step.
            procedure_.cut("interrupted");
            return finish();
        default:
            procedure_.fail(std::string(resultName(r.result)) +
                            (r.reason.empty() ? "" : ": " + r.reason));
            return stepEnded();
    }
    // After the zero, cycles_ is reset so rows collected before the zero cannot judge where it
    // left the reference.
    if (zero) {
        // Where the zero left the reference: the next full poll cycle tells.
        waiting_ = Waiting::Position;
        cycles_.reset();
        emit changed();
        return;
    }
    if (!r.selfCal) {
        procedure_.fail("the calibration's result was not read");
        return stepEnded();
    }
    std::string passed;
    if (const auto failure = selfCalFailure(*r.selfCal, passed)) {
        procedure_.fail(*failure);
    } else {
        procedure_.pass(passed);
    }
    stepEnded();
}

void CommissionRun::stepEnded() {
    // Each step's end simply begins the next step.
    beginStep();
}

void CommissionRun::lost(const std::string& reason) {
    // lost stores the cut reason and connectionLost in outcome_. finish keeps them when it fills
    // in the verdict.
    if (waiting_ == Waiting::Nothing) return;
    stillTimer_.stop();
    procedure_.cut(reason);
    Outcome o;
    o.connectionLost = true;
    o.cut = reason;
    outcome_ = o;
    finish();
}

void CommissionRun::finish() {
    // The guard makes finish run once, though lost, stop and the handlers can each reach it.
    if (waiting_ == Waiting::Nothing) return;
    waiting_ = Waiting::Nothing;
    stillTimer_.stop();
    Outcome o = outcome_.value_or(Outcome{});
    o.verdict = procedure_.verdict();
    for (const StepRecord& s : procedure_.steps()) {
        // When no cut reason was set, the first step not run lends its reason.
        if (o.cut.empty() && s.state == State::NotRun) o.cut = s.reason;
    }
    outcome_ = o;
    emit changed();
    // The line goes to the log from the session's thread; its id comes back here.
    const QJsonObject json = commissionJson();
    const CommandTarget target = target_;
    // The QPointer drops the callback if the run is deleted first. The log id returns through a
    // queued call on the application object, so finished is emitted after changed.
    QPointer<CommissionRun> self(this);
    post_([self, json, target](EncoderSession& s) {
        const std::string id = s.logCommission(target, json);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id] {
                if (!self) return;
                // outcome_ was set just before posting, so it holds a value here.
                self->outcome_->logId = id;
                emit self->finished(*self->outcome_);
            },
            Qt::QueuedConnection);
    });
}

std::string CommissionRun::instructionNow() const {
    const std::optional<Step> step = procedure_.current();
    switch (waiting_) {
        case Waiting::Nothing:
            return "The commissioning has ended: " +
                   std::string(verdictName(procedure_.verdict())) + ".";
        case Waiting::Proceed:
            if (!step) return {};
            if (note_.empty()) return instruction(*step);
            {
                // What happened opens the sentence: its first letter a capital.
                std::string said = note_;
                // note_ is non-empty here (checked above). Only an ASCII lowercase first letter is
                // capitalised.
                if (said[0] >= 'a' && said[0] <= 'z')
                    said[0] = static_cast<char>(said[0] - 'a' + 'A');
                return said + ". " + instruction(*step);
            }
        case Waiting::Retry:
            return "The check did not pass: " + note_ +
                   ". Follow the advice, then check again; or accept the failure.";
        case Waiting::Session:
            if (step == Step::SelfCal) {
                return "Self-calibration runs: turn the shaft slowly by hand until it ends.";
            }
            if (step == Step::Zero) return "Zero: the sequence runs.";
            // The session reports a check queued behind another front end's check through
            // waitingForLine, with the reason naming it.
            if (lastCheck_ && lastCheck_->waitingForLine) {
                return "Waiting for the line: " + lastCheck_->reason +
                       ". The commissioning's check starts when it ends.";
            }
            return "The mounting check runs: turn the shaft slowly by hand, one full turn.";
        case Waiting::Still:
            return "Stop the shaft at the reference mark: the zero is taken once it stands "
                   "still.";
        case Waiting::Position:
            return "Reading where the zero left the shaft\u2026";
    }
    return {};
}

QJsonObject CommissionRun::commissionJson() const {
    QJsonArray steps;
    for (const StepRecord& r : procedure_.steps()) {
        // Steps still running or to do are logged as not run, since the line is written when the
        // run ends.
        const State state =
            r.state == State::Running || r.state == State::ToDo ? State::NotRun : r.state;
        QJsonObject o{{QStringLiteral("step"), text(std::string(stepName(r.step)))},
                      {QStringLiteral("result"), text(std::string(stateName(state)))}};
        if (!r.reason.empty()) o.insert(QStringLiteral("reason"), text(r.reason));
        if (r.step == Step::Check || r.step == Step::Verify) {
            QJsonArray attempts;
            for (const std::string& id : r.attempts) attempts.append(text(id));
            o.insert(QStringLiteral("attempts"), attempts);
        }
        if (!r.change.empty()) o.insert(QStringLiteral("change"), text(r.change));
        steps.append(o);
    }
    const mounting::Limits& l = profile_.limits;
    // zero_position_counts is null when the Zero step was skipped.
    const bool zero = procedure_.record(Step::Zero).state != State::Skipped;
    return {
        {QStringLiteral("verdict"), text(std::string(verdictName(procedure_.verdict())))},
        {QStringLiteral("started"), text(started_)},
        {QStringLiteral("customer"), text(people_.customer)},
        {QStringLiteral("machine"), text(people_.machine)},
        {QStringLiteral("axis"), text(people_.axis)},
        {QStringLiteral("operator"), text(people_.operatorName)},
        {QStringLiteral("note"), text(people_.note)},
        {QStringLiteral("profile"), textOrNull(profile_.name)},
        {QStringLiteral("limits"),
         QJsonObject{{QStringLiteral("gap_min_um"), numberOrNull(l.gapMinUm)},
                     {QStringLiteral("gap_max_um"), numberOrNull(l.gapMaxUm)},
                     {QStringLiteral("gap_variation_max_um"), numberOrNull(l.gapVariationMaxUm)},
                     {QStringLiteral("signal_min"),
                      l.signalMin ? QJsonValue(*l.signalMin) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("gap_nominal_um"), numberOrNull(profile_.gapNominalUm)}}},
        {QStringLiteral("zero_position_counts"),
         zero ? QJsonValue(static_cast<qint64>(profile_.zeroPositionCounts))
              : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("steps"), steps},
    };
}

}  // namespace ts::commission
