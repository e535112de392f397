#include "link/win32_serial_line.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "link/win32_comm_settings.h"

namespace ts {

/// The open handle and the settings read from it when it was opened.
struct Win32SerialLine::Port {
    HANDLE handle = INVALID_HANDLE_VALUE;
    /// Filled by GetCommState once; every rate attempt changes only its rate and format.
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    bool timeoutsSet = false;

    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

    /// Sets the port's time-outs unless they are in force already.
    bool useTimeouts(const COMMTIMEOUTS& t) {
        if (timeoutsSet && t.ReadIntervalTimeout == timeouts.ReadIntervalTimeout &&
            t.ReadTotalTimeoutMultiplier == timeouts.ReadTotalTimeoutMultiplier &&
            t.ReadTotalTimeoutConstant == timeouts.ReadTotalTimeoutConstant &&
            t.WriteTotalTimeoutMultiplier == timeouts.WriteTotalTimeoutMultiplier &&
            t.WriteTotalTimeoutConstant == timeouts.WriteTotalTimeoutConstant) {
            return true;
        }
        COMMTIMEOUTS copy = t;
        timeoutsSet = SetCommTimeouts(handle, &copy) != 0;
        if (timeoutsSet) timeouts = t;
        return timeoutsSet;
    }

    /// Received bytes the driver holds; 0 when it cannot tell (a vanished device).
    DWORD queued() const {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status)) return 0;
        return status.cbInQue;
    }
};

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

void sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

Win32SerialLine::Win32SerialLine(std::unique_ptr<Port> port) : port_(std::move(port)) {}

std::unique_ptr<Win32SerialLine> Win32SerialLine::open(const std::string& path) {
    const std::wstring name = widen(path);
    if (name.empty()) return nullptr;
    // No sharing, and no flags: every call on the handle is synchronous.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    auto port = std::make_unique<Port>();
    port->handle = handle;
    port->dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &port->dcb)) {
        // Nothing to keep: the rate attempts start from a plain binary line.
        port->dcb = DCB{};
        port->dcb.DCBlength = sizeof(DCB);
        port->dcb.fBinary = TRUE;
    }
    // Reads that never wait unless asked to, and writes that give up: a handle that takes
    // no time-outs is no serial port.
    if (!port->useTimeouts(win32::noWaitTimeouts())) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::unique_ptr<Win32SerialLine>(new Win32SerialLine(std::move(port)));
}

Win32SerialLine::~Win32SerialLine() {
    close();
}

void Win32SerialLine::purgeOutput() {
    if (port_->isOpen()) PurgeComm(port_->handle, PURGE_TXCLEAR);
}

void Win32SerialLine::purgeInput() {
    early_.clear();
    if (!port_->isOpen()) return;
    PurgeComm(port_->handle, PURGE_RXABORT);
    PurgeComm(port_->handle, PURGE_RXCLEAR);
}

bool Win32SerialLine::writeByte(std::uint8_t byte) {
    if (!port_->isOpen()) return false;
    DWORD written = 0;
    const bool ok = WriteFile(port_->handle, &byte, 1, &written, nullptr) && written == 1;
    // A byte that did not leave in time must not go out later, in the middle of whatever
    // comes next.
    if (!ok) PurgeComm(port_->handle, PURGE_TXABORT | PURGE_TXCLEAR);
    return ok;
}

int Win32SerialLine::bytesWaiting() {
    const unsigned long long total =
        early_.size() + (port_->isOpen() ? static_cast<unsigned long long>(port_->queued()) : 0);
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

ByteString Win32SerialLine::read(int count) {
    ByteString out;
    if (count <= 0) return out;
    const auto wanted = static_cast<std::size_t>(count);
    const std::size_t early = std::min(wanted, early_.size());
    out.assign(early_.begin(), early_.begin() + static_cast<std::ptrdiff_t>(early));
    early_.erase(early_.begin(), early_.begin() + static_cast<std::ptrdiff_t>(early));
    if (out.size() == wanted || !port_->isOpen()) return out;
    if (!port_->useTimeouts(win32::noWaitTimeouts())) return out;
    ByteString rest(wanted - out.size());
    DWORD got = 0;
    if (ReadFile(port_->handle, rest.data(), static_cast<DWORD>(rest.size()), &got, nullptr)) {
        out.insert(out.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return out;
}

bool Win32SerialLine::waitForBytes(std::uint32_t ms) {
    if (!early_.empty()) return true;
    if (!port_->isOpen()) {
        sleepMs(ms);
        return false;
    }
    if (port_->queued() > 0) return true;
    if (ms == 0) return false;
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (port_->useTimeouts(win32::waitTimeouts(ms)) &&
        ReadFile(port_->handle, &byte, 1, &got, nullptr) && got == 1) {
        early_.push_back(byte);
        return true;
    }
    // Nothing came. A port that fails at once (a vanished device) must not make the caller
    // spin: sleep out the rest of the wait.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    if (spent >= 0 && static_cast<unsigned long long>(spent) < ms) {
        sleepMs(ms - static_cast<std::uint32_t>(spent));
    }
    return port_->queued() > 0;
}

bool Win32SerialLine::setRate(std::uint32_t baud) {
    if (!port_->isOpen()) return false;
    win32::setLineFormat(port_->dcb, baud);
    return SetCommState(port_->handle, &port_->dcb) != 0;
}

void Win32SerialLine::close() {
    early_.clear();
    if (!port_->isOpen()) return;
    // What was written goes out whole before the handle closes: the driver may drop what it
    // still holds when the handle goes.
    FlushFileBuffers(port_->handle);
    CloseHandle(port_->handle);
    port_->handle = INVALID_HANDLE_VALUE;
}

}  // namespace ts
