/*
 * Names the commissioning steps, states and verdicts, and keeps a Procedure that holds one
 * StepRecord per step in kSteps order, so a step's enum value indexes steps_. The driver acts on
 * whatever current() returns, which is the first step still to do or running. begin() marks it
 * running, addAttempt() and setChange() attach log ids to it, and pass(), fail() or skip() end it
 * so that the next step becomes current. fail() and cut() mark every remaining step not run, and
 * verdict() sums up the records.
 */
#include "commission/procedure.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ts::commission {

namespace {

// Each table is indexed by the enum value, so its entries must stay in the enum's declaration
// order; stepNamed() also relies on kStepNames matching kSteps.
constexpr std::array<std::string_view, 5> kStepNames{"identify", "check", "selfcal", "zero",
                                                     "verify"};
constexpr std::array<std::string_view, 5> kStepCaptions{"Identify", "Mounting check",
                                                        "Self-calibration", "Zero at the reference",
                                                        "Verifying mounting check"};
constexpr std::array<std::string_view, 6> kStateNames{"to do", "running", "PASS",
                                                      "FAIL",  "skipped", "not run"};
constexpr std::array<std::string_view, 3> kVerdictNames{"PASS", "FAIL", "INCOMPLETE"};

}  // namespace

std::string_view stepName(Step step) {
    return kStepNames[static_cast<std::size_t>(step)];
}

// Linear search comparing exact, case-sensitive names: "check" finds Step::Check, but "Check" or "
// check" gives nullopt.
std::optional<Step> stepNamed(std::string_view name) {
    for (const Step s : kSteps) {
        if (stepName(s) == name) return s;
    }
    return std::nullopt;
}

std::string_view stepCaption(Step step) {
    return kStepCaptions[static_cast<std::size_t>(step)];
}

std::string_view stateName(State state) {
    return kStateNames[static_cast<std::size_t>(state)];
}

std::string_view verdictName(Verdict verdict) {
    return kVerdictNames[static_cast<std::size_t>(verdict)];
}

// Identify runs even when chosen leaves it out, and a step listed twice in chosen changes nothing.
// For example, chosen {Zero} leaves Identify and Zero to do, and marks Check, SelfCal and Verify
// skipped with skipReason.
Procedure::Procedure(const std::vector<Step>& chosen, const std::string& skipReason) {
    for (const Step s : kSteps) {
        StepRecord r;
        r.step = s;
        const bool run =
            s == Step::Identify || std::find(chosen.begin(), chosen.end(), s) != chosen.end();
        if (!run) {
            r.state = State::Skipped;
            r.reason = skipReason;
        }
        steps_.push_back(std::move(r));
    }
}

const StepRecord& Procedure::record(Step step) const {
    return steps_[static_cast<std::size_t>(step)];
}

StepRecord& Procedure::at(Step step) {
    return steps_[static_cast<std::size_t>(step)];
}

// Passed, failed, skipped and not-run records are passed over. A running record is still current,
// so calling begin() again keeps it running and further attempts attach to the same step.
std::optional<Step> Procedure::current() const {
    for (const StepRecord& r : steps_) {
        if (r.state == State::ToDo || r.state == State::Running) return r.step;
    }
    return std::nullopt;
}

void Procedure::begin() {
    if (const auto s = current()) at(*s).state = State::Running;
}

void Procedure::pass(const std::string& reason) {
    const auto s = current();
    // With every step ended, pass() does nothing rather than raising an error.
    if (!s) return;
    at(*s).state = State::Pass;
    at(*s).reason = reason;
}

void Procedure::fail(const std::string& reason) {
    const auto s = current();
    if (!s) return;
    at(*s).state = State::Fail;
    at(*s).reason = reason;
    // The failed record is no longer to do or running, and every step before it has already ended,
    // so only the steps after it become not run.
    finishRest("an earlier step failed");
}

void Procedure::skip(const std::string& reason) {
    const auto s = current();
    if (!s) return;
    at(*s).state = State::Skipped;
    at(*s).reason = reason;
}

void Procedure::addAttempt(const std::string& logId) {
    const auto s = current();
    if (!s) return;
    at(*s).attempts.push_back(logId);
}

void Procedure::setChange(const std::string& logId) {
    const auto s = current();
    if (!s) return;
    at(*s).change = logId;
}

void Procedure::cut(const std::string& reason) {
    finishRest(reason);
}

// Passed, failed and skipped records keep their state and reason; afterwards current() is empty
// and ended() is true.
void Procedure::finishRest(const std::string& reason) {
    for (StepRecord& r : steps_) {
        if (r.state == State::ToDo || r.state == State::Running) {
            r.state = State::NotRun;
            r.reason = reason;
        }
    }
}

// Any failure decides the result wherever it stands; otherwise any record still to do, running or
// not run makes the result INCOMPLETE. For example, Pass, Skipped, NotRun gives INCOMPLETE, while
// Pass, Fail, NotRun gives FAIL.
Verdict Procedure::verdict() const {
    bool notRun = false;
    for (const StepRecord& r : steps_) {
        if (r.state == State::Fail) return Verdict::Fail;
        if (r.state != State::Pass && r.state != State::Skipped) notRun = true;
    }
    return notRun ? Verdict::Incomplete : Verdict::Pass;
}

std::string instruction(Step step) {
    switch (step) {
        case Step::Identify:
            return "Connect the encoder: it is identified by its part and serial number.";
        case Step::Check:
            return "Mounting check: turn the shaft slowly by hand, one full turn. If it fails, "
                   "follow the advice, then check again.";
        case Step::SelfCal:
            return "Self-calibration: turn the shaft slowly by hand over the arc until the "
                   "calibration ends.";
        case Step::Zero:
            return "Zero: stop the shaft at the reference mark, then press Zero.";
        case Step::Verify:
            return "Verifying mounting check: turn the shaft slowly by hand, one full turn "
                   "more.";
    }
    // Reached only for a value outside the enumerators, and then the instruction is empty.
    return {};
}

}  // namespace ts::commission
