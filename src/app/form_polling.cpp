// Polling and the live display: the "Read encoder" box and the delay hand the session their
// changes; each decoded reply is shown as it comes, and the dial follows the angle.
#include <QLocale>
#include <QPainter>

#include "app/main_form.h"
#include "monitor/dial.h"
#include "monitor/display_texts.h"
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

void TMainForm::cbBeriEnkoderClick() {
    const bool on = c_.cbBeriEnkoder->isChecked();
    post([on](EncoderSession& s) { s.setReadEncoder(on); });
}

void TMainForm::seDelayChange() {
    const int ms = c_.seDelay->value();
    post([ms](EncoderSession& s) { s.setPollInterval(ms); });
}

void TMainForm::ShowStatusFlags(std::uint16_t word) {
    for (const auto& panel : protocol::statusPanelColours(word)) {
        setColour(c_.at(std::string(panel.name)), panel.colour);
    }
}

void TMainForm::DecodeReply(const PollReport& r) {
    // Comm indicator: blinks with every decoded reply.
    setColour(c_.pnlComm, monitor::toggleCommColour(colourOf(c_.pnlComm)));

    // Raw-reply lines: one label shows the last complete cycle, the other collects.
    rawLines_.apply(r.k, r.reply);
    setCaption(c_.lblRxBuffer1, text(rawLines_.label1));
    setCaption(c_.lblRxBuffer2, text(rawLines_.label2));
    c_.lblRxBuffer1->setVisible(rawLines_.label1Visible);
    c_.lblRxBuffer2->setVisible(!rawLines_.label1Visible);

    const protocol::DecodedReply& d = r.decoded;
    const NumberFormat fmt = numberFormat();
    if (d.positionDecoded) {
        const monitor::PositionTexts t =
            monitor::positionTexts(r.Encoder_Error, r.ST_value, r.Enkoder_CPR, r.MT_value, fmt);
        setCaption(c_.pnlAbsPosDeg, text(t.degrees));
        setCaption(c_.pnlAbsPosCnt, text(t.counts));
        setCaption(c_.pnlAbsPosMT, text(t.multiturns));
    }
    if (d.statusToShow) ShowStatusFlags(*d.statusToShow);
    if (r.k == 5) setCaption(c_.lblSpeed, text(monitor::speedText(d.speed, fmt)));
    if (d.Temperatura) setCaption(c_.lblTempAsic_C, text(monitor::temperatureText(*d.Temperatura)));
    if (d.receivedSignalLevel) {
        setCaption(c_.lblSignalLevel, text(monitor::signalLevelText(*d.receivedSignalLevel)));
    }
    if (d.airGap) setCaption(c_.lblVemraairGap, text(monitor::airGapText(*d.airGap, fmt)));

    // The dial draws the angle whenever it is painted; a reply without an error asks for it.
    kot_ = r.kot;
    if (!r.Encoder_Error) c_.PaintBoxKot->update();
    setColour(c_.pnlAbsPosDeg, monitor::degreePanelColour(r.Encoder_Error));
}

void TMainForm::PaintBoxKotPaint(QPainter& canvas) {
    const int width = c_.PaintBoxKot->width();
    const monitor::DialNeedle needle = monitor::dialNeedle(kot_, width);
    canvas.setPen(
        QPen(qcolour(monitor::kDialCircleColour), monitor::kDialCirclePenWidth, Qt::SolidLine));
    const monitor::DialCircle circle = monitor::dialCircle(width);
    canvas.drawArc(QRectF(circle.left, circle.top, circle.width, circle.height),
                   qRound(circle.startDegrees * 16), qRound(circle.spanDegrees * 16));
    for (const monitor::DialLabel& label : monitor::dialLabels(width)) {
        canvas.drawText(QRect(label.topLeft.x, label.topLeft.y, 60, 20),
                        Qt::AlignLeft | Qt::AlignTop,
                        QString::fromUtf8(label.text.data(), static_cast<int>(label.text.size())));
    }
    canvas.setPen(QPen(qcolour(needle.colour), monitor::kDialNeedlePenWidth, Qt::SolidLine));
    canvas.drawLine(QPoint(needle.centre.x, needle.centre.y), QPoint(needle.end.x, needle.end.y));
}

}  // namespace ts
