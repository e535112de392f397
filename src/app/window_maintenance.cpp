// Zero setting, resets and self-calibration: the buttons hand the session its sequences; the
// self-calibration's progress and result are shown as they are reported.
#include "app/main_window.h"
#include "app/prompter.h"
#include "maintenance/self_calibration.h"

namespace ts {

void MainWindow::postChange(ChangeAction action,
                            std::function<void(EncoderSession&, const CommandTarget&)> command) {
    const CommandTarget target = target_.value_or(CommandTarget{});
    // A second click on a command that has not ended yet would run it twice.
    if (!posted_.insert({action, target.connection}).second) return;
    post([target, command = std::move(command)](EncoderSession& s) { command(s, target); });
}

void MainWindow::changeEnded(const ChangeReport& report) {
    posted_.erase({report.action, report.connection});
}

void MainWindow::zeroMultiturn() {
    postChange(ChangeAction::ZeroMultiturn,
               [](EncoderSession& s, const CommandTarget& t) { s.zeroMultiturn(t); });
}

void MainWindow::zeroHere() {
    // A zero taken while the shaft turns lands wherever the shaft happens to be: asked first.
    if (speed_ && *speed_ != 0 && target_ &&
        !platform_.prompter.question("The shaft turns at " + std::to_string(*speed_) +
                                     " rpm: zero here anyway?")) {
        return;
    }
    postChange(ChangeAction::Zero,
               [](EncoderSession& s, const CommandTarget& t) { s.zeroHere(t); });
}

void MainWindow::resetFactory() {
    postChange(ChangeAction::ResetFactory,
               [](EncoderSession& s, const CommandTarget& t) { s.resetFactory(t); });
}

void MainWindow::resetPersistentStatus() {
    postChange(ChangeAction::ResetStatus,
               [](EncoderSession& s, const CommandTarget& t) { s.resetPersistentStatus(t); });
}

void MainWindow::startSelfCalibration() {
    // The arc and the time-out are read at the click.
    const int arc = c_.selfCalArcSpin->value();
    const int timeout = c_.selfCalTimeoutSpin->value();
    postChange(ChangeAction::SelfCal, [arc, timeout](EncoderSession& s, const CommandTarget& t) {
        s.startSelfCalibration(t, arc, timeout);
    });
}

void MainWindow::showSelfCalResult(const SelfCalReport& r) {
    for (const auto& panel : maintenance::selfCalPanelColours(r.changed, r.status)) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
    setCaption(c_.selfCalResultLabel, QString::fromStdString(maintenance::selfCalResultText(
                                          r.status, r.accuracy, numberFormat())));
    c_.selfCalProgressBar->setValue(r.finalProgress);
}

void MainWindow::showSelfCalCleared() {
    c_.selfCalProgressBar->setValue(0);
    setCaption(c_.selfCalResultLabel, QString());
    for (const auto& panel : maintenance::selfCalPanelsCleared()) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
}

}  // namespace ts
