// The serial link as the session drives it: the transaction with its failure path, closing
// the port, and the search for the encoder over every port and rate.
#include <algorithm>

#include "link/baud_rates.h"
#include "link/transaction.h"
#include "protocol/frames.h"
#include "protocol/identification.h"
#include "session/encoder_session.h"

namespace ts {

int EncoderSession::SendReceive(SerialLine* port, const ByteString& command, int expected,
                                ByteString& reply) {
    const TransactionOutcome out = runTransaction(port, platform_.clock, command, expected, reply);
    if (out.lastWriteFailed) {
        CloseComPort();
        reply.clear();
        // The search starts again only once the user has closed the box, so that no search
        // runs behind it; a search that is running goes on with its next port instead.
        showBox(BoxKind::Warning, "Cable disconnected!", true);
        if (!searching_) InitTimer_->setEnabled(true);
        return kTxNoPort;
    }
    // Any reply the encoder gives shows it is there. An identification reply proves more,
    // or less: the search and the identity check judge it themselves.
    const bool identRequest = command.size() == 1 && command.front() == protocol::kCmdIdent;
    if (out.result == kTxOk && expected > 0 && !identRequest) heardFromEncoder();
    return out.result;
}

void EncoderSession::CloseComPort() {
    setReadEncoder(false);
    if (ComID_) {
        ComID_->close();
        ComID_.reset();
    }
    ++connection_;
    encoder_.reset();
    heard_ = false;
    positionKnown_ = false;
    emit portClosed();
}

void EncoderSession::InitTimerTimer() {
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

    const std::vector<PortEntry> entries = platform_.ports.entries();
    emit portsListed(entries);

    // The count is taken once, before the loop.
    const int count = static_cast<int>(entries.size());
    int foundAt = -1;
    std::uint32_t foundBaud = 0;
    for (int i = 0; i < count && !found; ++i) {
        emit portSelected(i);
        ComID_.reset();
        ComID_ = platform_.ports.open(entries[static_cast<std::size_t>(i)].path);
        if (!ComID_) continue;  // the entry stays selected until another one is
        ++connection_;
        ComID_->purgeInput();
        for (int rate = 0; rate < static_cast<int>(kBaudRates.size()); ++rate) {
            const std::uint32_t baud = kBaudRates[static_cast<std::size_t>(rate)];
            if (searchRate_ != 0 && baud != searchRate_) continue;
            emit rateSelected(rate);
            if (ComID_) ComID_->setRate(baud);
            if (BeriVerzijo()) {
                found = true;
                foundAt = i;
                foundBaud = baud;
                break;
            }
            if (stopping()) return;
        }
        if (!found) {
            if (ComID_) ComID_->close();
            ComID_.reset();
            emit portSelected(-1);
        }
        if (stopping()) return;
    }

    if (found) connectedTo(entries[static_cast<std::size_t>(foundAt)].path, foundBaud);
    if (found) setReadEncoder(true);
    InitTimer_->setInterval(800);
    if (!found) InitTimer_->setEnabled(true);
    emit searchEnded(found);
}

void EncoderSession::connectedTo(const std::string& path, std::uint32_t baud) {
    const EncoderIdentity now = identityOf(lastIdentification_);
    ConnectionReport report{connection_, now, path, baud, std::nullopt};
    if (lastEncoder_ && !sameEncoder(*lastEncoder_, now)) report.previous = lastEncoder_;
    encoder_ = now;
    lastEncoder_ = now;
    portPath_ = path;
    baud_ = baud;
    heardFromEncoder();
    emit connected(report);
    if (!report.previous) return;
    // Another unit: whatever was meant for the one before does not reach it (commands carry
    // their connection), and its recording, named after the one before, ends here.
    setRecording(false);
    showBox(BoxKind::Warning,
            "Another encoder is connected: " + describeEncoder(now) + ", not " +
                describeEncoder(*report.previous) +
                " as before. Nothing meant for the encoder before is sent to it.",
            false);
}

bool EncoderSession::setSearchRate(std::uint32_t baud) {
    if (baud != 0 && std::find(kBaudRates.begin(), kBaudRates.end(), baud) == kBaudRates.end()) {
        return false;
    }
    searchRate_ = baud;
    return true;
}

bool EncoderSession::BeriVerzijo() {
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
    emit identified(*id);
    lastIdentification_ = *id;
    // Newer firmware shows the persistent status, older firmware cannot.
    setPersistentStatus(id->newFirmwareControls);
    return true;
}

}  // namespace ts
