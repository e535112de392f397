// The mounting check's window, opened from the main window: not modal, so both stay live.
#include "app/main_window.h"
#include "app/mounting_window.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ts {

void MainWindow::openMountingWindow() {
    if (mountingWindow_ == nullptr) {
        mountingWindow_ = new MountingWindow(
            MountingWindow::Links{*runner_, platform_.clock, platform_.prompter,
                                  [this] { return target_; }, platform_.serviceLogPath},
            this);
        // The commissioning report of the encoder, made as the main window's Report… makes
        // it: from the service log, which holds the check once it has ended.
        auto* report = new QPushButton(QStringLiteral("Save report\u2026"), mountingWindow_);
        report->setObjectName(QStringLiteral("saveReportButton"));
        report->setToolTip(QStringLiteral("Save the commissioning report of the encoder"));
        mountingWindow_->buttonRow()->addWidget(report);
        // What the window shows goes to the log first: the report is made from it.
        connect(report, &QPushButton::clicked, this, [this] {
            mountingWindow_->commitJudgement();
            saveReport();
        });
    }
    mountingWindow_->show();
    mountingWindow_->raise();
    mountingWindow_->activateWindow();
}

}  // namespace ts
