// The Windows line's settings and its refusals; the exchange with a device is checked end
// to end by scripts/test-windows against the simulated encoder on a COM port.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/win32_comm_settings.h"
#include "link/win32_serial_line.h"

namespace ts {
namespace {

TEST(Win32Line, RateChangeKeepsEveryOtherSettingOfThePort) {
    // A port's settings as GetCommState may report them: a pattern in every byte.
    DCB reported;
    std::memset(&reported, 0xA5, sizeof reported);
    reported.DCBlength = sizeof(DCB);
    DCB dcb = reported;
    win32::setLineFormat(dcb, 230400);
    EXPECT_EQ(dcb.BaudRate, 230400u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    // Everything else (flow control bits, special characters, limits) is as reported.
    const auto changed = [](std::size_t at) {
        const auto within = [at](std::size_t offset, std::size_t size) {
            return at >= offset && at < offset + size;
        };
        return within(offsetof(DCB, BaudRate), sizeof(DWORD)) ||
               within(offsetof(DCB, ByteSize), 1) || within(offsetof(DCB, Parity), 1) ||
               within(offsetof(DCB, StopBits), 1);
    };
    const auto* before = reinterpret_cast<const unsigned char*>(&reported);
    const auto* after = reinterpret_cast<const unsigned char*>(&dcb);
    for (std::size_t i = 0; i < sizeof(DCB); ++i) {
        if (!changed(i)) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

TEST(Win32Line, ReadTimeoutsReturnTheFirstByteOrGiveUpAfterTheWait) {
    struct Case {
        std::uint32_t ms;
        DWORD multiplier;
        DWORD constant;
    };
    const Case cases[] = {
        {0, 0, 0},  // no wait: return at once with what is there
        {1, MAXDWORD, 1},
        {301, MAXDWORD, 301},
        {MAXDWORD, MAXDWORD, MAXDWORD - 1},  // never "wait for ever"
    };
    for (const auto& c : cases) {
        const COMMTIMEOUTS t = win32::waitTimeouts(c.ms);
        EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD) << c.ms;
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, c.multiplier) << c.ms;
        EXPECT_EQ(t.ReadTotalTimeoutConstant, c.constant) << c.ms;
        // Writes always give up after the same bounded time.
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u) << c.ms;
        EXPECT_EQ(t.WriteTotalTimeoutConstant, win32::kWriteTimeoutMs) << c.ms;
    }
    const COMMTIMEOUTS none = win32::noWaitTimeouts();
    EXPECT_EQ(none.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(none.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(none.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(none.WriteTotalTimeoutConstant, win32::kWriteTimeoutMs);
}

TEST(Win32Line, OpensNothingThatIsNoSerialPort) {
    EXPECT_EQ(Win32SerialLine::open("\\\\.\\COM231"), nullptr);  // no such port
    EXPECT_EQ(Win32SerialLine::open(""), nullptr);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "turnscope-not-a-port.txt";
    std::ofstream(file) << "x";
    EXPECT_EQ(Win32SerialLine::open(file.string()), nullptr);  // a file takes no time-outs
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace ts
