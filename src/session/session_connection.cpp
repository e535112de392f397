// The serial link as the session drives it: the transaction with its failure path, closing
// the port, and the search for the encoder over every port and rate.
#include <algorithm>

#include "link/baud_rates.h"
#include "link/transaction.h"
#include "protocol/frames.h"
#include "protocol/identification.h"
#include "session/encoder_session.h"
#include "session/service_log.h"

namespace ts {

int EncoderSession::transact(SerialLine* port, const ByteString& command, int expected,
                             ByteString& reply) {
    const TransactionOutcome out = runTransaction(port, platform_.clock, command, expected, reply);
    if (out.lastWriteFailed) {
        closePort();
        reply.clear();
        // The search starts again only once the user has closed the box, so that no search
        // runs behind it; a search that is running goes on with its next port instead.
        showBox(BoxKind::Warning, "Cable disconnected!", true);
        if (!searching_) searchTimer_->setEnabled(true);
        return kTxNoPort;
    }
    // Any reply the encoder gives shows it is there. An identification reply proves more,
    // or less: the search and the identity check judge it themselves.
    const bool identRequest = command.size() == 1 && command.front() == protocol::kCmdIdent;
    if (out.result == kTxOk && expected > 0 && !identRequest) noteAnswer();
    return out.result;
}

void EncoderSession::closePort() {
    // Nothing more is read on this connection after a change that waits for it.
    writePendingOutcome();
    setReadEncoder(false);
    if (serialLine_) {
        serialLine_->close();
        serialLine_.reset();
    }
    ++connection_;
    encoder_.reset();
    answered_ = false;
    confirmed_ = false;
    positionKnown_ = false;
    statusKnown_ = false;
    emit portClosed();
}

void EncoderSession::searchPorts() {
    searchTimer_->setEnabled(false);
    searching_ = true;
    const struct SearchEnd {
        bool& flag;
        ~SearchEnd() { flag = false; }
    } searchEnd{searching_};
    state_.serialNumber.clear();
    state_.model.countsPerRevolution = protocol::kFallbackCpr;
    state_.model.resolutionBits = protocol::kFallbackResolutionBits;
    bool found = false;

    const std::vector<PortEntry> entries = platform_.ports.entries();
    emit portsListed(entries);

    // The count is taken once, before the loop.
    const int count = static_cast<int>(entries.size());
    int foundAt = -1;
    std::uint32_t foundBaud = 0;
    for (int i = 0; i < count && !found; ++i) {
        emit portSelected(i);
        serialLine_.reset();
        serialLine_ = platform_.ports.open(entries[static_cast<std::size_t>(i)].path);
        if (!serialLine_) continue;  // the entry stays selected until another one is
        ++connection_;
        serialLine_->purgeInput();
        for (int rate = 0; rate < static_cast<int>(kBaudRates.size()); ++rate) {
            const std::uint32_t baud = kBaudRates[static_cast<std::size_t>(rate)];
            if (searchRate_ != 0 && baud != searchRate_) continue;
            emit rateSelected(rate);
            if (serialLine_) serialLine_->setRate(baud);
            if (readIdentification()) {
                found = true;
                foundAt = i;
                foundBaud = baud;
                break;
            }
            if (stopping()) return;
        }
        if (!found) {
            if (serialLine_) serialLine_->close();
            serialLine_.reset();
            emit portSelected(-1);
        }
        if (stopping()) return;
    }

    if (found) connectedTo(entries[static_cast<std::size_t>(foundAt)].path, foundBaud);
    if (found) setReadEncoder(true);
    mountCheckSearchEnded(found);
    searchTimer_->setInterval(800);
    if (!found) searchTimer_->setEnabled(true);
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
    positionKnown_ = false;
    statusKnown_ = false;
    // Its "v" just answered.
    confirmIdentity();
    emit connected(report);
    if (!report.previous) return;
    // Another unit: whatever was meant for the one before does not reach it (commands carry
    // their connection), and its recording, named after the one before, ends here.
    setRecording(false);
    servicelog::Event event{ChangeAction::AnotherUnit, {}, path, baud, now, report.previous};
    logLine([&](ServiceLog& log, std::string& error, bool wait) {
        return log.writeEvent(event, error,
                              wait ? ServiceLog::Wait::Bounded : ServiceLog::Wait::No);
    });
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

bool EncoderSession::readIdentification() {
    state_.serialNumber.clear();
    if (transact(serialLine_.get(), protocol::plainFrame(protocol::kCmdIdent),
                 protocol::kIdentReplyLength, state_.lastReply) != kTxOk) {
        return false;
    }
    const auto id = protocol::parseIdentification(state_.lastReply, state_.model.resolutionBits,
                                                  state_.model.countsPerRevolution);
    if (!id) return false;

    EncoderState& s = state_;
    s.header = id->header;
    s.serialNumber = id->serialNumber;
    s.partNumber = id->partNumber;
    s.firmwareMajor = id->firmwareMajor;
    s.firmwareMinor = id->firmwareMinor;
    s.firmwareProtocol = id->firmwareProtocol;
    s.firmwareRevision = id->firmwareRevision;
    s.lastReply.clear();
    s.model = id->params;
    emit identified(*id);
    lastIdentification_ = *id;
    // Newer firmware shows the persistent status, older firmware cannot.
    setPersistentStatus(id->newFirmwareControls);
    return true;
}

}  // namespace ts
