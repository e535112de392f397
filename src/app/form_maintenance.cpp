// Zero setting, resets and self-calibration: button sequences that pause polling, send
// programming frames and wait between them while the window stays responsive.
#include <algorithm>

#include "app/main_form.h"
#include "app/prompter.h"
#include "link/transaction.h"
#include "maintenance/self_calibration.h"
#include "protocol/frames.h"
#include "util/delay.h"
#include "util/termination.h"

namespace ts {

namespace {
constexpr std::int32_t kStepPauseMs = 100;
constexpr std::int32_t kResetPauseMs = 500;
constexpr const char* kStatusFailed = "Command \"i\" failed!";
}  // namespace

bool TMainForm::pollingPauseBegin() {
    const bool wasTicked = c_.cbBeriEnkoder->isChecked();
    c_.cbBeriEnkoder->setChecked(false);
    return wasTicked;
}

void TMainForm::pollingPauseEnd(bool wasTicked) {
    c_.cbBeriEnkoder->setChecked(wasTicked);
}

void TMainForm::sendProgramming(const ByteString& frame) {
    SendReceive(ComID_.get(), frame, 0, state_.RxBuffer);
}

void TMainForm::btnMTzeroClick() {
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::multiturnZeroFrame());
    pollingPauseEnd(wasTicked);
}

void TMainForm::btnSTzeroClick() {
    if (state_.Encoder_Error) return;
    // The offset stored is the position read during the sequence: without an open port
    // or before polling ever ran there is no position to read, so nothing is sent.
    if (!ComID_ || state_.TrenutniUkazIdx == 0) return;

    const bool wasTicked = pollingPauseBegin();
    Clock& clock = platform_.clock;
    // The offset must be the position of this encoder on this connection. Once the port
    // has closed (a failed poll or write), or the search has opened it anew inside a
    // pause, the sequence stops at once: no stale position is ever stored, and the port
    // search takes over.
    const std::uint64_t connection = connection_;
    auto stillConnected = [&] { return ComID_ != nullptr && connection_ == connection; };
    auto send = [&](const ByteString& frame) {
        sendProgramming(frame);
        return stillConnected();
    };
    auto multiturnZero = [&] {
        btnMTzeroClick();
        return stillConnected();
    };
    auto poll = [&] {
        BeriPozicijo();
        return stillConnected();
    };
    auto pause = [&] {
        Delay(clock, kStepPauseMs);
        return stillConnected();
    };
    const bool done =
        send(protocol::zeroOffsetFrame()) && pause() && multiturnZero() && pause() && poll() &&
        pause() && send(protocol::zeroOffsetFrame(static_cast<std::uint32_t>(state_.ST_value))) &&
        pause() && poll() && pause() && multiturnZero() && pause() && send(protocol::saveFrame()) &&
        pause() && multiturnZero();
    // Polling resumes as it was; after a lost connection the search reconnects and
    // resumes it, so the box stays as the failure left it.
    if (done) pollingPauseEnd(wasTicked);
}

void TMainForm::btnResetFactoryClick() {
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::factoryResetFrame());
    Delay(platform_.clock, kResetPauseMs);
    c_.pbSelfCalProgress->setValue(0);
    setCaption(c_.lblAselfCalResult, QString());
    for (const auto& panel : maintenance::selfCalPanelsCleared()) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
    platform_.prompter.information("Reset finished. It is recommended to power-cycle the encoder.");
    pollingPauseEnd(wasTicked);
}

void TMainForm::btnResetPersistentStatusClick() {
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::persistentResetFrame());
    Delay(platform_.clock, kResetPauseMs);
    pollingPauseEnd(wasTicked);
}

void TMainForm::btnStartSelfCalClick() {
    Clock& clock = platform_.clock;
    const int major = state_.Firmware_Verzija_Jedra_Major;
    const int minor = state_.Firmware_Verzija_Jedra_Minor;
    const ByteString statusFrame = protocol::plainFrame(protocol::kCmdSelfCalStatus);
    const int statusLength = protocol::kSelfCalStatusLength;

    const bool wasTicked = pollingPauseBegin();
    Delay(clock, kStepPauseMs);

    sendProgramming(
        protocol::partialArcFrame(static_cast<std::uint16_t>(c_.seSelfCalArc->value())));
    Delay(clock, kStepPauseMs);

    const maintenance::SelfCalTimeout timeout =
        maintenance::selfCalTimeout(major, minor, c_.seSelfCalTimeout->value());
    if (timeout.sendTimeoutFrame) {
        if (timeout.resetSpin) c_.seSelfCalTimeout->setValue(40);
        c_.pbSelfCalProgress->setMaximum(timeout.progressMaximum());
        sendProgramming(protocol::timeoutFrame(static_cast<std::uint8_t>(timeout.T)));
        Delay(clock, kStepPauseMs);
    }

    ByteString reference;
    if (SendReceive(ComID_.get(), statusFrame, statusLength, reference) != kTxOk) {
        platform_.prompter.error(kStatusFailed);
        return;
    }
    maintenance::treatReferenceStatus(reference, major, minor);
    setCaption(c_.lblAselfCalResult, QString::fromStdString(maintenance::counterLine(reference)));
    Delay(clock, kStepPauseMs);

    sendProgramming(protocol::startSelfCalFrame());
    const std::uint32_t start = clock.tickCount();

    bool changed = false;
    for (;;) {
        Delay(clock, kStepPauseMs);
        changed = false;
        if (SendReceive(ComID_.get(), statusFrame, statusLength, state_.RxBuffer) == kTxOk) {
            maintenance::treatLiveStatus(state_.RxBuffer, major, minor);
            changed = maintenance::statusChanged(state_.RxBuffer, reference);
        }
        const int progress = maintenance::selfCalProgress(start, clock.tickCount());
        // The bar is full from its maximum on; the wait itself runs to 110 % of it.
        c_.pbSelfCalProgress->setValue(std::clamp(progress, 0, c_.pbSelfCalProgress->maximum()));
        if (maintenance::leaveSelfCalWait(isTerminating(), changed, progress, timeout.T)) break;
    }
    if (isTerminating()) return;

    if (SendReceive(ComID_.get(), statusFrame, statusLength, state_.RxBuffer) != kTxOk) {
        platform_.prompter.error(kStatusFailed);
        return;
    }
    const maintenance::SelfCalStatus status = maintenance::decodeSelfCalStatus(state_.RxBuffer);
    for (const auto& panel : maintenance::selfCalPanelColours(changed, status)) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
    const maintenance::AccuracyEstimate accuracy =
        maintenance::accuracyEstimate(status.E, state_.model.PremerKodeRinga, status.flags);
    setCaption(c_.lblAselfCalResult, QString::fromStdString(maintenance::selfCalResultText(
                                         status, accuracy, numberFormat())));
    c_.pbSelfCalProgress->setValue(
        maintenance::selfCalFinalProgress(changed, status.flags, c_.pbSelfCalProgress->maximum()));
    pollingPauseEnd(wasTicked);
}

}  // namespace ts
