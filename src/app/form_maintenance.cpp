// Zero setting, resets and self-calibration: the buttons hand the session its sequences; the
// self-calibration's progress and result are shown as they are reported.
#include "app/main_form.h"
#include "maintenance/self_calibration.h"

namespace ts {

void TMainForm::btnMTzeroClick() {
    post([](EncoderSession& s) { s.btnMTzeroClick(); });
}

void TMainForm::btnSTzeroClick() {
    post([](EncoderSession& s) { s.btnSTzeroClick(); });
}

void TMainForm::btnResetFactoryClick() {
    post([](EncoderSession& s) { s.btnResetFactoryClick(); });
}

void TMainForm::btnResetPersistentStatusClick() {
    post([](EncoderSession& s) { s.btnResetPersistentStatusClick(); });
}

void TMainForm::btnStartSelfCalClick() {
    // The arc and the time-out are read at the click.
    const int arc = c_.seSelfCalArc->value();
    const int timeout = c_.seSelfCalTimeout->value();
    post([arc, timeout](EncoderSession& s) { s.btnStartSelfCalClick(arc, timeout); });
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
