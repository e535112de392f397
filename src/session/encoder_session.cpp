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
    connect(InitTimer_, &FormTimer::tick, this, [this] { guarded([this] { InitTimerTimer(); }); });
    connect(TimerBeriEnkoder_, &FormTimer::tick, this,
            [this] { guarded([this] { TimerBeriEnkoderTimer(); }); });
}

EncoderSession::~EncoderSession() = default;

void EncoderSession::start() {
    ComID_.reset();
    state_.model.Enkoder_CPR = 1;
    InitTimer_->setEnabled(true);
}

void EncoderSession::shutdown() {
    setRecording(false);
    InitTimer_->setEnabled(false);
    TimerBeriEnkoder_->setEnabled(false);
    state_.RxBuffer.clear();
    CloseComPort();
}

void EncoderSession::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        showBox(BoxKind::Error, e.what(), false);
    } catch (...) {
        showBox(BoxKind::Error, "Unknown error", false);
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
