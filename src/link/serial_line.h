#pragma once

#include <cstdint>
#include <string>

#include "util/bytes.h"

namespace ts {

/// One open serial line, as a transaction uses it. Every call is synchronous on the
/// calling thread. A line is never reopened: closing it ends its life.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    /// Drops bytes written but not yet sent.
    virtual void purgeOutput() = 0;
    /// Drops bytes received but not yet read.
    virtual void purgeInput() = 0;
    /// Writes one byte and waits until the driver has taken it; false on failure.
    virtual bool writeByte(std::uint8_t byte) = 0;
    /// Number of received bytes waiting to be read.
    virtual int bytesWaiting() = 0;
    /// Reads up to `count` waiting bytes.
    virtual ByteString read(int count) = 0;
    /// Waits until at least one byte is waiting or `ms` have passed, without spinning.
    /// True when bytes are waiting.
    virtual bool waitForBytes(std::uint32_t ms) = 0;
    /// Sets the rate with 8 data bits, no parity, one stop bit; false when refused.
    virtual bool setRate(std::uint32_t baud) = 0;
    /// Waits until what was written has gone out, then closes the line.
    virtual void close() = 0;
};

}  // namespace ts
