#pragma once

#include <QSerialPort>
#include <memory>

#include "link/low_latency.h"
#include "link/open_failure.h"
#include "link/serial_line.h"

namespace ts {

/// The real serial line: a QSerialPort used in blocking mode on the calling thread.
class QSerialLine final : public SerialLine {
  public:
    /// Opens `path` (a device path, or a port name such as ttyUSB0) read/write and asks
    /// `driver` for low-latency delivery; null when it cannot be opened (absent, held by
    /// another program, not this account's to open), with the cause in `why` when given.
    /// A driver that refuses low latency leaves the port as it is.
    static std::unique_ptr<QSerialLine> open(const QString& path,
                                             SerialDriver& driver = systemSerialDriver(),
                                             OpenFailure* why = nullptr);
    ~QSerialLine() override;

    /// The driver hands on received bytes at once (it took the low-latency request).
    bool lowLatency() const { return lowLatency_; }

    void purgeOutput() override;
    void purgeInput() override;
    bool writeByte(std::uint8_t byte) override;
    int bytesWaiting() override;
    ByteString read(int count) override;
    bool waitForBytes(std::uint32_t ms) override;
    bool setRate(std::uint32_t baud) override;
    void close() override;

  private:
    QSerialLine() = default;
    bool broken() const;
    QSerialPort port_;
    bool lowLatency_ = false;
};

}  // namespace ts
