// A check the mounting check window shows judged again by the limits of its fields, and that
// judgement written to the service log as a judgement of the check it names.
#include "app/mounting_window.h"
#include "session/session_runner.h"

namespace ts {

void MountingWindow::judgeAgain() {
    // A check that has ended is judged again by the limits as they are now, when they can be
    // used and are those of its own part number (not those of another encoder connected
    // since); that judgement goes to the service log a moment after the last edit.
    if (!latest_ || running_ || !limitsProblem().isEmpty() ||
        bareNumber(latest_->encoder.partNumber) != partNumber_) {
        return;
    }
    mounting::CheckResult& r = shown_->result;
    r.settings.gapNominalUm = nominal();
    r = mounting::judgedBy(r, limits());
    judgementPending_ =
        r.settings.limits != loggedLimits_ || r.settings.gapNominalUm != loggedNominal_;
    if (judgementPending_) {
        commitTimer_.start();
    } else {
        commitTimer_.stop();
    }
}

void MountingWindow::commitJudgement() {
    commitTimer_.stop();
    if (!judgementPending_ || !shown_ || !latest_) return;
    judgementPending_ = false;
    loggedLimits_ = shown_->result.settings.limits;
    loggedNominal_ = shown_->result.settings.gapNominalUm;
    // The check as it ended, and the same check judged by the limits on show.
    links_.runner.post([check = *latest_, judged = shown_->result](EncoderSession& s) {
        s.logJudgement(check, judged);
    });
}

}  // namespace ts
