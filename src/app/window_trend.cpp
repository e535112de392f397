// The trend: a window of its own that takes every poll reply the session reports (handed on
// by the live display's connection), breaks its lines where the data breaks off, and starts
// anew for another unit.
#include <QDir>

#include "app/main_window.h"

namespace ts {

void MainWindow::connectTrend(EncoderSession& s) {
    const std::string& folder =
        platform_.documentsFolder.empty() ? platform_.recordingFolder : platform_.documentsFolder;
    trendWindow_ =
        new TrendWindow(TrendPlatform{platform_.clock, platform_.prompter, platform_.trendCapacity,
                                      platform_.wallClockMs, platform_.chooseTrendFile,
                                      QString::fromStdString(folder)},
                        this);
    trendWindow_->setLeastDrawingPeriodMs(kLeastDrawingPeriodMs);
    trendWindow_->drawWith(reportPacer_);
    auto breakOff = [this] { trendWindow_->breakOff(); };
    connect(&s, &EncoderSession::noAnswer, this, breakOff);
    connect(&s, &EncoderSession::portClosed, this, breakOff);
    connect(&s, &EncoderSession::readEncoderChanged, this, [this](bool on) {
        if (!on) trendWindow_->breakOff();
    });
    connect(&s, &EncoderSession::connected, this, [this](const ConnectionReport& report) {
        guarded([&] { trendWindow_->connectedTo(report.encoder, report.previous.has_value()); });
    });
}

void MainWindow::openTrend() {
    trendWindow_->show();
    trendWindow_->raise();
    trendWindow_->activateWindow();
}

}  // namespace ts
