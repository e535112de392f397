#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts::commission {

/// The steps of a commissioning, in their order. The certificate that ends it is no step: it
/// is written whatever became of them.
enum class Step { Identify, Check, SelfCal, Zero, Verify };
inline constexpr Step kSteps[] = {Step::Identify, Step::Check, Step::SelfCal, Step::Zero,
                                  Step::Verify};

/// "identify", "check", "selfcal", "zero", "verify": as the service log and --steps name them.
std::string_view stepName(Step step);
std::optional<Step> stepNamed(std::string_view name);
/// "Identify", "Mounting check", "Self-calibration", "Zero at the reference", "Verifying
/// mounting check": as the window lists them.
std::string_view stepCaption(Step step);

/// Where a step stands.
enum class State {
    ToDo,     ///< not begun
    Running,  ///< under way (a check may have had attempts already)
    Pass,
    Fail,
    Skipped,  ///< left out on purpose, with a reason
    NotRun,   ///< the commissioning ended before it
};

/// "to do", "running", "PASS", "FAIL", "skipped", "not run".
std::string_view stateName(State state);

/// One step as it stands.
struct StepRecord {
    Step step = Step::Identify;
    State state = State::ToDo;
    /// Why it was skipped, why it failed, why it was not run; empty when nothing needs saying.
    std::string reason;
    /// A mounting check's attempts: their service-log ids, oldest first (the last is judged).
    std::vector<std::string> attempts;
    /// A change's service-log id (self-calibration, zero).
    std::string change;
};

/// The overall verdict: PASS when every step passed or was skipped; FAIL when one failed;
/// INCOMPLETE when one was not run and none failed.
enum class Verdict { Pass, Fail, Incomplete };
std::string_view verdictName(Verdict verdict);

/// The commissioning's steps as a state machine: which step comes next, how each ended, and
/// the overall verdict. Pure: it neither talks to the encoder nor judges readings; its driver
/// does, and tells it.
class Procedure {
  public:
    /// The steps `chosen` run; the others are skipped with `skipReason` ("not in the
    /// profile"). Identify always runs: nothing is done to an encoder nobody identified.
    explicit Procedure(const std::vector<Step>& chosen,
                       const std::string& skipReason = "not chosen for this commissioning");

    const std::vector<StepRecord>& steps() const { return steps_; }
    const StepRecord& record(Step step) const;

    /// The step to run now: the first one to do or running; empty when all have ended.
    std::optional<Step> current() const;
    bool ended() const { return !current().has_value(); }

    /// The current step begins (or goes on: a check's next attempt).
    void begin();
    /// The current step passed, failed or was skipped, with `reason` saying why; the next
    /// step is then current. A failed step ends the commissioning: the steps after it are
    /// not run.
    void pass(const std::string& reason = {});
    void fail(const std::string& reason);
    void skip(const std::string& reason);
    /// A mounting check's attempt, by its log id, for the current step.
    void addAttempt(const std::string& logId);
    /// The current step's change, by its log id.
    void setChange(const std::string& logId);
    /// Ends the commissioning early (a lost connection, another unit, a stop): the running
    /// step and every later one are not run, with `reason`. Nothing the encoder did failed.
    void cut(const std::string& reason);

    Verdict verdict() const;

  private:
    StepRecord& at(Step step);
    void finishRest(const std::string& reason);

    std::vector<StepRecord> steps_;
};

/// What a step asks the fitter to do, in plain words.
std::string instruction(Step step);

}  // namespace ts::commission
