#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sim/pseudo_terminal.h"

namespace ts::test {

/// A serial converter that stays open while the unit behind it is swapped, as a USB-to-RS485
/// converter does when a technician changes the encoder's cable. The program opens one
/// pseudo-terminal, behind a link; a thread forwards the bytes written there to the unit
/// plugged in now, and that unit's replies back. The units are simulated encoders served on
/// pseudo-terminals of their own (sim::PtyHost): the relay opens their devices as any serial
/// program does, and gives each the rate the program has set on its side before passing it
/// bytes. With no unit plugged in the bytes go nowhere, and nothing comes back.
class ConverterRelay {
  public:
    ConverterRelay() = default;
    ~ConverterRelay() { stop(); }
    ConverterRelay(const ConverterRelay&) = delete;
    ConverterRelay& operator=(const ConverterRelay&) = delete;

    /// Opens the converter's pseudo-terminal behind `link` and the units' devices, none
    /// plugged in. False, with the reason in `error`, when that fails.
    bool start(const std::string& link, const std::vector<std::string>& units, std::string& error);
    void stop();
    /// Plugs in unit `index` (its order in start()), or none for -1; the one before is
    /// unplugged at once, and a reply of it on its way is lost.
    void plug(int index);
    int plugged() const { return plugged_.load(); }
    /// Bytes the program wrote while no unit was plugged in.
    std::uint64_t bytesLost() const { return lost_.load(); }

  private:
    void run();

    sim::PseudoTerminal front_;
    std::string link_;
    std::vector<int> units_;
    std::vector<std::uint32_t> rates_;  ///< the rate each unit's device was given; the thread's
    std::vector<bool> gone_;            ///< the unit's device went away; the thread's
    int wake_[2] = {-1, -1};
    std::atomic<int> plugged_{-1};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> lost_{0};
    std::thread thread_;
};

}  // namespace ts::test
