/*
 * Unit tests for utility helpers. They cover fixed-width binary text, trimming and deleting
 * spaces, locale-aware number formatting with rounding, and waiting with delay and StopSignal. The
 * delay tests run under a fake clock, checking that no Qt events are processed, that zero and
 * negative times return at once, that a tick wrap is handled and that a raised stop ends the wait.
 * They also run under a real clock, with a stop raised from another thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "support/fakes.h"
#include "util/delay.h"
#include "util/number_format.h"
#include "util/stop_signal.h"
#include "util/text.h"

namespace ts {
namespace {

TEST(IntToBin, WidthAndBits) {
    struct Case {
        int width;
        std::uint64_t value;
        std::string text;
    };
    // Only the low `width` bits are printed, most significant first. So 0x200 at width 9 prints
    // nine zeros, and a width of zero or less prints nothing.
    const Case cases[] = {
        {5, 0x13, "10011"},
        {9, 0x1FF, "111111111"},
        {9, 0x200, "000000000"},
        {16, 0x8001, "1000000000000001"},
        {3, 0, "000"},
        {0, 0xFF, ""},
        {-4, 0xFF, ""},
        {64, ~0ull, std::string(64, '1')},
        {1, 0xFFFFFFFFFFFFFFFEull, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toBinaryText(c.width, c.value), c.text) << c.width << " " << c.value;
    }
}

TEST(RemoveSpaces, TrimsControlsAndDeletesInnerSpaces) {
    struct Case {
        std::string in, out;
    };
    // The ends lose spaces and control characters, and inner spaces are deleted. Inner tabs and
    // other inner controls such as \x1f are kept.
    const Case cases[] = {
        {"20240115093045 ", "20240115093045"},
        {"  a b  c\t", "abc"},
        {"\r\n x\ty \x01", "x\ty"},
        {"", ""},
        {"   ", ""},
        {"a\x1f"
         "b",
         "a\x1f"
         "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(removeSpaces(c.in), c.out) << c.in;
}

TEST(NumberFormat, GroupsRoundsAndUsesTheLocaleSeparators) {
    const NumberFormat dot{".", ","};
    const NumberFormat comma{",", "."};
    EXPECT_EQ(formatNumber(359.998, 2, 8, dot), "360.00");
    EXPECT_EQ(formatNumber(90.0, 2, 8, comma), "90,00");
    EXPECT_EQ(formatNumber(-1234567.0, 0, 8, dot), "-1,234,567");
    EXPECT_EQ(formatNumber(-1234567.0, 0, 8, comma), "-1.234.567");
    // Rounding −0.2 to no decimals prints "0" with no minus sign.
    EXPECT_EQ(formatNumber(-0.2, 0, 8, dot), "0");
    EXPECT_EQ(formatNumber(204.4, 0, 5, dot), "204");
    EXPECT_EQ(formatFixed(0.2439, 3, 5, comma), "0,244");
    EXPECT_EQ(formatNumber(5.625, 2, 8, dot), "5.63");  // an exact half goes away from zero
    EXPECT_EQ(formatNumber(-204.5, 0, 5, dot), "-205");
    EXPECT_EQ(formatNumber(0.285, 2, 8, dot), "0.28");  // just below the half in binary
    // With 5 as the third argument, the six digits of 123456 do not fit, so the result switches to
    // exponent notation. The three digits of 204 do fit.
    EXPECT_EQ(formatNumber(123456.0, 0, 5, dot).find('E') != std::string::npos, true);
}

TEST(Delay, WaitsTheWholeTimeAndRunsNothingMeanwhile) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    test::FakeClock clock;
    StopSignal stop;
    // A sequence's pause runs no command or tick of its own thread: they wait their turn.
    int handled = 0;
    // This zero-time single shot would run if delay processed Qt events; handled staying 0 shows
    // that it does not.
    QTimer::singleShot(0, [&] { ++handled; });
    const std::uint32_t t0 = clock.tickCount();
    delay(clock, stop, 100);
    EXPECT_EQ(handled, 0);
    // The fake clock moves by exactly the 100 ms asked for, so the wait is measured on the clock
    // passed in.
    EXPECT_EQ(clock.tickCount() - t0, 100u);

    // Zero and negative times return at once.
    delay(clock, stop, 0);
    delay(clock, stop, -5);
    EXPECT_EQ(clock.tickCount() - t0, 100u);

    // Across a wrap of the tick counter.
    clock.set(0xFFFFFFC0u);
    // 0xFFFFFFC0 is 64 ticks before the 32-bit counter wraps, so the target of 100 ms later wraps
    // round to 36. The full 100 ms must still pass.
    delay(clock, stop, 100);
    EXPECT_EQ(clock.tickCount(), 0xFFFFFFC0u + 100u);

    // Stopping: return at once.
    stop.raise();
    const std::uint32_t t1 = clock.tickCount();
    delay(clock, stop, 5000);
    EXPECT_EQ(clock.tickCount(), t1);
}

TEST(Delay, RealClockSleepsAndAStopFromAnotherThreadEndsItAtOnce) {
    SteadyClock clock;
    StopSignal stop;
    std::uint32_t t0 = clock.tickCount();
    delay(clock, stop, 60);
    std::uint32_t spent = clock.tickCount() - t0;
    EXPECT_GE(spent, 60u);
    // The upper bound of one second leaves room for scheduler delays on a real clock.
    EXPECT_LT(spent, 1000u);

    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.raise();
    });
    t0 = clock.tickCount();
    // The other thread raises the stop after about 50 ms, so this 10 s delay must end well under
    // one second.
    delay(clock, stop, 10000);
    spent = clock.tickCount() - t0;
    closer.join();
    EXPECT_LT(spent, 1000u);
}

TEST(StopSignal, WaitEndsWhenItsConditionIsUpdatedOrTheStopIsRaised) {
    StopSignal signal;
    bool closed = false;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        signal.update([&] { closed = true; });
    });
    // waitUntil returns true when it ends because its predicate holds after update.
    EXPECT_TRUE(signal.waitUntil([&] { return closed; }));
    closer.join();

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        signal.raise();
    });
    // waitUntil returns false when the raised stop ends it rather than its predicate.
    EXPECT_FALSE(signal.waitUntil([] { return false; }));
    stopper.join();
    EXPECT_FALSE(signal.sleepFor(10000));  // raised: no wait at all
}

}  // namespace
}  // namespace ts
