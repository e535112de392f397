// Diagnostics: the debug unlock, the debug frame, and recording every frame to a file.
#include <QDateTime>
#include <exception>

#include "diagnostics/recording.h"
#include "diagnostics/recording_folder.h"
#include "link/transaction.h"
#include "protocol/frames.h"
#include "session/service_log.h"
#include "session/session_change.h"
#include "util/ticks.h"

namespace ts {

namespace {

constexpr std::uint32_t kUnlockPauseMs = 50;

diagnostics::DateTime localNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(),  now.date().day(),
            now.time().hour(), now.time().minute(), now.time().second()};
}

}  // namespace

void EncoderSession::unlockDebug(const CommandTarget& target) {
    Change change(*this, ChangeAction::DebugUnlock, target);
    if (!change.connected() || !change.confirmed() || !change.begin()) return;
    change.report().framesSent = unlockDebug();
    if (!change.held()) return change.end(ChangeResult::ConnectionLost);
    change.end(ChangeResult::Done);
}

int EncoderSession::unlockDebug() {
    int sent = 0;
    ByteString unlockReply;
    if (transact(serialLine_.get(), protocol::debugUnlockFrame(), protocol::kDebugUnlockReplyLength,
                 unlockReply) != kTxNoPort) {
        ++sent;
    }
    platform_.clock.sleep(kUnlockPauseMs);
    ByteString echo;
    if (transact(serialLine_.get(), protocol::plainFrame(protocol::kCmdDebugEcho),
                 protocol::kDebugEchoLength, echo) != kTxNoPort) {
        ++sent;
    }
    if (echo != ByteString{protocol::kCmdDebugEcho}) {
        showBox(BoxKind::Information, "Problem pri odklepanju s komando G. Nepravilen echo.",
                false);
    }
    emit chartShown();
    return sent;
}

void EncoderSession::readDebugFrame() {
    ByteString frame;
    if (transact(serialLine_.get(), protocol::plainFrame(protocol::kCmdDebugFrame),
                 protocol::kDebugFrameLength, frame) != kTxOk) {
        setReadConst(false);
        return;
    }
    if (byteAt(frame, 1) != protocol::kCmdDebugFrame) {
        showBox(BoxKind::Information, "Debug data header mismatch!", false);
    }
    diagnostics::decodeDebugFrame(frame, debugRecord_);
    reportDebug(DebugReport{debugRecord_, state_.model.codeLength});
    if (recordingOn_) appendRecordingRow();
}

void EncoderSession::setRecording(bool on) {
    if (on == recordingOn_) return;
    if (on) return startRecording(target(), std::make_shared<CancelToken>());
    recordingOn_ = false;
    emit recordingBoxChanged(false);
    stopRecording();
}

void EncoderSession::startRecording(const CommandTarget& target,
                                    std::shared_ptr<const CancelToken> box) {
    if (recordingOn_) return;
    recordingOn_ = true;
    emit recordingBoxChanged(true);
    auto notBegun = [this] {
        recordingOn_ = false;
        emit recordingBoxChanged(false);
    };
    // The box was unticked (or the program closed) while the start ran: nothing to record.
    auto withdrawn = [&] { return (box && box->cancelled()) || stopping(); };
    Change change(*this, ChangeAction::Recording, target);
    std::string fileName;
    std::string error;

    if (target.connection == 0 && serialLine_ == nullptr) {
        // No encoder at all: the unlock finds no port (and says so), and the recording starts
        // all the same, its file named after no unit; it gets rows once one is found.
        const std::string none = "no encoder was connected when it was given";
        if (!change.intended()) return notBegun();
        unlockDebug();
        if (withdrawn()) {
            change.end(ChangeResult::NothingSent, none);
            return notBegun();
        }
        if (!openRecording({}, fileName, error)) return change.end(ChangeResult::Error, error);
        change.report().file = fileName;
        return change.end(ChangeResult::NothingSent, none);
    }
    if (!change.connected() || !change.confirmed() || !change.begin()) return notBegun();
    change.report().framesSent = unlockDebug();
    if (!change.held()) {
        change.end(ChangeResult::ConnectionLost);
        return notBegun();
    }
    if (withdrawn()) {
        change.end(ChangeResult::Interrupted, "the recording was stopped before its file was made");
        return notBegun();
    }
    // Named after the unit confirmed for it.
    if (!openRecording(target.encoder, fileName, error)) {
        return change.end(ChangeResult::Error, error);
    }
    change.report().file = fileName;
    change.end(ChangeResult::Done);
}

bool EncoderSession::openRecording(const EncoderIdentity& encoder, std::string& fileName,
                                   std::string& error) {
    auto file = std::make_unique<diagnostics::RecordingFile>();
    try {
        // A name given beforehand is used as it stands. Otherwise: an installed program's
        // folder is not the user's to write, so the recording then goes to the documents
        // folder, and the memo shows where.
        std::string name = recordingFileName_;
        if (name.empty()) {
            const std::string folder = diagnostics::chooseRecordingFolder(
                platform_.recordingFolder, platform_.documentsFolder);
            name = diagnostics::recordingFileName(folder, shownNumber(encoder.partNumber),
                                                  shownNumber(encoder.serialNumber), localNow());
        }
        emit recordingStarted(name);
        file->open(name);
    } catch (const std::exception& e) {
        // The box unticks and no file stays open, so later ticks stay quiet; then one box.
        error = e.what();
        recordingOn_ = false;
        emit recordingBoxChanged(false);
        showBox(BoxKind::Error, error, false);
        return false;
    }
    recordingFile_ = std::move(file);
    state_.recordingStartTick = platform_.clock.tickCount();
    fileName = recordingFile_->fileName();
    return true;
}

void EncoderSession::stopRecording() {
    if (!recordingFile_) return;  // a start that failed left nothing to stop
    std::unique_ptr<diagnostics::RecordingFile> file = std::move(recordingFile_);
    file->close();
    const std::uint32_t elapsed =
        ticksSince(state_.recordingStartTick, platform_.clock.tickCount());
    emit recordingStopped(diagnostics::recordDurationSeconds(elapsed));
}

void EncoderSession::appendRecordingRow() {
    if (!recordingFile_) return;
    diagnostics::PollValues poll;
    poll.lastReplyHex = state_.lastReplyHex;
    poll.turnCount = state_.turnCount;
    poll.singleTurnCounts = state_.singleTurnCounts;
    poll.signalLevel = state_.signalLevel;
    poll.temperature = state_.temperature;
    const std::uint32_t elapsed =
        ticksSince(state_.recordingStartTick, platform_.clock.tickCount());
    try {
        recordingFile_->writeLine(diagnostics::recordingRow(elapsed, poll, debugRecord_));
    } catch (const std::exception& e) {
        // The file keeps its whole rows. The recording ends first (box unticked, duration
        // reported), then the error is shown once; no later tick writes or reports more.
        const std::string text = e.what();
        setRecording(false);
        showBox(BoxKind::Error, text, false);
    }
}

}  // namespace ts
