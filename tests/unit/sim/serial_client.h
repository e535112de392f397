#pragma once

// A plain POSIX serial client for the pseudo-terminal tests, written the way any serial
// program would drive a port: open, raw 8N1, set the rate, flush, write, read with a
// time-out. Every read is bounded.

#include <chrono>
#include <cstdint>
#include <string>

#include "util/bytes.h"

namespace ts::sim::test {

class SerialClient {
  public:
    SerialClient() = default;
    ~SerialClient() { close(); }
    SerialClient(const SerialClient&) = delete;
    SerialClient& operator=(const SerialClient&) = delete;

    /// Opens `path` and makes the line raw 8N1; false when it cannot.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    /// Sets input and output rate: a B-constant where one exists, else termios2.
    bool setRate(std::uint32_t bitsPerSecond);

    /// Drops whatever arrived and was not read.
    void purge();
    /// Writes `bytes` one at a time, `gapMs` apart; false when a write fails.
    bool write(const ByteString& bytes, std::chrono::milliseconds gap = {});
    /// Reads until `count` bytes have arrived or `timeout` has passed.
    ByteString read(std::size_t count, std::chrono::milliseconds timeout);
    /// One purge, write and read: a transaction as a serial host makes it.
    ByteString transact(const ByteString& command, std::size_t replyLength,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(300));

  private:
    int fd_ = -1;
};

/// Sets an arbitrary rate with termios2 (BOTHER); kept apart from <termios.h>.
bool setRateTermios2(int fd, std::uint32_t bitsPerSecond);

}  // namespace ts::sim::test
