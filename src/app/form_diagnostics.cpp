// Diagnostics: the debug buttons and the recording box hand the session their commands; each
// debug frame read is shown on the chart, its label and the harmonic bars.
#include <QList>
#include <QPointF>

#include "app/main_form.h"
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

}  // namespace

void TMainForm::btnDebugUnlockClick() {
    postChange(ChangeAction::DebugUnlock,
               [](EncoderSession& s, const CommandTarget& t) { s.btnDebugUnlockClick(t); });
}

void TMainForm::btnDebugReadClick() {
    post([](EncoderSession& s) { s.btnDebugReadClick(); });
}

void TMainForm::cbShranjujMeritveDebugClick() {
    const bool on = c_.cbShranjujMeritveDebug->isChecked();
    runner_->session().noteRecordingBox(on);
    post([on](EncoderSession& s) { s.setRecording(on); });
}

void TMainForm::showDebugFrame(const DebugReport& r) {
    // One call per series replaces all its points, so continuous reading stays cheap.
    c_.SeriesDebug->replace(toQt(diagnostics::samplePoints(r.record)));
    c_.Series2->replace(toQt(diagnostics::codePoints(r.record, r.codeLength)));
    setCaption(c_.lblKodaNaGrafu,
               QString::fromStdString(diagnostics::codeLabel(r.record, r.codeLength)));
    ShowHarmonics(r.record, r.codeLength);
}

void TMainForm::ShowHarmonics(const diagnostics::DebugRecord& record, int codeLength) {
    const auto heights = diagnostics::harmonicHeights(record, codeLength);
    Shape* bars[3] = {c_.shLevo, c_.shCenter, c_.shDesno};
    for (std::size_t i = 0; i < 3; ++i) {
        const diagnostics::BarGeometry g =
            diagnostics::barGeometry(heights[i], c_.shBgFFT->y(), c_.shBgFFT->height());
        bars[i]->setGeometry(bars[i]->x(), g.top, bars[i]->width(), g.height);
    }
}

void TMainForm::showRecordingStarted(const std::string& fileName) {
    c_.mmFileName->clear();
    c_.mmFileName->appendPlainText(QString::fromStdString(fileName));
}

void TMainForm::showRecordingStopped(std::uint32_t seconds) {
    c_.mmFileName->appendPlainText(
        QString::fromStdString(diagnostics::recordDurationLine(seconds)));
}

}  // namespace ts
