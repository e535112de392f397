/*
 * Gathers poll replies into the trend model and keeps the window's controls and the plot's
 * drawings in step with it. takeReply stamps each accepted reply on the trend's time line and
 * pushes it into the history, while breakOff and connectedTo mark a break or start a new trend.
 * The span box, pause button, series boxes, keys and the plot's own zoom and pan change the
 * model's view, then call viewChanged to bring the controls in line and offerDrawing, which sets
 * the pacer's period and lets the pacer call the plot's redraw. An export writes the columns in
 * view as CSV through a QSaveFile.
 */
#include "app/trend_window.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/prompter.h"
#include "trend/trend_csv.h"
#include "util/ticks.h"

namespace ts {

using trend::Series;

namespace {

// Whole seconds below a minute, else whole minutes, both truncated: 10'000 gives "10 s", 120'000
// gives "2 min", 90'000 would give "1 min".
QString spanCaption(std::int64_t ms) {
    return ms < 60'000 ? QStringLiteral("%1 s").arg(ms / 1000)
                       : QStringLiteral("%1 min").arg(ms / 60'000);
}

/// A serial number as part of a file name: letters, digits, '-' and '_' only.
QString fileNamePart(const std::string& text) {
    QString out;
    // Each byte is judged alone, so a character of several UTF-8 bytes turns into one '_' per
    // byte.
    for (char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? QChar::fromLatin1(c) : QChar('_');
    }
    return out.isEmpty() ? QStringLiteral("unknown") : out;
}

}  // namespace

TrendWindow::TrendWindow(TrendPlatform platform, QWidget* parent)
    : QWidget(parent, Qt::Window), platform_(std::move(platform)), model_(platform_.capacity) {
    // Functions the platform supplies are kept; only missing ones fall back to the system clock
    // and a save dialog.
    if (!platform_.wallClockMs) {
        platform_.wallClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    if (!platform_.chooseExportFile) {
        platform_.chooseExportFile = [](QWidget* w, const QString& suggested) {
            return QFileDialog::getSaveFileName(w, QStringLiteral("Export trend"), suggested,
                                                QStringLiteral("CSV files (*.csv)"));
        };
    }
    setWindowTitle(QString::fromLatin1(kTitle));
    setObjectName(QStringLiteral("trendWindow"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("Span:"), this));
    spanBox_ = new QComboBox(this);
    for (std::int64_t ms : kSpans) spanBox_->addItem(spanCaption(ms), QVariant::fromValue(ms));
    bar->addWidget(spanBox_);
    pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
    bar->addWidget(pauseButton_);
    bar->addSpacing(12);
    for (Series s : trend::kAllSeries) {
        const std::string_view name = trend::seriesName(s);
        auto* box = new QCheckBox(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), this);
        box->setChecked(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::WindowText, seriesColour(s));
        box->setPalette(pal);
        seriesBoxes_[static_cast<std::size_t>(s)] = box;
        bar->addWidget(box);
        // setSeriesShown sets the box too, but only when it differs, so this handler does not run
        // a second time.
        connect(box, &QCheckBox::toggled, this, [this, s](bool on) { setSeriesShown(s, on); });
    }
    bar->addStretch(1);
    exportButton_ = new QPushButton(QStringLiteral("Export\u2026"), this);
    bar->addWidget(exportButton_);
    layout->addLayout(bar);
    plot_ = new TrendPlot(model_, this);
    layout->addWidget(plot_, 1);
    statusLabel_ = new QLabel(this);
    statusLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel_);
    resize(820, 560);

    // The pacer calls redraw, whose result tells whether the screen changed; the plot and the
    // pacer exist before setSpan below.
    pacer_ = new RefreshPacer(
        platform_.clock, [this] { return plot_->redraw(); }, this);
    plot_->onViewChanged = [this] { viewChanged(); };
    // Starts at one minute; viewChanged selects the matching item in the box.
    setSpan(60'000);
    // activated fires only on a user's choice, so viewChanged's setCurrentIndex does not come back
    // here.
    connect(spanBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) setSpan(spanBox_->itemData(index).toLongLong());
    });
    connect(pauseButton_, &QPushButton::clicked, this, [this] { togglePause(); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportVisibleSpan(); });
}

void TrendWindow::takeReply(const PollReport& r) {
    // Replies with k outside 1 to 7 are dropped before anything is stamped.
    if (r.k < 1 || r.k > 7) return;
    // A reply is placed at the time it was read, which for one that came in a batch was a
    // little before now; the wall clock then keeps the time line right across a suspend.
    const std::uint32_t now = platform_.clock.tickCount();
    // Without a receive time the reply counts as read now; e.g. read 200 ticks ago with the wall
    // clock at 1'000'500 gives wallAtRead 1'000'300.
    const std::uint32_t readAt = r.receivedAtMs.value_or(now);
    const std::int64_t wallAtRead = platform_.wallClockMs() - ticksSince(readAt, now);
    const std::int64_t t = timeLine_.at(readAt, wallAtRead);
    // Only while the history has pushed nothing and has generation 0 is epochMsAtZero fixed, so
    // that epochMsAtZero + t is the wall time of trend time t.
    if (model_.history.pushed() == 0 && model_.history.generation() == 0) {
        model_.epochMsAtZero = wallAtRead - t;
    }
    model_.history.push(trend::sampleOf(t, r.k, r.decoded, r.encoderError));
    // While paused, replies are stored but ask for no drawing.
    if (model_.view.live()) offerDrawing(true);
}

