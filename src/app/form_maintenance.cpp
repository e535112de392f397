// Zero setting, resets and self-calibration: the buttons hand the session its sequences; the
// self-calibration's progress and result are shown as they are reported.
#include "app/main_form.h"
#include "maintenance/self_calibration.h"

namespace ts {

void TMainForm::postChange(ChangeAction action,
                           std::function<void(EncoderSession&, const CommandTarget&)> command) {
    const CommandTarget target = target_.value_or(CommandTarget{});
    // A second click on a command that has not run yet would run it twice.
    if (!runner_->session().claimCommand(action, target.connection)) return;
    post([target, command = std::move(command)](EncoderSession& s) { command(s, target); });
}

void TMainForm::btnMTzeroClick() {
    postChange(ChangeAction::ZeroMultiturn,
               [](EncoderSession& s, const CommandTarget& t) { s.btnMTzeroClick(t); });
}

void TMainForm::btnSTzeroClick() {
    postChange(ChangeAction::Zero,
               [](EncoderSession& s, const CommandTarget& t) { s.btnSTzeroClick(t); });
}

void TMainForm::btnResetFactoryClick() {
    postChange(ChangeAction::ResetFactory,
               [](EncoderSession& s, const CommandTarget& t) { s.btnResetFactoryClick(t); });
}

void TMainForm::btnResetPersistentStatusClick() {
    postChange(ChangeAction::ResetStatus, [](EncoderSession& s, const CommandTarget& t) {
        s.btnResetPersistentStatusClick(t);
    });
}

void TMainForm::btnStartSelfCalClick() {
    // The arc and the time-out are read at the click.
    const int arc = c_.seSelfCalArc->value();
    const int timeout = c_.seSelfCalTimeout->value();
    postChange(ChangeAction::SelfCal, [arc, timeout](EncoderSession& s, const CommandTarget& t) {
        s.btnStartSelfCalClick(t, arc, timeout);
    });
}

void TMainForm::showSelfCalResult(const SelfCalReport& r) {
    for (const auto& panel : maintenance::selfCalPanelColours(r.changed, r.status)) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
    setCaption(c_.lblAselfCalResult, QString::fromStdString(maintenance::selfCalResultText(
                                         r.status, r.accuracy, numberFormat())));
    c_.pbSelfCalProgress->setValue(r.finalProgress);
}

void TMainForm::showSelfCalCleared() {
    c_.pbSelfCalProgress->setValue(0);
    setCaption(c_.lblAselfCalResult, QString());
    for (const auto& panel : maintenance::selfCalPanelsCleared()) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
}

}  // namespace ts
