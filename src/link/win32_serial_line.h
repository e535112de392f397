#pragma once

#include <memory>
#include <string>

#include "link/serial_line.h"

namespace ts {

/// The real serial line on Windows: a COM port opened for synchronous input and output and
/// driven with the plain Win32 calls (CreateFileW, GetCommState/SetCommState, PurgeComm,
/// WriteFile, ClearCommError, ReadFile, CloseHandle).
///
/// Waiting for a reply blocks in ReadFile with a read time-out, which returns the first byte
/// the moment it arrives; that byte is kept and served first by bytesWaiting() and read().
/// A write gives up after 200 ms, so a stalled flow control never hangs the program.
class Win32SerialLine final : public SerialLine {
  public:
    /// Opens `path` (for example \\.\COM5, UTF-8) read/write, without sharing; null when it
    /// cannot be opened (absent, held by another program, or not a serial port).
    static std::unique_ptr<Win32SerialLine> open(const std::string& path);
    ~Win32SerialLine() override;
    Win32SerialLine(const Win32SerialLine&) = delete;
    Win32SerialLine& operator=(const Win32SerialLine&) = delete;

    void purgeOutput() override;
    void purgeInput() override;
    bool writeByte(std::uint8_t byte) override;
    int bytesWaiting() override;
    ByteString read(int count) override;
    bool waitForBytes(std::uint32_t ms) override;
    bool setRate(std::uint32_t baud) override;
    void close() override;

  private:
    struct Port;
    explicit Win32SerialLine(std::unique_ptr<Port> port);
    std::unique_ptr<Port> port_;
    /// Bytes taken by waitForBytes() and not yet read.
    ByteString early_;
};

}  // namespace ts
