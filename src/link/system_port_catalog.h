#pragma once

#include <string>
#include <vector>

#include "link/port_catalog.h"

namespace ts {

/// The system's serial ports, after any ports named explicitly (command line, the
/// built-in simulated encoder), which are searched first in the order given.
/// On Linux an entry is the port's name (ttyUSB0) and the kernel driver as tag; on
/// Windows it is the COM number and the registry value's tag.
class SystemPortCatalog final : public PortCatalog {
  public:
    /// `includeSystem` false lists only the explicit ports (tests, a fixed device).
    explicit SystemPortCatalog(std::vector<std::string> extraPorts = {}, bool includeSystem = true);
    void addExtraPort(const std::string& path) { extra_.push_back(path); }
    void addExtraPortFirst(const std::string& path) { extra_.insert(extra_.begin(), path); }
    std::vector<PortEntry> entries() override;
    std::unique_ptr<SerialLine> open(const std::string& portPath) override;
    OpenFailure lastOpenFailure() const override { return lastFailure_; }

  private:
    std::vector<std::string> extra_;
    bool includeSystem_;
    OpenFailure lastFailure_;
};

/// The tag for a Linux tty from the target of its sysfs "device/driver" link
/// (for example ../../../../bus/usb-serial/drivers/ftdi_sio gives ftdi_sio).
std::string driverTagFromLink(const std::string& linkTarget);

}  // namespace ts
