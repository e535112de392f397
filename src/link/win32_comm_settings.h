#pragma once

// Line settings and time-outs of a Windows COM port: Windows only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace ts::win32 {

/// How long one byte may take to leave; a healthy line needs far less.
inline constexpr DWORD kWriteTimeoutMs = 200;

/// `dcb` as GetCommState gave it, with only the rate and the 8N1 format changed: flow
/// control, special characters and every other field stay as the port had them.
inline void setLineFormat(DCB& dcb, std::uint32_t baud) {
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
}

/// Time-outs under which ReadFile returns at once with what has arrived (maybe nothing).
inline COMMTIMEOUTS noWaitTimeouts() {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    return t;
}

/// Time-outs under which ReadFile returns as soon as one byte has arrived, or after `ms`
/// with nothing. A wait of 0 ms does not block at all.
inline COMMTIMEOUTS waitTimeouts(std::uint32_t ms) {
    COMMTIMEOUTS t = noWaitTimeouts();
    if (ms == 0) return t;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    // MAXDWORD for both the interval and the multiplier with MAXDWORD as the constant
    // would mean "no time-out at all".
    t.ReadTotalTimeoutConstant = ms < MAXDWORD ? ms : MAXDWORD - 1;
    return t;
}

}  // namespace ts::win32
