// The fitter's windows opened from the main window, the mounting check's and the
// commissioning's: not modal, so all stay live.
#include "app/commission_window.h"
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

void MainWindow::openCommissionWindow() {
    if (commissionWindow_ == nullptr) {
        commissionWindow_ = new CommissionWindow(
            CommissionWindow::Links{*runner_, platform_.prompter, *platform_.fileChooser,
                                    *reportSaver_, [this] { return target_; },
                                    [this] { return multiturn_; }},
            this);
    }
    commissionWindow_->show();
    commissionWindow_->raise();
    commissionWindow_->activateWindow();
}

}  // namespace ts
