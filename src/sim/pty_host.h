#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/device_model.h"
#include "sim/line_model.h"
#include "sim/pseudo_terminal.h"
#include "sim/sim_config.h"

namespace ts::sim {

/// What the served device has seen and done.
struct SimStats {
    ModelStats model;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesDropped = 0;  ///< reply bytes the line had no room for
    std::uint64_t unplugs = 0;       ///< times the pseudo-terminal went away
    std::uint64_t replugs = 0;       ///< times a new one came
    std::uint32_t lineRate = 0;      ///< rate read from the line with the last bytes, 0 before

    /// Plain commands `letter` received at the device's rate.
    std::uint64_t received(char letter) const {
        return model.plainReceived[static_cast<std::uint8_t>(letter)];
    }
    /// Replies sent to plain command `letter` (e.g. 'D': debug frames sent).
    std::uint64_t answered(char letter) const {
        return model.plainAnswered[static_cast<std::uint8_t>(letter)];
    }
    /// Complete programming frames with command byte `command`.
    std::uint64_t programmed(std::uint8_t command) const {
        return model.programmingReceived[command];
    }
};

/// Serves one DeviceModel on a pseudo-terminal from a thread of its own. The host
/// program opens devicePath() (or the configured link) as its serial port; the rate it
/// sets there is read from the line with every chunk of bytes. Replies go through the
/// configured LineShape (byte times, a USB adapter), which decides when each byte reaches
/// the host. The thread waits in ppoll() on the master side and a wake-up descriptor,
/// with a time-out until the next byte is due or the presence changes: it never spins.
/// Every public member is thread-safe.
class PtyHost {
  public:
    PtyHost() = default;
    ~PtyHost() { stop(); }
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    /// Opens the pseudo-terminal, points the link at it, creates the frame log and starts
    /// serving. False, with the reason in `error`, when that fails or the host is running
    /// already.
    bool start(const SimConfig& config, std::string* error = nullptr);
    /// Stops the thread, closes the pseudo-terminal and removes the link. Idempotent.
    void stop();
    bool running() const;

    /// The slave path (e.g. /dev/pts/3); empty while unplugged or stopped.
    std::string devicePath() const;
    bool plugged() const;

    /// Pulls the cable: closes the pseudo-terminal so that the host's reads and writes
    /// fail and the path disappears; removes the link. Returns once done.
    void unplug();
    /// Plugs it back in: a new pseudo-terminal (perhaps at another path), the link
    /// re-pointed, the device power-cycled. Returns once done. A fault that unplugged
    /// the device keeps it away until the fault's window ends.
    void replug();

    SimStats stats() const;
    /// Waits up to `timeout` until `done` holds for the stats; false on time-out.
    bool waitForStats(const std::function<bool(const SimStats&)>& done,
                      std::chrono::milliseconds timeout) const;
    /// Runs `fn` on the model under the host's lock, with the model's present time,
    /// e.g. to change the fault or the speed while serving.
    void withModel(const std::function<void(DeviceModel&, std::uint64_t nowMs)>& fn);

  private:
    std::uint64_t nowNs() const;
    std::uint64_t nowMs() const { return nowNs() / 1'000'000; }
    void wake() const;
    void run();
    void reconcile(std::uint64_t nowNs);
    void plugIn(std::uint64_t nowNs);
    void pullOut();
    void receive(std::uint64_t nowNs);
    void flushDue(std::uint64_t nowNs);
    std::uint64_t waitNs(std::uint64_t nowNs) const;
    bool openFrameLog(const std::string& path, std::string& problem);
    void closeFrameLog();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::thread thread_;
    int wakeFd_ = -1;
    bool running_ = false;
    bool stopRequested_ = false;

    std::unique_ptr<DeviceModel> model_;
    std::chrono::steady_clock::time_point origin_;
    PseudoTerminal pty_;
    std::string link_;
    bool unpluggedByHand_ = false;
    bool lastUnplugByHand_ = false;
    std::uint64_t requested_ = 0;  ///< plug requests made
    std::uint64_t applied_ = 0;    ///< plug requests the thread has carried out
    LineModel line_;
    std::FILE* frameLog_ = nullptr;
    SimStats stats_;
};

}  // namespace ts::sim
