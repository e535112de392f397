// Polling and the live display: one poll step per tick, the decoding of its reply into the
// encoder state, and what the window shows of it.
#include <QLocale>
#include <QPainter>

#include "app/main_form.h"
#include "link/transaction.h"
#include "monitor/dial.h"
#include "monitor/display_texts.h"
#include "monitor/poll_cycle.h"
#include "monitor/raw_reply_lines.h"
#include "protocol/decode.h"
#include "protocol/status_flags.h"

namespace ts {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QColor qcolour(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

}  // namespace

NumberFormat TMainForm::numberFormat() const {
    const QLocale locale = QLocale::system();
    return NumberFormat{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

void TMainForm::TimerBeriEnkoderTimer() {
    BeriPozicijo();
    if (c_.cbBeriDebug->isChecked() || c_.cbShranjujMeritveDebug->isChecked()) {
        btnDebugReadClick();
    }
}

void TMainForm::BeriPozicijo() {
    const monitor::PollStep step = monitor::planPollStep(
        state_.TrenutniUkazIdx, state_.model.Multiturn, state_.Firmware_Verzija_Jedra_Minor);
    if (step.kind == monitor::PollStepKind::Skip) {
        state_.TrenutniUkazIdx = step.indexAfterSkip;
        return;
    }
    state_.TrenutniUkazIdx = step.k;
    const int result =
        SendReceive(ComID_.get(), step.frame.frame, step.frame.replyLength, state_.RxBuffer);
    if (result == kTxOk) {
        DecodeReply(step.k);
    } else {
        setCaption(c_.pnlAbsPosDeg, QStringLiteral("no answer"));
        CloseComPort();
        InitTimer_->setEnabled(true);
    }
    state_.TrenutniUkazIdx = monitor::nextPollIndex(state_.TrenutniUkazIdx);
}

void TMainForm::cbBeriEnkoderClick() {
    state_.TrenutniUkazIdx = 1;
    TimerBeriEnkoder_->setEnabled(c_.cbBeriEnkoder->isChecked());
}

void TMainForm::seDelayChange() {
    TimerBeriEnkoder_->setInterval(c_.seDelay->value());
}

void TMainForm::ShowStatusFlags(std::uint16_t word) {
    for (const auto& panel : protocol::statusPanelColours(word)) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
}

void TMainForm::DecodeReply(std::uint8_t k) {
    // Comm indicator: blinks with every decoded reply.
    setColour(c_.pnlComm, monitor::toggleCommColour(colourOf(c_.pnlComm)));
    c_.pnlComm->repaint();

    // Raw-reply lines: one label shows the last complete cycle, the other collects.
    rawLines_.BufDisp = state_.BufDisp;
    rawLines_.apply(k, state_.RxBuffer);
    state_.BufDisp = rawLines_.BufDisp;
    setCaption(c_.lblRxBuffer1, text(rawLines_.label1));
    setCaption(c_.lblRxBuffer2, text(rawLines_.label2));
    c_.lblRxBuffer1->setVisible(rawLines_.label1Visible);
    c_.lblRxBuffer2->setVisible(!rawLines_.label1Visible);
    state_.RxBufferHex = protocol::rxBufferHex(state_.RxBuffer);

    const bool persistent = c_.cbPersistentStatus->isChecked();
    const protocol::DecodedReply d =
        protocol::decodeReply(k, state_.RxBuffer, state_.model, persistent);
    const NumberFormat fmt = numberFormat();
    if (d.positionDecoded) {
        state_.MTST_value = d.MTST_value;
        state_.Encoder_Error = d.Encoder_Error;
        state_.ST_value = d.ST_value;
        state_.MT_value = d.MT_value;
        state_.kot = d.kot;
        const monitor::PositionTexts t = monitor::positionTexts(
            state_.Encoder_Error, state_.ST_value, state_.model.Enkoder_CPR, state_.MT_value, fmt);
        setCaption(c_.pnlAbsPosDeg, text(t.degrees));
        setCaption(c_.pnlAbsPosCnt, text(t.counts));
        setCaption(c_.pnlAbsPosMT, text(t.multiturns));
    }
    if (d.statusToShow) ShowStatusFlags(*d.statusToShow);
    if (k == 5) setCaption(c_.lblSpeed, text(monitor::speedText(d.speed, fmt)));
    if (d.Temperatura) {
        state_.Temperatura = *d.Temperatura;
        setCaption(c_.lblTempAsic_C, text(monitor::temperatureText(state_.Temperatura)));
    }
    if (d.receivedSignalLevel) {
        setCaption(c_.lblSignalLevel, text(monitor::signalLevelText(*d.receivedSignalLevel)));
    }
    if (d.SignalLevel) state_.SignalLevel = *d.SignalLevel;
    if (d.airGap) setCaption(c_.lblVemraairGap, text(monitor::airGapText(*d.airGap, fmt)));

    state_.RxBuffer.clear();

    if (!state_.Encoder_Error) c_.PaintBoxKot->repaint();
    setColour(c_.pnlAbsPosDeg, monitor::degreePanelColour(state_.Encoder_Error));
}

void TMainForm::PaintBoxKotPaint(QPainter& canvas) {
    const int width = c_.PaintBoxKot->width();
    const monitor::DialNeedle needle = monitor::dialNeedle(state_.kot, width);
    const int r = needle.r;
    canvas.setPen(
        QPen(qcolour(monitor::kDialCircleColour), monitor::kDialCirclePenWidth, Qt::SolidLine));
    canvas.drawEllipse(QRect(0, 0, 2 * r, 2 * r));
    for (const monitor::DialLabel& label : monitor::dialLabels(width)) {
        canvas.drawText(QRect(label.topLeft.x, label.topLeft.y, 60, 20),
                        Qt::AlignLeft | Qt::AlignTop,
                        QString::fromUtf8(label.text.data(), static_cast<int>(label.text.size())));
    }
    canvas.setPen(QPen(qcolour(needle.colour), monitor::kDialNeedlePenWidth, Qt::SolidLine));
    canvas.drawLine(QPoint(needle.centre.x, needle.centre.y), QPoint(needle.end.x, needle.end.y));
}

}  // namespace ts
