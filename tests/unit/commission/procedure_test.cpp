/*
 * Tests the commissioning Procedure, which is built from the chosen steps and driven one step at a
 * time: begin() starts the current step, and pass, fail, skip or cut ends it. The tests then read
 * verdict(), steps(), current(), ended() and record(step) to see that outcomes, attempts, changes
 * and reasons land on the right step. They also check the text names used for steps, states and
 * verdicts.
 */
#include "commission/procedure.h"

#include <gtest/gtest.h>

#include <functional>

namespace ts::commission {
namespace {

// Each case runs its acts in order against a fresh Procedure and compares the verdict and every
// step's state by position.
TEST(Procedure, StepsRunInOrderAndTheirResultsMakeTheVerdict) {
    using Act = std::function<void(Procedure&)>;
    const Act pass = [](Procedure& p) {
        p.begin();
        p.pass();
    };
    const Act fail = [](Procedure& p) {
        p.begin();
        p.fail("broken");
    };
    const Act skip = [](Procedure& p) {
        p.begin();
        p.skip("the profile says so");
    };
    const Act cut = [](Procedure& p) {
        p.begin();
        p.cut("the connection was lost");
    };
    struct Case {
        const char* name;
        std::vector<Step> chosen;
        std::vector<Act> acts;
        Verdict verdict;
        std::vector<State> states;  ///< identify, check, selfcal, zero, verify
    };
    const Case cases[] = {
        {"every step passes",
         {Step::Check, Step::SelfCal, Step::Zero, Step::Verify},
         {pass, pass, pass, pass, pass},
         Verdict::Pass,
         {State::Pass, State::Pass, State::Pass, State::Pass, State::Pass}},
        {"a failed check: nothing after it runs",
         {Step::Check, Step::SelfCal, Step::Verify},
         {pass, fail},
         Verdict::Fail,
         {State::Pass, State::Fail, State::NotRun, State::Skipped, State::NotRun}},
        {"the zero skipped by the user",
         {Step::Check, Step::Zero},
         {pass, pass, skip},
         Verdict::Pass,
         {State::Pass, State::Pass, State::Skipped, State::Skipped, State::Skipped}},
        {"a lost connection during the calibration",
         {Step::Check, Step::SelfCal, Step::Verify},
         {pass, pass, cut},
         Verdict::Incomplete,
         {State::Pass, State::Pass, State::NotRun, State::Skipped, State::NotRun}},
        {"only the zero",
         {Step::Zero},
         {pass, pass},
         Verdict::Pass,
         {State::Pass, State::Skipped, State::Skipped, State::Pass, State::Skipped}},
        {"not every step done yet",
         {Step::Check, Step::Verify},
         {pass, pass},
         Verdict::Incomplete,
         {State::Pass, State::Pass, State::Skipped, State::Skipped, State::ToDo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Procedure p(c.chosen);
        for (const Act& act : c.acts) act(p);
        EXPECT_EQ(p.verdict(), c.verdict);
        // ASSERT ends the case before the loop below could index past a shorter steps() list.
        ASSERT_EQ(p.steps().size(), c.states.size());
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            EXPECT_EQ(p.steps()[i].state, c.states[i]) << stepName(p.steps()[i].step);
        }
    }
}

TEST(Procedure, AttemptsAndChangesAreKeptWithTheirStep) {
    Procedure p({Step::Check, Step::SelfCal});
    p.begin();
    p.pass();
    // After identify passes, current() already names check, the step the next begin() starts.
    EXPECT_EQ(p.current(), Step::Check);
    p.begin();
    // Attempts given between begin() and pass() stay with check, in the order given.
    p.addAttempt("id-1");
    p.addAttempt("id-2");
    p.pass();
    p.begin();
    p.setChange("id-3");
    p.fail("Calibration out of range");
    // A failure in the last chosen step ends the procedure.
    EXPECT_TRUE(p.ended());
    EXPECT_EQ(p.record(Step::Check).attempts, (std::vector<std::string>{"id-1", "id-2"}));
    EXPECT_EQ(p.record(Step::SelfCal).change, "id-3");
    EXPECT_EQ(p.record(Step::SelfCal).reason, "Calibration out of range");
    // A step left out of the choice still has a record, with a reason of its own.
    EXPECT_EQ(p.record(Step::Zero).reason, "not chosen for this commissioning");
}

TEST(Procedure, NamesAsTheLogAndTheCommandLineHaveThem) {
    // Every step's name reads back as that step; "calibrate" is no step name, so the lookup gives
    // nullopt.
    for (const Step s : kSteps) EXPECT_EQ(stepNamed(stepName(s)), s);
    EXPECT_EQ(stepNamed("calibrate"), std::nullopt);
    EXPECT_EQ(stepName(Step::SelfCal), "selfcal");
    EXPECT_EQ(stateName(State::NotRun), "not run");
    EXPECT_EQ(verdictName(Verdict::Incomplete), "INCOMPLETE");
    EXPECT_EQ(instruction(Step::Zero),
              "Zero: stop the shaft at the reference mark, then press Zero.");
}

}  // namespace
}  // namespace ts::commission
