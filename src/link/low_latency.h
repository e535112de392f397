#pragma once

#include <linux/serial.h>

namespace ts {

/// The driver's serial settings of an open port, as Linux offers them (TIOCGSERIAL and
/// TIOCSSERIAL). The real one asks the driver; a test passes a fake.
class SerialDriver {
  public:
    virtual ~SerialDriver() = default;
    /// Reads the port's settings; false when the driver has none to give (a
    /// pseudo-terminal, a USB modem).
    virtual bool getSerial(int fd, serial_struct& settings) = 0;
    /// Writes them back; false when the driver refuses.
    virtual bool setSerial(int fd, const serial_struct& settings) = 0;
};

/// The running system's driver.
SerialDriver& systemSerialDriver();

/// Asks the port's driver to hand on received bytes at once (ASYNC_LOW_LATENCY; FTDI's
/// driver turns it into a 1 ms latency timer), leaving every other setting as it is.
/// True when the port now delivers with low latency; false when its driver refused, and
/// the port is then used as it is.
bool requestLowLatency(int fd, SerialDriver& driver);

}  // namespace ts
