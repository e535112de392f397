// Polling and the live display: the "Read encoder" box and the delay hand the session their
// changes; every decoded reply is taken into the live display, which is drawn at most once per
// screen refresh with the latest values, and only where they change what is shown; the dial
// follows the angle.
#include <QLocale>
#include <QPainter>
#include <utility>

#include "app/main_window.h"
#include "monitor/dial.h"
#include "monitor/display_texts.h"
#include "protocol/status_flags.h"
#include "util/ticks.h"

namespace ts {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QColor qcolour(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

}  // namespace

NumberFormat MainWindow::numberFormat() const {
    const QLocale locale = QLocale::system();
    return NumberFormat{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

void MainWindow::onReadEncoderToggled() {
    const bool on = c_.readEncoderCheck->isChecked();
    post([on](EncoderSession& s) { s.setReadEncoder(on); });
}

void MainWindow::onPollIntervalChanged() {
    const int ms = c_.pollIntervalSpin->value();
    post([ms](EncoderSession& s) { s.setPollInterval(ms); });
}

bool MainWindow::showStatusFlags(std::uint16_t word) {
    const auto panels = protocol::statusPanelColours(word);
    // The panels, always in this order, looked up by name once.
    if (statusPanels_.empty()) {
        for (const auto& panel : panels) statusPanels_.push_back(c_.at(std::string(panel.name)));
    }
    bool changed = false;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (colourOf(statusPanels_[i]) != panels[i].colour) {
            setColour(statusPanels_[i], panels[i].colour);
            changed = true;
        }
    }
    return changed;
}

void MainWindow::takeReply(const PollReport& r) {
    // Every reply counts (the comm indicator shows that replies come, the raw lines collect,
    // the latest value of each kind wins); the display shows them at its next drawing.
    live_.comm = true;
    // A mounting check's replies are no poll cycle: the raw lines keep the last one.
    if (r.inCycle) {
        rawLines_.apply(r.k, r.reply);
        live_.rawLines = true;
    }

    const protocol::DecodedReply& d = r.decoded;
    if (d.positionDecoded) {
        live_.position =
            Position{r.encoderError, r.singleTurnCounts, r.countsPerRevolution, r.turnCount};
    }
    if (d.statusToShow) {
        live_.status = *d.statusToShow;
        statusWord_ = *d.statusToShow;
    }
    if (r.k == protocol::kSpeedIndex) {
        live_.speed = d.speed;
        speed_ = d.speed;
    }
    if (d.temperature) live_.temperature = *d.temperature;
    if (d.receivedSignalLevel) live_.signalLevel = *d.receivedSignalLevel;
    if (d.airGap) live_.airGap = *d.airGap;

    // The dial draws the angle whenever it is painted; a reply without an error asks for it.
    dialAngle_ = r.angleDegrees;
    if (!r.encoderError) live_.dial = true;
    live_.degreeColour = monitor::degreePanelColour(r.encoderError);
    offerDrawing();
}

bool MainWindow::drawLiveDisplay() {
    LiveDisplay live = std::exchange(live_, LiveDisplay{});
    // Each control changes only where what it shows differs: a drawing that changes no pixel
    // costs no painting and nothing on the way to the screen.
    bool changed = false;
    auto caption = [&](QLabel* label, const std::string& s) {
        const QString t = text(s);
        if (label->text() == t) return;
        setCaption(label, t);
        changed = true;
    };
    auto colour = [&](QWidget* w, Rgb rgb) {
        if (colourOf(w) == rgb) return;
        setColour(w, rgb);
        changed = true;
    };
    if (live.position || live.speed || live.airGap) {
        const NumberFormat fmt = numberFormat();
        if (live.position) {
            const monitor::PositionTexts texts = monitor::positionTexts(
                live.position->encoderError, live.position->singleTurnCounts,
                live.position->countsPerRevolution, live.position->turnCount, fmt);
            caption(c_.degreesPanel, texts.degrees);
            caption(c_.countsPanel, texts.counts);
            caption(c_.multiturnPanel, texts.multiturns);
        }
        if (live.speed) caption(c_.speedLabel, monitor::speedText(*live.speed, fmt));
        if (live.airGap) caption(c_.airGapLabel, monitor::airGapText(*live.airGap, fmt));
    }
    if (live.status && showStatusFlags(*live.status)) changed = true;
    if (live.temperature) caption(c_.temperatureLabel, monitor::temperatureText(*live.temperature));
    if (live.signalLevel) caption(c_.signalLevelLabel, monitor::signalLevelText(*live.signalLevel));
    if (live.degreeColour) colour(c_.degreesPanel, *live.degreeColour);
    if (live.dial) {
        // Painted again only when the needle would end somewhere else.
        const monitor::DialPoint end = monitor::dialNeedle(dialAngle_, c_.dialBox->width()).end;
        if (needleShown_ != end) {
            c_.dialBox->update();
            needleShown_ = end;  // what the painting asked for shows
            changed = true;
        }
    }
    // A debug frame drawn in the same turn counts as something else changing too.
    const bool others = changed || latestDebug_.has_value();
    return drawSmallChanges(live.comm, live.rawLines, others) || changed;
}

bool MainWindow::drawRawLines(bool sameWaits, bool& changed) {
    // The hidden label collects the cycle under way: it takes its text, and is laid out for it
    // only when it is shown.
    const bool first = rawLines_.label1Visible;
    QLabel* shown = first ? c_.rawReplyLabel1 : c_.rawReplyLabel2;
    QLabel* hidden = first ? c_.rawReplyLabel2 : c_.rawReplyLabel1;
    const QString showing = text(first ? rawLines_.label1 : rawLines_.label2);
    // The label on screen now; the two lie on each other, alike but for their texts.
    const QLabel* onScreen = hidden->isVisible() ? hidden : shown;
    const bool swap = shown->isHidden();
    const bool samePixels = onScreen->text() == showing;
    if (sameWaits && swap && samePixels) return false;
    const QString collecting = text(first ? rawLines_.label2 : rawLines_.label1);
    if (hidden->text() != collecting) hidden->setText(collecting);
    if (shown->isHidden() || shown->text() != showing) setCaption(shown, showing);
    hidden->setVisible(false);
    shown->setVisible(true);
    if (swap || !samePixels) changed = true;
    return true;
}

bool MainWindow::drawSmallChanges(bool comm, bool rawLines, bool withOthers) {
    bool changed = false;
    const std::uint32_t now = platform_.clock.tickCount();
    const std::uint32_t since = ticksSince(smallChangeAtMs_, now);
    const bool due = withOthers || showAll_ || !smallChangeOnce_ ||
                     since >= static_cast<std::uint32_t>(kSmallChangeMs);
    // Raw lines that show something new are a change like the others; a swap of the two labels
    // that shows what was shown waits like the comm indicator.
    bool waits = false;
    if (rawLines && !drawRawLines(!due, changed)) waits = true;
    if (rawLines && !due && changed) {
        // New lines went on screen: the comm indicator goes with them.
        withOthers = true;
    }
    if (comm) {
        if (due || withOthers || changed) {
            setColour(c_.commIndicator, monitor::toggleCommColour(colourOf(c_.commIndicator)));
            changed = true;
        } else {
            waits = true;
        }
    }
    if (changed && !withOthers) {
        smallChangeAtMs_ = now;
        smallChangeOnce_ = true;
    }
    if (waits) {
        live_.comm = live_.comm || comm;
        live_.rawLines = live_.rawLines || rawLines;
        reportPacer_->offerWithin(kSmallChangeMs - static_cast<int>(since));
    }
    return changed;
}

void MainWindow::paintDial(QPainter& canvas) {
    const int width = c_.dialBox->width();
    const monitor::DialNeedle needle = monitor::dialNeedle(dialAngle_, width);
    needleShown_ = needle.end;
    canvas.setPen(
        QPen(qcolour(monitor::kDialCircleColour), monitor::kDialCirclePenWidth, Qt::SolidLine));
    const monitor::DialCircle circle = monitor::dialCircle(width);
    canvas.drawArc(QRectF(circle.left, circle.top, circle.width, circle.height),
                   qRound(circle.startDegrees * 16), qRound(circle.spanDegrees * 16));
    // The four labels are laid out once (per font), not at every turn of the needle; a laid-out
    // text drawn at its top left gives the pixels drawText() gives in a box from there.
    if (canvas.font() != dialTextsFont_) {
        dialTexts_.clear();
        dialTextsFont_ = canvas.font();
    }
    for (const monitor::DialLabel& label : monitor::dialLabels(width)) {
        const QString text =
            QString::fromUtf8(label.text.data(), static_cast<int>(label.text.size()));
        auto laid = dialTexts_.find(text);
        if (laid == dialTexts_.end()) {
            QStaticText prepared(text);
            prepared.setTextFormat(Qt::PlainText);
            prepared.prepare(QTransform(), dialTextsFont_);
            laid = dialTexts_.insert(text, prepared);
        }
        canvas.drawStaticText(QPointF(label.topLeft.x, label.topLeft.y), *laid);
    }
    canvas.setPen(QPen(qcolour(needle.colour), monitor::kDialNeedlePenWidth, Qt::SolidLine));
    canvas.drawLine(QPoint(needle.centre.x, needle.centre.y), QPoint(needle.end.x, needle.end.y));
}

}  // namespace ts
