// The lines the service log gets from the front ends through the session, its one writer: a
// mounting check judged again by other limits, and a commissioning's steps and verdict.
#include "session/encoder_session.h"
#include "session/mount_check_judgement.h"
#include "session/service_log.h"

namespace ts {

void EncoderSession::logJudgement(const MountCheckReport& check,
                                  const mounting::CheckResult& judged) {
    // A judgement names its check: without the check's line there is nothing to judge.
    if (check.logId.empty()) return;
    servicelog::Event event{ChangeAction::Judgement, {}, check.port, check.baud, check.encoder};
    event.judgement = mountCheckJudgementJson(check.logId, check.result, judged);
    logLine([&](ServiceLog& log, std::string& error, bool wait) {
        return log.writeEvent(event, error,
                              wait ? ServiceLog::Wait::Bounded : ServiceLog::Wait::No);
    });
}

std::string EncoderSession::logCommission(const CommandTarget& target,
                                          const QJsonObject& commission) {
    // Named by the connection it ran on, as far as it is still known.
    const bool open = serialLine_ != nullptr && connection_ == target.connection;
    servicelog::Event event{ChangeAction::Commission,
                            {},
                            open ? portPath_ : std::string(),
                            open ? baud_ : 0,
                            target.encoder};
    event.commission = commission;
    std::string id;
    logLine([&](ServiceLog& log, std::string& error, bool wait) {
        return log.writeEvent(event, error, wait ? ServiceLog::Wait::Bounded : ServiceLog::Wait::No,
                              &id);
    });
    return id;
}

}  // namespace ts
