// What the window shows of the serial link: the search over ports and rates, the encoder's
// identification, and the "not connected" look of a closed port.
#include "app/main_form.h"

namespace ts {

void TMainForm::showPorts(const std::vector<PortEntry>& entries) {
    c_.listCom->clear();
    for (const PortEntry& entry : entries) c_.listCom->addItem(QString::fromStdString(entry.text));
}

void TMainForm::showPortSelected(int row) {
    if (row < 0) {
        for (QListWidgetItem* item : c_.listCom->selectedItems()) item->setSelected(false);
        c_.listCom->setCurrentRow(-1);
        return;
    }
    QListWidgetItem* item = c_.listCom->item(row);
    if (item == nullptr) return;
    c_.listCom->setCurrentItem(item);
    item->setSelected(true);
}

void TMainForm::showIdentification(const protocol::Identification& id) {
    const bool multiturn = id.params.Multiturn == 1;
    c_.pnlAbsPosMT->setVisible(multiturn);
    c_.btnMTzero->setVisible(multiturn);
    // Text from the encoder is shown as plain text only (the labels never guess markup).
    setCaption(c_.lblHeader,
               QString::fromLatin1(id.headerText.c_str(), static_cast<int>(id.headerText.size())));
    setColour(c_.lblHeader, protocol::kHeaderIdentifiedColour);
    setCaption(c_.lblEncoderInfo,
               QString::fromLatin1(id.infoText.c_str(), static_cast<int>(id.infoText.size())));
    setCaption(c_.lblResolucija, QString::fromStdString(id.resolutionText));

    // Newer firmware has the calibration time-out and the persistent status. The session
    // reports the "Persistent status" it acts on (persistentStatusChanged); the commands are
    // enabled once the search reports the connection they are bound to.
    newFirmwareControls_ = id.newFirmwareControls;
    c_.cbPersistentStatus->setEnabled(id.newFirmwareControls);
}

void TMainForm::showConnected(const ConnectionReport& report) {
    target_ = CommandTarget{report.connection, report.encoder};
    enableEncoderCommands(true);
    if (!report.previous) return;
    // Another unit than before: the information line says so for as long as it is shown
    // (the session also shows a box).
    const QString was = QString::fromLatin1(shownSerial(*report.previous).c_str());
    setCaption(c_.lblEncoderInfo, c_.lblEncoderInfo->text() +
                                      QStringLiteral("   (another unit, was ") + was +
                                      QStringLiteral(")"));
}

void TMainForm::enableEncoderCommands(bool on) {
    for (QWidget* w :
         {static_cast<QWidget*>(c_.btnMTzero), static_cast<QWidget*>(c_.btnSTzero),
          static_cast<QWidget*>(c_.btnResetFactory), static_cast<QWidget*>(c_.btnStartSelfCal),
          static_cast<QWidget*>(c_.seSelfCalArc), static_cast<QWidget*>(c_.btnDebugUnlock)}) {
        w->setEnabled(on);
    }
    c_.seSelfCalTimeout->setEnabled(on && newFirmwareControls_);
    c_.btnResetPersistentStatus->setEnabled(on && newFirmwareControls_);
}

void TMainForm::showPortClosed() {
    reportPacer_->flush();  // what the replies before the close showed comes first
    target_.reset();
    enableEncoderCommands(false);
    const QString dashes = QStringLiteral("- - - - -");
    setCaption(c_.lblSpeed, dashes);
    setCaption(c_.lblSignalLevel, dashes);
    setCaption(c_.lblVemraairGap, dashes);
    setCaption(c_.lblTempAsic_C, dashes);
    setCaption(c_.pnlAbsPosDeg, QStringLiteral("not connected"));
    setCaption(c_.pnlAbsPosCnt, dashes);
    setCaption(c_.lblHeader, QStringLiteral("Header: "));
    setFaceColour(c_.lblHeader);
    setCaption(c_.lblResolucija, QStringLiteral("Resolution: "));
    setCaption(c_.lblAselfCalResult, QStringLiteral("..."));
    setCaption(c_.lblEncoderInfo, QStringLiteral("Encoder information..."));
    c_.rgBaudrate->setEnabled(true);
}

}  // namespace ts
