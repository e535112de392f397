// "Save report…": the commissioning report of the encoder on show, made from the service log.
#include "app/main_window.h"
#include "app/report_saver.h"

namespace ts {

namespace {

QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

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
