// Zero setting, resets and self-calibration: sequences that pause polling, send programming
// frames and wait between them. A sequence that started on a connection ends at once when
// that connection is lost (a failed write or poll); the search then takes over.
#include <algorithm>

#include "link/transaction.h"
#include "maintenance/self_calibration.h"
#include "protocol/frames.h"
#include "session/encoder_session.h"
#include "util/delay.h"

namespace ts {

namespace {
constexpr std::int32_t kStepPauseMs = 100;
constexpr std::int32_t kResetPauseMs = 500;
constexpr const char* kStatusFailed = "Command \"i\" failed!";
}  // namespace

/// Whether a sequence may go on: it started without a port (and runs to its end, every
/// transaction failing at once), or the connection it started on is still the one open.
class SequenceHold {
  public:
    explicit SequenceHold(const EncoderSession& s)
        : session_(s), hadPort_(s.ComID() != nullptr), connection_(s.connection()) {}
    bool held() const {
        return !hadPort_ || (session_.ComID() != nullptr && session_.connection() == connection_);
    }

  private:
    const EncoderSession& session_;
    bool hadPort_;
    std::uint64_t connection_;
};

bool EncoderSession::pollingPauseBegin() {
    const bool wasTicked = readEncoder_;
    setReadEncoder(false);
    return wasTicked;
}

void EncoderSession::pollingPauseEnd(bool wasTicked) {
    setReadEncoder(wasTicked);
}

void EncoderSession::sendProgramming(const ByteString& frame) {
    SendReceive(ComID_.get(), frame, 0, state_.RxBuffer);
}

void EncoderSession::pauseMs(std::int32_t ms) {
    Delay(platform_.clock, stop_, ms);
}

void EncoderSession::multiturnZero() {
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::multiturnZeroFrame());
    pollingPauseEnd(wasTicked);
}

void EncoderSession::btnMTzeroClick() {
    const SequenceHold hold(*this);
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::multiturnZeroFrame());
    if (hold.held()) pollingPauseEnd(wasTicked);
}

void EncoderSession::btnSTzeroClick() {
    if (state_.Encoder_Error) return;
    // The offset stored is the position read during the sequence: without an open port
    // or before polling ever ran there is no position to read, so nothing is sent.
    if (!ComID_ || state_.TrenutniUkazIdx == 0) return;

    const SequenceHold hold(*this);
    const bool wasTicked = pollingPauseBegin();
    // The offset must be the position of this encoder on this connection: once the port
    // has closed (a failed poll or write) the sequence stops at once, so no stale
    // position is ever stored.
    auto send = [&](const ByteString& frame) {
        sendProgramming(frame);
        return hold.held();
    };
    auto zeroTurns = [&] {
        multiturnZero();
        return hold.held();
    };
    auto poll = [&] {
        BeriPozicijo();
        return hold.held();
    };
    auto pause = [&] {
        pauseMs(kStepPauseMs);
        return hold.held();
    };
    const bool done =
        send(protocol::zeroOffsetFrame()) && pause() && zeroTurns() && pause() && poll() &&
        pause() && send(protocol::zeroOffsetFrame(static_cast<std::uint32_t>(state_.ST_value))) &&
        pause() && poll() && pause() && zeroTurns() && pause() && send(protocol::saveFrame()) &&
        pause() && zeroTurns();
    if (done) pollingPauseEnd(wasTicked);
}

void EncoderSession::btnResetFactoryClick() {
    const SequenceHold hold(*this);
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::factoryResetFrame());
    if (!hold.held()) return;
    pauseMs(kResetPauseMs);
    emit selfCalCleared();
    showBox(BoxKind::Information, "Reset finished. It is recommended to power-cycle the encoder.",
            true);
    pollingPauseEnd(wasTicked);
}

void EncoderSession::btnResetPersistentStatusClick() {
    const SequenceHold hold(*this);
    const bool wasTicked = pollingPauseBegin();
    sendProgramming(protocol::persistentResetFrame());
    if (!hold.held()) return;
    pauseMs(kResetPauseMs);
    pollingPauseEnd(wasTicked);
}

void EncoderSession::btnStartSelfCalClick(int arcDegrees, int timeoutSeconds) {
    Clock& clock = platform_.clock;
    const int major = state_.Firmware_Verzija_Jedra_Major;
    const int minor = state_.Firmware_Verzija_Jedra_Minor;
    const ByteString statusFrame = protocol::plainFrame(protocol::kCmdSelfCalStatus);
    const int statusLength = protocol::kSelfCalStatusLength;
    // A calibration that loses its encoder cannot read its result: it says so and ends.
    auto failed = [this] { showBox(BoxKind::Error, kStatusFailed, true); };

    const SequenceHold hold(*this);
    const bool wasTicked = pollingPauseBegin();
    pauseMs(kStepPauseMs);

    sendProgramming(protocol::partialArcFrame(static_cast<std::uint16_t>(arcDegrees)));
    if (!hold.held()) return failed();
    pauseMs(kStepPauseMs);

    const maintenance::SelfCalTimeout timeout =
        maintenance::selfCalTimeout(major, minor, timeoutSeconds);
    if (timeout.sendTimeoutFrame) {
        if (timeout.resetSpin) emit selfCalTimeoutChanged(40);
        progressMaximum_ = timeout.progressMaximum();
        emit selfCalProgressMaximumChanged(progressMaximum_);
        sendProgramming(protocol::timeoutFrame(static_cast<std::uint8_t>(timeout.T)));
        if (!hold.held()) return failed();
        pauseMs(kStepPauseMs);
    }

    ByteString reference;
    if (SendReceive(ComID_.get(), statusFrame, statusLength, reference) != kTxOk) return failed();
    maintenance::treatReferenceStatus(reference, major, minor);
    emit selfCalCounter(maintenance::counterLine(reference));
    pauseMs(kStepPauseMs);

    sendProgramming(protocol::startSelfCalFrame());
    if (!hold.held()) return failed();
    const std::uint32_t start = clock.tickCount();

    bool changed = false;
    for (;;) {
        pauseMs(kStepPauseMs);
        changed = false;
        if (SendReceive(ComID_.get(), statusFrame, statusLength, state_.RxBuffer) == kTxOk) {
            maintenance::treatLiveStatus(state_.RxBuffer, major, minor);
            changed = maintenance::statusChanged(state_.RxBuffer, reference);
        }
        if (!hold.held()) return failed();
        const int progress = maintenance::selfCalProgress(start, clock.tickCount());
        // The bar is full from its maximum on; the wait itself runs to 110 % of it.
        emit selfCalProgressChanged(std::clamp(progress, 0, progressMaximum_));
        if (maintenance::leaveSelfCalWait(stopping(), changed, progress, timeout.T)) break;
    }
    if (stopping()) return;

    if (SendReceive(ComID_.get(), statusFrame, statusLength, state_.RxBuffer) != kTxOk) {
        return failed();
    }
    SelfCalReport report;
    report.changed = changed;
    report.status = maintenance::decodeSelfCalStatus(state_.RxBuffer);
    report.accuracy = maintenance::accuracyEstimate(report.status.E, state_.model.PremerKodeRinga,
                                                    report.status.flags);
    report.finalProgress =
        maintenance::selfCalFinalProgress(changed, report.status.flags, progressMaximum_);
    emit selfCalFinished(report);
    pollingPauseEnd(wasTicked);
}

}  // namespace ts
