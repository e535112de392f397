/*
 * Implements the test serial client on one file descriptor with termios. open makes the line raw,
 * and setRate uses a standard B-constant or falls back to termios2. transact chains a purge, a
 * paced write and a time-bounded read. Every call works on the descriptor that open stored.
 */
#include "serial_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace ts::sim::test {

namespace {

// B0 stands for "no constant" here: setRate sends any rate that returns it, such as 250000, to
// termios2.
speed_t speedConstant(std::uint32_t rate) {
    switch (rate) {
        case 9600:
            return B9600;
        case 38400:
            return B38400;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        default:
            return B0;
    }
}

}  // namespace

bool SerialClient::open(const std::string& path) {
    close();
    // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME at 0, read returns at once with whatever is there; read() below leaves
    // the waiting to poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd_, TCSANOW, &tio) == 0;
}

void SerialClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SerialClient::setRate(std::uint32_t rate) {
    const speed_t constant = speedConstant(rate);
    if (constant == B0) return setRateTermios2(fd_, rate);
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    cfsetispeed(&tio, constant);
    cfsetospeed(&tio, constant);
    return tcsetattr(fd_, TCSANOW, &tio) == 0;
}

void SerialClient::purge() {
    tcflush(fd_, TCIOFLUSH);
}

bool SerialClient::write(const ByteString& bytes, std::chrono::milliseconds gap) {
    bool ok = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && gap.count() > 0) std::this_thread::sleep_for(gap);
        // The write is evaluated before && ok, so the remaining bytes are still sent after one
        // fails, and the result is false if any write failed.
        ok = ::write(fd_, &bytes[i], 1) == 1 && ok;
    }
    return ok;
}

ByteString SerialClient::read(std::size_t count, std::chrono::milliseconds timeout) {
    ByteString out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // Each round polls only for the time left, so the whole read stays within timeout. Up to
        // 512 bytes are taken per round, so the result can exceed count when extra bytes were
        // waiting.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

ByteString SerialClient::transact(const ByteString& command, std::size_t replyLength,
                                  std::chrono::milliseconds timeout) {
    // Purging first drops stale bytes so that an earlier reply does not mix in; the command bytes
    // then go out 2 ms apart.
    purge();
    if (!write(command, std::chrono::milliseconds(2))) return {};
    return read(replyLength, timeout);
}

}  // namespace ts::sim::test
