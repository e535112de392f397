// The session's life, its commands' frame (errors, status) and its message boxes.
#include "session/encoder_session.h"

#include <exception>

#include "diagnostics/recording.h"

namespace ts {

void BoxTicket::close() {
    wake_.update([this] { closed_ = true; });
}

EncoderSession::EncoderSession(SessionPlatform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
    InitTimer_ = new FormTimer(200, this);
    TimerBeriEnkoder_ = new FormTimer(50, this);
    // A tick that falls due once the program is closing does nothing: no search, no poll.
    connect(InitTimer_, &FormTimer::tick, this, [this] {
        if (!stopping()) guarded([this] { InitTimerTimer(); });
    });
    connect(TimerBeriEnkoder_, &FormTimer::tick, this, [this] {
        if (!stopping()) guarded([this] { TimerBeriEnkoderTimer(); });
    });
}

EncoderSession::~EncoderSession() = default;

void EncoderSession::start() {
    ComID_.reset();
    state_.model.Enkoder_CPR = 1;
    InitTimer_->setEnabled(true);
}

void EncoderSession::shutdown() {
    // The recording ends first, as the window's box unticks; whatever happens to its file,
    // the timers stop and the port closes, and a file error is reported after that.
    std::string recordingError;
    try {
        setRecording(false);
    } catch (const std::exception& e) {
        recordingError = e.what();
    } catch (...) {
        recordingError = "Unknown error";
    }
    InitTimer_->setEnabled(false);
    TimerBeriEnkoder_->setEnabled(false);
    state_.RxBuffer.clear();
    CloseComPort();
    if (!recordingError.empty()) showBox(BoxKind::Error, recordingError, false);
}

void EncoderSession::guarded(const std::function<void()>& body) {
    std::string error;
    try {
        body();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error";
    }
    if (!error.empty()) {
        // A change the error cut short ends with it.
        if (unfinishedChange_) {
            ChangeReport report = std::move(*unfinishedChange_);
            unfinishedChange_.reset();
            report.result = ChangeResult::Error;
            report.reason = error;
            report.stopRequested = stopping();
            emit changeEnded(report);
        }
        showBox(BoxKind::Error, error, false);
    }
    publishStatus();
}

void EncoderSession::showBox(BoxKind kind, const std::string& text, bool wait) {
    // Nobody to show it to (a session without a view): waiting would never end.
    if (receivers(SIGNAL(boxRequested(ts::BoxRequest))) == 0) return;
    BoxRequest request{kind, text, nullptr};
    if (!wait) {
        emit boxRequested(request);
        return;
    }
    auto ticket = std::make_shared<BoxTicket>(stop_);
    request.ticket = ticket;
    emit boxRequested(request);
    stop_.waitUntil([&] { return ticket->closed(); });
}

void EncoderSession::publishStatus() {
    const std::lock_guard<std::mutex> lock(statusMutex_);
    status_.portOpen = ComID_ != nullptr;
    status_.readEncoder = readEncoder_;
    status_.searchArmed = InitTimer_->enabled();
    status_.recording = ShraniFajl_ != nullptr;
}

SessionStatus EncoderSession::status() const {
    const std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

}  // namespace ts
