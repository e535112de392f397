#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ts {

namespace sim {
class PtyHost;
}

/// The simulated encoder served inside the program on a pseudo-terminal (--simulate).
class Simulation {
  public:
    Simulation();
    ~Simulation();
    /// Starts it with the simulator's options; returns the device path, or "" with `error`.
    std::string start(const std::vector<std::string>& options, std::string& error);
    void stop();

  private:
    std::unique_ptr<sim::PtyHost> host_;
};

}  // namespace ts
