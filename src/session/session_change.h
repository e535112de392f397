#pragma once

// The session's own helper for the commands that change or unlock the encoder; included by
// the session's sources only.

#include <QJsonObject>
#include <string>

#include "session/encoder_session.h"

namespace ts {

/// One command that changes or unlocks the encoder. In order: connected() writes its intent
/// to the service log and checks that the command's connection is the one open now;
/// confirmed() makes an encoder whose identity is not confirmed say who it is first (another
/// unit gets nothing and is handed to the search); begin() is the last look before the first
/// frame; send() counts the frames that go out; end() reports how it ended and writes the
/// outcome. A check that fails ends it with nothing sent and a box that says why; a stop
/// request (the program closing) before the first frame ends it the same way, without a box.
class EncoderSession::Change {
  public:
    Change(EncoderSession& session, ChangeAction action, const CommandTarget& target);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    /// What the command was given, for its intent ({"arc_deg": 360, ...}); before connected().
    void setInputs(QJsonObject inputs) { inputs_ = std::move(inputs); }
    /// Writes its intent to the service log (once); false, the change refused, when the log is
    /// required and could not take it.
    bool intended();
    bool connected();
    bool confirmed();
    /// False, the change ended as "interrupted before the first frame", when the program is
    /// closing; call it right before the first frame.
    bool begin();
    /// The encoder cannot take the command (no box: the caller knows whom to tell).
    void refuse(const std::string& reason);
    /// Ends it with nothing sent, and a box that says why.
    void nothingSent(const std::string& reason);
    /// Sends one frame of the command; false once its connection is lost (or, before the
    /// first frame, when the program is closing).
    bool send(const ByteString& frame);
    /// The command's connection is still the one open.
    bool held() const;
    void end(ChangeResult result, const std::string& reason = {});
    ChangeReport& report() { return report_; }
    bool ended() const { return ended_; }

  private:
    /// The intent's line; false when the log is required and could not take it.
    bool logIntent();
    void logEnd();
    /// Ends it as interrupted before its first frame when the program is closing.
    bool closing();

    EncoderSession& s_;
    CommandTarget target_;
    ChangeReport report_;
    QJsonObject inputs_;
    std::string logId_;  ///< of the intent written; empty while none is
    LogBudget logBudget_;
    bool intended_ = false;
    bool ended_ = false;
};

}  // namespace ts
