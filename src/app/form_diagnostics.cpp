// Diagnostics: the debug unlock, the debug frame with its chart, label and harmonic bars,
// and recording every frame to a file.
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <system_error>

#include "app/main_form.h"
#include "app/prompter.h"
#include "diagnostics/harmonics.h"
#include "diagnostics/recording.h"
#include "diagnostics/recording_folder.h"
#include "link/transaction.h"
#include "protocol/frames.h"
#include "util/ticks.h"

namespace ts {

namespace {

constexpr std::uint32_t kUnlockPauseMs = 50;

QList<QPointF> toQt(const std::vector<diagnostics::ChartPoint>& points) {
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const auto& p : points) out.append(QPointF(p.x, p.y));
    return out;
}

diagnostics::DateTime localNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(),  now.date().day(),
            now.time().hour(), now.time().minute(), now.time().second()};
}

}  // namespace

void TMainForm::btnDebugUnlockClick() {
    ByteString unlockReply;
    SendReceive(ComID_.get(), protocol::debugUnlockFrame(), protocol::kDebugUnlockReplyLength,
                unlockReply);
    platform_.clock.sleep(kUnlockPauseMs);
    ByteString echo;
    SendReceive(ComID_.get(), protocol::plainFrame(protocol::kCmdDebugEcho),
                protocol::kDebugEchoLength, echo);
    if (echo != ByteString{protocol::kCmdDebugEcho}) {
        platform_.prompter.information("Problem pri odklepanju s komando G. Nepravilen echo.");
    }
    c_.ChartDebug->setVisible(true);
}

void TMainForm::btnDebugReadClick() {
    ByteString frame;
    if (SendReceive(ComID_.get(), protocol::plainFrame(protocol::kCmdDebugFrame),
                    protocol::kDebugFrameLength, frame) != kTxOk) {
        c_.cbBeriDebug->setChecked(false);
        return;
    }
    if (byteAt(frame, 1) != protocol::kCmdDebugFrame) {
        platform_.prompter.information("Debug data header mismatch!");
    }
    diagnostics::decodeDebugFrame(frame, DebugRecord_);

    const int codeLength = state_.model.EncDolzinaKode;
    // One call per series replaces all its points, so continuous reading stays cheap.
    c_.SeriesDebug->replace(toQt(diagnostics::samplePoints(DebugRecord_)));
    c_.Series2->replace(toQt(diagnostics::codePoints(DebugRecord_, codeLength)));
    setCaption(c_.lblKodaNaGrafu,
               QString::fromStdString(diagnostics::codeLabel(DebugRecord_, codeLength)));

    ShowHarmonics();
    if (c_.cbShranjujMeritveDebug->isChecked()) appendRecordingRow();
}

void TMainForm::ShowHarmonics() {
    const auto heights = diagnostics::harmonicHeights(DebugRecord_, state_.model.EncDolzinaKode);
    Shape* bars[3] = {c_.shLevo, c_.shCenter, c_.shDesno};
    for (std::size_t i = 0; i < 3; ++i) {
        const diagnostics::BarGeometry g =
            diagnostics::barGeometry(heights[i], c_.shBgFFT->y(), c_.shBgFFT->height());
        bars[i]->setGeometry(bars[i]->x(), g.top, bars[i]->width(), g.height);
    }
}

void TMainForm::cbShranjujMeritveDebugClick() {
    if (c_.cbShranjujMeritveDebug->isChecked()) {
        btnDebugUnlockClick();
        auto file = std::make_unique<diagnostics::RecordingFile>();
        try {
            // An installed program's folder is not the user's to write: the recording
            // then goes to the documents folder, and the memo shows where.
            const std::string folder = diagnostics::chooseRecordingFolder(
                platform_.recordingFolder, platform_.documentsFolder);
            const std::string name = diagnostics::recordingFileName(
                folder, state_.prebran_ident, state_.prebrana_serijska, localNow());
            c_.mmFileName->clear();
            c_.mmFileName->appendPlainText(QString::fromStdString(name));
            file->open(name);
        } catch (const std::exception& e) {
            // Shown once; the box unticks and no file stays open, so later ticks stay quiet.
            platform_.prompter.error(e.what());
            c_.cbShranjujMeritveDebug->setChecked(false);
            return;
        }
        ShraniFajl_ = std::move(file);
        state_.ShraniStart = platform_.clock.tickCount();
        return;
    }
    if (!ShraniFajl_) return;  // a start that failed left nothing to stop
    std::unique_ptr<diagnostics::RecordingFile> file = std::move(ShraniFajl_);
    file->close();
    const std::uint32_t elapsed = ticksSince(state_.ShraniStart, platform_.clock.tickCount());
    c_.mmFileName->appendPlainText(QString::fromStdString(
        diagnostics::recordDurationLine(diagnostics::recordDurationSeconds(elapsed))));
}

void TMainForm::appendRecordingRow() {
    if (!ShraniFajl_) return;
    diagnostics::PollValues poll;
    poll.RxBufferHex = state_.RxBufferHex;
    poll.MT_value = state_.MT_value;
    poll.ST_value = state_.ST_value;
    poll.SignalLevel = state_.SignalLevel;
    poll.Temperatura = state_.Temperatura;
    const std::uint32_t elapsed = ticksSince(state_.ShraniStart, platform_.clock.tickCount());
    try {
        ShraniFajl_->writeLine(diagnostics::recordingRow(elapsed, poll, DebugRecord_));
    } catch (const std::exception& e) {
        // Shown once; the recording stops and the memo says how long it ran.
        platform_.prompter.error(e.what());
        c_.cbShranjujMeritveDebug->setChecked(false);
    }
}

}  // namespace ts