void TrendWindow::breakOff() {
    model_.history.markGap();
}

void TrendWindow::connectedTo(const EncoderIdentity& encoder, bool anotherUnit) {
    // The first connection only records the encoder; later ones start a new trend when the caller
    // says so or when the identity differs from the one recorded.
    if (anotherUnit || (hasEncoder_ && !sameEncoder(encoder_, encoder))) {
        model_.history.clear();
        // Back to live, so the new trend is shown as it grows.
        model_.view.resume();
        viewChanged();
        statusLabel_->setText(QStringLiteral("Another unit: a new trend begins."));
        offerDrawing();
    }
    hasEncoder_ = true;
    encoder_ = encoder;
    model_.serialNumber = shownSerial(encoder);
    setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral(" \u2013 s/n ") +
                   QString::fromStdString(model_.serialNumber));
}

void TrendWindow::setSpan(std::int64_t ms) {
    model_.view.setSpan(ms);
    viewChanged();
    offerDrawing();
}

void TrendWindow::togglePause() {
    if (model_.view.live()) {
        // Pausing freezes the view at the newest reply's time.
        model_.view.pause(model_.newestMs());
    } else {
        model_.view.resume();
    }
    viewChanged();
    offerDrawing();
}

void TrendWindow::setSeriesShown(Series s, bool on) {
    model_.shown[static_cast<std::size_t>(s)] = on;
    QCheckBox* box = seriesBoxes_[static_cast<std::size_t>(s)];
    if (box->isChecked() != on) box->setChecked(on);
    offerDrawing();
}

void TrendWindow::viewChanged() {
    // A span not in kSpans, such as 48'000 after zooming 60'000 by 0.8, leaves the box with no
    // selection (-1).
    const auto at = std::find(kSpans.begin(), kSpans.end(), model_.view.spanMs());
    spanBox_->setCurrentIndex(at == kSpans.end() ? -1 : static_cast<int>(at - kSpans.begin()));
    pauseButton_->setText(model_.view.live() ? QStringLiteral("Pause") : QStringLiteral("Resume"));
}

bool TrendWindow::exportVisibleSpan() {
    // Same width and newest time as the plot uses, so the export covers the columns in view.
    const trend::ColumnRange range = model_.view.columns(plot_->plotWidth(), model_.newestMs());
    const QString stamp = QDateTime::fromMSecsSinceEpoch(platform_.wallClockMs())
                              .toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString suggested =
        QDir(platform_.exportFolder)
            .filePath(QStringLiteral("TREND_") + fileNamePart(model_.serialNumber) +
                      QStringLiteral("_") + stamp + QStringLiteral(".csv"));
    const QString path = platform_.chooseExportFile(this, suggested);
    // An empty path means cancelled: false without a message.
    if (path.isEmpty()) return false;
    trend::CsvContext context;
    context.serialNumber = model_.serialNumber;
    context.epochMsAtZero = model_.epochMsAtZero;
    // The UTC offset is asked per time, so times on either side of a change of offset each get
    // their own.
    context.offsetMinutesAt = [](std::int64_t epochMs) {
        return QDateTime::fromMSecsSinceEpoch(epochMs).offsetFromUtc() / 60;
    };
    const std::string text = trend::trendCsv(model_.history, range, context);
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit; a failed open, a short write or a failed
    // commit leaves any existing file as it was and reports the error.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         file.commit();
    if (!written) {
        platform_.prompter.error("The trend could not be written to " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
        return false;
    }
    statusLabel_->setText(QStringLiteral("%1 replies exported to %2")
                              .arg(trend::repliesIn(model_.history, range))
                              .arg(QDir::toNativeSeparators(path)));
    return true;
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
    // A tenth of the span per arrow press: 6'000 ms for a 60 s span.
    const std::int64_t step = model_.view.spanMs() / 10;
    switch (event->key()) {
        case Qt::Key_Space:
            togglePause();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            model_.view.pan(event->key() == Qt::Key_Left ? -step : step, model_.newestMs(),
                            model_.oldestMs());
            viewChanged();
            offerDrawing();
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus: {
            const std::int64_t end = model_.view.endMs(model_.newestMs());
            // Minus widens by 1.25, plus or equal narrows by 0.8, about the view's end: 60'000
            // becomes 75'000 or 48'000.
            model_.view.zoom(event->key() == Qt::Key_Minus ? 1.25 : 0.8, end, model_.newestMs(),
                             model_.oldestMs());
            viewChanged();
            offerDrawing();
            break;
        }
        default:
            QWidget::keyPressEvent(event);
    }
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    offerDrawing();
}

void TrendWindow::offerDrawing(bool replies) {
    // A hidden window still records replies but draws nothing; showEvent asks again.
    if (!isVisible()) return;
    const QScreen* shownOn = screen();
    // At least the set least period and the screen's refresh period.
    int period =
        std::max(leastDrawingPeriodMs_,
                 RefreshPacer::periodForRate(shownOn != nullptr ? shownOn->refreshRate() : 0.0));
    if (replies) {
        // With replies, at least one pixel column's time: a 60'000 ms span over 600 columns gives
        // 100 ms.
        const double columnMs = static_cast<double>(model_.view.spanMs()) / plot_->plotWidth();
        period = std::max(period, static_cast<int>(columnMs));
    }
    pacer_->setPeriodMs(period);
    pacer_->offer();
}

}  // namespace ts
