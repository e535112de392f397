// Diagnostics: the debug buttons and the recording box hand the session their commands; the
// debug frames read are shown on the chart, its label and the harmonic bars, the latest one
// once per screen refresh.
#include <QList>
#include <QPointF>

#include "app/main_window.h"
#include "diagnostics/harmonics.h"
#include "diagnostics/recording.h"

namespace ts {

namespace {

QList<QPointF> toQt(const std::vector<diagnostics::ChartPoint>& points) {
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const auto& p : points) out.append(QPointF(p.x, p.y));
    return out;
}

/// Gives `series` these points, unless it has them already; true when it had not.
bool setPoints(ChartSeries* series, const QList<QPointF>& points) {
    // One call replaces all points, so the chart is drawn once.
    if (series->points() == points) return false;
    series->replace(points);
    return true;
}

}  // namespace

void MainWindow::unlockDebug() {
    postChange(ChangeAction::DebugUnlock,
               [](EncoderSession& s, const CommandTarget& t) { s.unlockDebug(t); });
}

void MainWindow::readDebugFrame() {
    post([](EncoderSession& s) { s.readDebugFrame(); });
}

void MainWindow::onRecordDebugToggled() {
    if (!c_.recordDebugCheck->isChecked()) {
        // A start that has not opened its file yet does not begin.
        if (recordingBox_) recordingBox_->cancel();
        recordingBox_.reset();
        post([](EncoderSession& s) { s.setRecording(false); });
        return;
    }
    // A change like the others, bound to the encoder on show; the box is its to cancel.
    auto box = std::make_shared<CancelToken>();
    recordingBox_ = box;
    const CommandTarget target = target_.value_or(CommandTarget{});
    post([target, box](EncoderSession& s) { s.startRecording(target, box); });
}

void MainWindow::showDebugFrame(const DebugReport& r) {
    latestDebug_ = r;
    offerDrawing();
}

bool MainWindow::drawDebugFrame() {
    if (!latestDebug_) return false;
    const DebugReport r = *latestDebug_;
    latestDebug_.reset();
    bool changed = setPoints(c_.signalSeries, toQt(diagnostics::samplePoints(r.record)));
    changed =
        setPoints(c_.codePointSeries, toQt(diagnostics::codePoints(r.record, r.codeLength))) ||
        changed;
    const QString label = QString::fromStdString(diagnostics::codeLabel(r.record, r.codeLength));
    if (c_.chartCodeLabel->text() != label) {
        setCaption(c_.chartCodeLabel, label);
        changed = true;
    }
    return showHarmonics(r.record, r.codeLength) || changed;
}

bool MainWindow::showHarmonics(const diagnostics::DebugRecord& record, int codeLength) {
    const auto heights = diagnostics::harmonicHeights(record, codeLength);
    Shape* bars[3] = {c_.harmonicBarLeft, c_.harmonicBarCentre, c_.harmonicBarRight};
    bool changed = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const diagnostics::BarGeometry g = diagnostics::barGeometry(
            heights[i], c_.harmonicsBackground->y(), c_.harmonicsBackground->height());
        const QRect shape(bars[i]->x(), g.top, bars[i]->width(), g.height);
        if (bars[i]->geometry() != shape) {
            bars[i]->setGeometry(shape);
            changed = true;
        }
    }
    return changed;
}

void MainWindow::showRecordingStarted(const std::string& fileName) {
    c_.fileNameMemo->clear();
    c_.fileNameMemo->appendPlainText(QString::fromStdString(fileName));
}

void MainWindow::showRecordingStopped(std::uint32_t seconds) {
    c_.fileNameMemo->appendPlainText(
        QString::fromStdString(diagnostics::recordDurationLine(seconds)));
}

}  // namespace ts
