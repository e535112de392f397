// The serial link as the window drives it: the transaction with its failure path, closing
// the port, and the search for the encoder over every port and rate.
#include "app/main_form.h"
#include "app/prompter.h"
#include "link/baud_rates.h"
#include "link/transaction.h"
#include "protocol/frames.h"
#include "protocol/identification.h"
#include "util/termination.h"

namespace ts {

int TMainForm::SendReceive(SerialLine* port, const ByteString& command, int expected,
                           ByteString& reply) {
    const TransactionOutcome out = runTransaction(port, platform_.clock, command, expected, reply);
    if (out.lastWriteFailed) {
        CloseComPort();
        // A sequence that pauses polling (self-calibration, zero setting) has no failure
        // path of its own that restarts the search; without this the window would stay
        // "not connected" for good once the cable is back. The search itself goes on with
        // its next port instead.
        if (!searching_) InitTimer_->setEnabled(true);
        platform_.prompter.warning("Cable disconnected!");
        reply.clear();
        return kTxNoPort;
    }
    return out.result;
}

void TMainForm::CloseComPort() {
    c_.cbBeriEnkoder->setChecked(false);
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
    if (ComID_) {
        ComID_->close();
        ComID_.reset();
    }
    ++connection_;
    c_.rgBaudrate->setEnabled(true);
}

void TMainForm::InitTimerTimer() {
    InitTimer_->setEnabled(false);
    searching_ = true;
    const struct SearchEnd {
        bool& flag;
        ~SearchEnd() { flag = false; }
    } searchEnd{searching_};
    state_.prebrana_serijska.clear();
    state_.model.Enkoder_CPR = protocol::kFallbackCpr;
    state_.model.resolucija_bitov = protocol::kFallbackResolutionBits;
    bool found = false;

    c_.listCom->clear();
    c_.listCom->repaint();
    for (const std::string& entry : platform_.ports.entries()) {
        c_.listCom->addItem(QString::fromStdString(entry));
    }

    const int count = c_.listCom->count();
    for (int i = 0; i < count && !found; ++i) {
        QListWidgetItem* item = c_.listCom->item(i);
        c_.listCom->setCurrentItem(item);
        item->setSelected(true);
        c_.listCom->repaint();
        const std::string portText = portTextOf(item->text().toStdString());
        ComID_.reset();
        ComID_ = platform_.ports.open(portText);
        if (!ComID_) continue;
        ++connection_;
        ComID_->purgeInput();
        for (int rate = 0; rate < static_cast<int>(kBaudRates.size()); ++rate) {
            c_.rgBaudrate->setItemIndex(rate);
            c_.rgBaudrate->repaint();
            if (ComID_) ComID_->setRate(kBaudRates[static_cast<std::size_t>(rate)]);
            if (BeriVerzijo()) {
                found = true;
                break;
            }
            if (isTerminating()) return;
        }
        if (!found) {
            if (ComID_) ComID_->close();
            ComID_.reset();
            item->setSelected(false);
            c_.listCom->setCurrentRow(-1);
        }
        if (isTerminating()) return;
    }

    if (found) c_.cbBeriEnkoder->setChecked(true);
    InitTimer_->setInterval(800);
    if (!found) InitTimer_->setEnabled(true);
}

bool TMainForm::BeriVerzijo() {
    state_.prebrana_serijska.clear();
    if (SendReceive(ComID_.get(), protocol::plainFrame(protocol::kCmdIdent),
                    protocol::kIdentReplyLength, state_.RxBuffer) != kTxOk) {
        return false;
    }
    const auto id = protocol::parseIdentification(state_.RxBuffer, state_.model.resolucija_bitov,
                                                  state_.model.Enkoder_CPR);
    if (!id) return false;

    EncoderState& s = state_;
    s.ver_header = id->ver_header;
    s.prebrana_serijska = id->prebrana_serijska;
    s.prebran_ident = id->prebran_ident;
    s.Firmware_Verzija_Jedra_Major = id->Firmware_Verzija_Jedra_Major;
    s.Firmware_Verzija_Jedra_Minor = id->Firmware_Verzija_Jedra_Minor;
    s.Firmware_Verzija_Protokola = id->Firmware_Verzija_Protokola;
    s.Firmware_Verzija_Jedra_Revision = id->Firmware_Verzija_Jedra_Revision;
    s.RxBuffer.clear();
    s.model = id->params;

    c_.pnlAbsPosMT->setVisible(s.model.Multiturn == 1);
    c_.btnMTzero->setVisible(s.model.Multiturn == 1);
    // Text from the encoder is shown as plain text only (the labels never guess markup).
    setCaption(c_.lblHeader, QString::fromLatin1(id->headerText.c_str(),
                                                 static_cast<int>(id->headerText.size())));
    setColour(c_.lblHeader, protocol::kHeaderIdentifiedColour);
    setCaption(c_.lblEncoderInfo,
               QString::fromLatin1(id->infoText.c_str(), static_cast<int>(id->infoText.size())));
    setCaption(c_.lblResolucija, QString::fromStdString(id->resolutionText));

    const bool flag = id->newFirmwareControls;
    c_.seSelfCalTimeout->setEnabled(flag);
    c_.cbPersistentStatus->setChecked(flag);
    c_.cbPersistentStatus->setEnabled(flag);
    c_.btnResetPersistentStatus->setEnabled(flag);
    return true;
}

}  // namespace ts
