/*
 * Sets ASYNC_LOW_LATENCY on a Linux serial port through the SerialDriver interface, whose system
 * implementation issues the TIOCGSERIAL and TIOCSSERIAL ioctls. requestLowLatency reads the
 * settings and returns at once if the flag is already set. Otherwise it writes them back with only
 * that flag added.
 */
#include "link/low_latency.h"

#include <sys/ioctl.h>

namespace ts {

namespace {

class SystemSerialDriver final : public SerialDriver {
  public:
    bool getSerial(int fd, serial_struct& settings) override {
        return ::ioctl(fd, TIOCGSERIAL, &settings) == 0;
    }
    bool setSerial(int fd, const serial_struct& settings) override {
        return ::ioctl(fd, TIOCSSERIAL, &settings) == 0;
    }
};

}  // namespace

SerialDriver& systemSerialDriver() {
    // A function-local static, created on the first call and shared by every caller.
    static SystemSerialDriver driver;
    return driver;
}

bool requestLowLatency(int fd, SerialDriver& driver) {
    serial_struct settings{};
    if (!driver.getSerial(fd, settings)) return false;
    if ((settings.flags & ASYNC_LOW_LATENCY) != 0) return true;
    settings.flags |= ASYNC_LOW_LATENCY;
    return driver.setSerial(fd, settings);
}

}  // namespace ts
