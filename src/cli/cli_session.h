#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_platform.h"
#include "session/cycle_rows.h"
#include "cli/search_outcome.h"
#include "session/encoder_session.h"

namespace ts::cli {

/// The encoder session as a command drives it: inline, on the command's thread, with the
/// same sequences, frames and pauses as the window. Poll steps run on the session's own
/// timer while waitFor() runs the event loop. Message boxes the session asks for are
/// printed to standard error and count as closed at once.
class CliSession final : public QObject {
    Q_OBJECT
  public:
    /// A session searching at `request`'s rate (all seven without --baud) and polling at
    /// its interval. An interruption stops it.
    CliSession(CliPlatform& platform, const CliRequest& request);
    /// Ends a recording, stops polling and closes the port.
    ~CliSession() override;

    EncoderSession& session() { return *session_; }
    /// Runs `command` on the session as one of the window's commands runs: an error it
    /// throws is printed, not passed on.
    void run(const std::function<void(EncoderSession&)>& command);

    /// One search over the ports. kExitOk when an encoder identified itself and is the one
    /// the request expects (--expect-serial, --expect-part); polling is then on. Otherwise
    /// says why on standard error, for each port tried, and gives the exit code:
    /// kExitNotFound, or kExitOtherEncoder for an unexpected unit, to which nothing more is
    /// sent. Interrupted before it begins, it sends nothing (kExitNotFound).
    int findEncoder();
    const protocol::Identification& identification() const { return *identification_; }
    /// The connection and encoder found: what commands that change the encoder are bound to.
    const CommandTarget& target() const { return target_; }
    /// A reconnection found another unit than the one found first.
    bool otherEncoderFound() const { return otherEncoder_.has_value(); }
    /// Says which unit the reconnection found instead of the first one.
    void reportOtherEncoder() const;
    /// How the last command that changes the encoder ended (changeEnded).
    const std::optional<ChangeReport>& lastChange() const { return lastChange_; }
    /// The device path and rate at which the encoder answered.
    const std::string& port() const { return port_; }
    std::uint32_t baud() const { return baud_; }
    /// The connection that search() opened is still the one open: no poll lost it, no
    /// failed write closed it, no later search replaced it.
    bool connectionHeld() const;

    enum class WaitEnd { Done, TimedOut, Interrupted };
    /// Runs the event loop (poll steps, searches) until `done()` holds, checked after every
    /// report of the session, or `timeoutMs` have passed (negative: no limit), or the user
    /// interrupts.
    WaitEnd waitFor(const std::function<bool()>& done, int timeoutMs = -1);
    /// Lets polling run until the first poll reply has come, as the window shows the position
    /// before a user clicks; false when the connection is lost (or the command interrupted)
    /// first.
    bool firstPoll();
    /// Lets polling run until the next full cycle; empty when the connection is lost (or
    /// the command interrupted) first.
    std::optional<CycleRow> nextCycle();

    /// Called with every full poll cycle.
    std::function<void(const CycleRow&)> onCycle;

    std::uint64_t replies() const { return replies_; }    ///< poll replies decoded
    int timeouts() const { return timeouts_; }            ///< poll steps without an answer
    int reconnections() const { return reconnections_; }  ///< identified again after a loss
    /// The encoder was lost and not found again in time: a search after the loss found
    /// nothing, and the request's --reconnect-wait has passed since the loss (with 0, the
    /// first search that finds nothing ends it).
    bool gaveUp() const { return gaveUp_; }
    bool interrupted() const;

    /// Prints that the connection was lost.
    void reportLost() const;
    /// Says why a change ends before it was sent (lost or interrupted); gives kExitLost.
    int endedEarly() const;
    /// Says why a command ends after its change was made, before it could read what the
    /// encoder reports afterwards (lost or interrupted); gives kExitLost.
    int endedAfterChange() const;

  private:
    void printBox(const BoxRequest& request);
    void check();
    /// Says why the search found nothing, for each port it tried.
    void reportNotFound() const;
    void connectionLost();
    void searchFailed();

    CliPlatform& platform_;
    NotingPortCatalog ports_;
    int intervalMs_;
    int reconnectWaitMs_ = 0;
    std::string expectSerial_;
    std::string expectPart_;
    bool requireLog_ = false;
    CommandTarget target_;
    std::optional<EncoderIdentity> otherEncoder_;
    std::optional<ChangeReport> lastChange_;
    std::unique_ptr<EncoderSession> session_;
    std::vector<PortEntry> entries_;
    int row_ = -1;
    int rate_ = -1;
    std::optional<protocol::Identification> identification_;
    std::string port_;
    std::uint32_t baud_ = 0;
    std::uint64_t connection_ = 0;  ///< the session's count when search() connected
    bool searched_ = false;
    int timeouts_ = 0;
    int reconnections_ = 0;
    bool closing_ = false;      ///< the command is over: the port closes for good
    bool lost_ = false;         ///< the connection is lost and the unit not found again
    std::uint32_t lostAt_ = 0;  ///< tick count of the loss
    bool searchFailedSinceLoss_ = false;
    bool gaveUp_ = false;
    QTimer* reconnectDeadline_ = nullptr;
    CycleCollector cycles_;
    std::uint64_t replies_ = 0;
    std::uint64_t cyclesSeen_ = 0;
    std::optional<CycleRow> lastCycle_;
    const std::function<bool()>* waiting_ = nullptr;  ///< the predicate of the running wait
    std::function<void()> quitWait_;
};

}  // namespace ts::cli
