#pragma once

#include <QSerialPort>
#include <memory>

#include "link/serial_line.h"

namespace ts {

/// The real serial line: a QSerialPort used in blocking mode on the calling thread.
class QSerialLine final : public SerialLine {
  public:
    /// Opens `path` (a device path, or a port name such as ttyUSB0) read/write;
    /// null when it cannot be opened (absent, or held by another program).
    static std::unique_ptr<QSerialLine> open(const QString& path);
    ~QSerialLine() override;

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
};

}  // namespace ts
