#pragma once

// The session's own helper for the commands that change or unlock the encoder; included by
// the session's sources only.

#include <QJsonObject>
#include <string>

#include "session/encoder_session.h"

namespace ts {

/// One command that changes or unlocks the encoder. In order: connected() writes its intent
/// to the service log and checks that the command's connection and encoder are the ones open
/// now; confirmed() makes an encoder that has been quiet for a while say who it is first;
/// send() counts the frames that go out; end() reports how it ended and writes the outcome.
/// A debug unlock leaves one line instead, once its frames went out. A check that fails ends
/// it with nothing sent and a box that says why. Its claim (a click waiting to run) is
/// released when it goes.
class EncoderSession::Change {
  public:
    Change(EncoderSession& session, ChangeAction action, const CommandTarget& target);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    /// What the command was given, for its intent ({"arc_deg": 360, ...}); before connected().
    void setInputs(QJsonObject inputs) { inputs_ = std::move(inputs); }
    bool connected();
    bool confirmed();
    /// The encoder cannot take the command (no box: the caller knows whom to tell).
    void refuse(const std::string& reason);
    /// Sends one frame of the command; false once its connection is lost.
    bool send(const ByteString& frame);
    /// The command's connection is still the one open.
    bool held() const;
    void end(ChangeResult result, const std::string& reason = {});
    ChangeReport& report() { return report_; }

  private:
    void nothingSent(const std::string& reason);
    /// The intent's line; false when the log is required and could not take it.
    bool logIntent();
    void logEnd();

    EncoderSession& s_;
    CommandTarget target_;
    ChangeReport report_;
    QJsonObject inputs_;
    std::string logId_;  ///< of the intent written; empty while none is
    bool ended_ = false;
};

}  // namespace ts
