// Polling: one poll step per tick and the decoding of its reply into the encoder state.
#include "link/transaction.h"
#include "monitor/poll_cycle.h"
#include "protocol/decode.h"
#include "session/encoder_session.h"

namespace ts {

void EncoderSession::TimerBeriEnkoderTimer() {
    BeriPozicijo();
    if (readConst_ || recordingOn_) btnDebugReadClick();
}

void EncoderSession::BeriPozicijo() {
    const monitor::PollStep step = monitor::planPollStep(
        state_.TrenutniUkazIdx, state_.model.Multiturn, state_.Firmware_Verzija_Jedra_Minor);
    if (step.kind == monitor::PollStepKind::Skip) {
        state_.TrenutniUkazIdx = step.indexAfterSkip;
        return;
    }
    state_.TrenutniUkazIdx = step.k;
    const std::uint64_t connection = connection_;
    const int result =
        SendReceive(ComID_.get(), step.frame.frame, step.frame.replyLength, state_.RxBuffer);
    if (result == kTxOk) {
        DecodeReply(step.k);
    } else if (connection_ == connection) {
        // Only the connection this step used is given up: when a failed write has closed it
        // already, the search has taken over, and a connection found since is left alone.
        emit noAnswer();
        CloseComPort();
        InitTimer_->setEnabled(true);
    }
    state_.TrenutniUkazIdx = monitor::nextPollIndex(state_.TrenutniUkazIdx);
}

void EncoderSession::DecodeReply(std::uint8_t k) {
    state_.RxBufferHex = protocol::rxBufferHex(state_.RxBuffer);
    PollReport report;
    report.k = k;
    report.decoded = protocol::decodeReply(k, state_.RxBuffer, state_.model, persistentStatus_);
    const protocol::DecodedReply& d = report.decoded;
    if (d.statusToShow) lastStatusWord_ = *d.statusToShow;
    if (d.positionDecoded) {
        positionKnown_ = true;
        state_.MTST_value = d.MTST_value;
        state_.Encoder_Error = d.Encoder_Error;
        state_.ST_value = d.ST_value;
        state_.MT_value = d.MT_value;
        state_.kot = d.kot;
    }
    if (d.Temperatura) state_.Temperatura = *d.Temperatura;
    if (d.SignalLevel) state_.SignalLevel = *d.SignalLevel;
    report.reply = std::move(state_.RxBuffer);
    report.Enkoder_CPR = state_.model.Enkoder_CPR;
    report.Encoder_Error = state_.Encoder_Error;
    report.ST_value = state_.ST_value;
    report.MT_value = state_.MT_value;
    report.kot = state_.kot;
    state_.RxBuffer.clear();
    emit polled(report);
}

void EncoderSession::setReadEncoder(bool on) {
    if (on == readEncoder_) return;
    readEncoder_ = on;
    emit readEncoderChanged(on);
    state_.TrenutniUkazIdx = 1;
    TimerBeriEnkoder_->setEnabled(on);
}

void EncoderSession::setPollInterval(int ms) {
    TimerBeriEnkoder_->setInterval(ms);
}

void EncoderSession::setPersistentStatus(bool on) {
    persistentStatus_ = on;
    emit persistentStatusChanged(on);
}

void EncoderSession::setReadConst(bool on) {
    if (on == readConst_) return;
    readConst_ = on;
    emit readConstChanged(on);
}

}  // namespace ts
