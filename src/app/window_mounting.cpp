// The mounting check's window, opened from the main window: not modal, so both stay live.
#include "app/main_window.h"
#include "app/mounting_window.h"

namespace ts {

void MainWindow::openMountingWindow() {
    if (mountingWindow_ == nullptr) {
        mountingWindow_ =
            new MountingWindow(MountingWindow::Links{*runner_, platform_.clock, platform_.prompter,
                                                     [this] { return target_; }},
                               this);
    }
    mountingWindow_->show();
    mountingWindow_->raise();
    mountingWindow_->activateWindow();
}

}  // namespace ts
