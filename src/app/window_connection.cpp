// What the window shows of the serial link: the search over ports and rates, the encoder's
// identification, and the "not connected" look of a closed port.
#include "app/main_window.h"

namespace ts {

void MainWindow::showPorts(const std::vector<PortEntry>& entries) {
    c_.portList->clear();
    for (const PortEntry& entry : entries) c_.portList->addItem(QString::fromStdString(entry.text));
}

void MainWindow::showPortSelected(int row) {
    if (row < 0) {
        for (QListWidgetItem* item : c_.portList->selectedItems()) item->setSelected(false);
        c_.portList->setCurrentRow(-1);
        return;
    }
    QListWidgetItem* item = c_.portList->item(row);
    if (item == nullptr) return;
    c_.portList->setCurrentItem(item);
    item->setSelected(true);
}

void MainWindow::showIdentification(const protocol::Identification& id) {
    const bool multiturn = id.params.multiturn == 1;
    multiturn_ = multiturn;
    c_.multiturnPanel->setVisible(multiturn);
    c_.multiturnZeroButton->setVisible(multiturn);
    // Text from the encoder is shown as plain text only (the labels never guess markup).
    setCaption(c_.headerLabel,
               QString::fromLatin1(id.headerText.c_str(), static_cast<int>(id.headerText.size())));
    setColour(c_.headerLabel, protocol::kHeaderIdentifiedColour);
    setCaption(c_.encoderInfoLabel,
               QString::fromLatin1(id.infoText.c_str(), static_cast<int>(id.infoText.size())));
    setCaption(c_.resolutionLabel, QString::fromStdString(id.resolutionText));

    // Newer firmware has the calibration time-out and the persistent status. The session
    // reports the "Persistent status" it acts on (persistentStatusChanged); the commands are
    // enabled once the search reports the connection they are bound to.
    newFirmwareControls_ = id.newFirmwareControls;
    c_.persistentStatusCheck->setEnabled(id.newFirmwareControls);
}

void MainWindow::showConnected(const ConnectionReport& report) {
    target_ = CommandTarget{report.connection, report.encoder};
    reportEncoder_ = report.encoder;
    statusWord_.reset();
    speed_.reset();
    enableEncoderCommands(true);
    if (!report.previous) return;
    // Another unit than before: the information line says so for as long as it is shown
    // (the session also shows a box).
    const QString was = QString::fromLatin1(shownSerial(*report.previous).c_str());
    setCaption(c_.encoderInfoLabel, c_.encoderInfoLabel->text() +
                                        QStringLiteral("   (another unit, was ") + was +
                                        QStringLiteral(")"));
}

void MainWindow::enableEncoderCommands(bool on) {
    for (QWidget* w :
         {static_cast<QWidget*>(c_.multiturnZeroButton), static_cast<QWidget*>(c_.zeroHereButton),
          static_cast<QWidget*>(c_.resetFactoryButton),
          static_cast<QWidget*>(c_.startSelfCalButton), static_cast<QWidget*>(c_.selfCalArcSpin),
          static_cast<QWidget*>(c_.unlockButton)}) {
        w->setEnabled(on);
    }
    c_.selfCalTimeoutSpin->setEnabled(on && newFirmwareControls_);
    c_.resetStatusButton->setEnabled(on && newFirmwareControls_);
}

void MainWindow::showPortClosed() {
    reportPacer_->flush();  // what the replies before the close showed comes first
    target_.reset();
    speed_.reset();
    enableEncoderCommands(false);
    const QString dashes = QStringLiteral("- - - - -");
    setCaption(c_.speedLabel, dashes);
    setCaption(c_.signalLevelLabel, dashes);
    setCaption(c_.airGapLabel, dashes);
    setCaption(c_.temperatureLabel, dashes);
    setCaption(c_.degreesPanel, QStringLiteral("not connected"));
    setCaption(c_.countsPanel, dashes);
    setCaption(c_.headerLabel, QStringLiteral("Header: "));
    setFaceColour(c_.headerLabel);
    setCaption(c_.resolutionLabel, QStringLiteral("Resolution: "));
    setCaption(c_.selfCalResultLabel, QStringLiteral("..."));
    setCaption(c_.encoderInfoLabel, QStringLiteral("Encoder information..."));
    c_.baudRateGroup->setEnabled(true);
}

}  // namespace ts
