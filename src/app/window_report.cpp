// "Save report…": the commissioning report of the encoder on show, made from the service log.
#include "app/main_window.h"
#include "app/report_saver.h"
#include "util/encoder_text.h"

namespace ts {

void MainWindow::saveReport() {
    const std::optional<EncoderIdentity> encoder =
        target_ ? std::optional<EncoderIdentity>(target_->encoder) : reportEncoder_;
    std::optional<report::LiveStatus> status;
    // The status flags only of an encoder that is connected now, as its panels show them.
    if (target_ && statusWord_) {
        status = report::LiveStatus{QDateTime::currentDateTimeUtc(), *statusWord_,
                                    c_.persistentStatusCheck->isChecked()};
    }
    reportSaver_->save(
        this, encoder ? latin1(encoder->partNumber) : QString(),
        encoder ? latin1(encoder->serialNumber) : QString(), status,
        target_ ? report::StatusAbsence::Unread : report::StatusAbsence::NotConnected);
}

}  // namespace ts
