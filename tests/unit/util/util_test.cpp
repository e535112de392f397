#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "support/fakes.h"
#include "util/delay.h"
#include "util/number_format.h"
#include "util/termination.h"
#include "util/text.h"

namespace ts {
namespace {

TEST(IntToBin, WidthAndBits) {
    struct Case {
        int width;
        std::uint64_t value;
        std::string text;
    };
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
        EXPECT_EQ(IntToBin(c.width, c.value), c.text) << c.width << " " << c.value;
    }
}

TEST(RemoveSpaces, TrimsControlsAndDeletesInnerSpaces) {
    struct Case {
        std::string in, out;
    };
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
    for (const auto& c : cases) EXPECT_EQ(RemoveSpaces(c.in), c.out) << c.in;
}

TEST(NumberFormat, GroupsRoundsAndUsesTheLocaleSeparators) {
    const NumberFormat dot{".", ","};
    const NumberFormat comma{",", "."};
    EXPECT_EQ(formatNumber(359.998, 2, 8, dot), "360.00");
    EXPECT_EQ(formatNumber(90.0, 2, 8, comma), "90,00");
    EXPECT_EQ(formatNumber(-1234567.0, 0, 8, dot), "-1,234,567");
    EXPECT_EQ(formatNumber(-1234567.0, 0, 8, comma), "-1.234.567");
    EXPECT_EQ(formatNumber(-0.2, 0, 8, dot), "0");
    EXPECT_EQ(formatNumber(204.4, 0, 5, dot), "204");
    EXPECT_EQ(formatFixed(0.2439, 3, 5, comma), "0,244");
    EXPECT_EQ(formatNumber(5.625, 2, 8, dot), "5.63");  // an exact half goes away from zero
    EXPECT_EQ(formatNumber(-204.5, 0, 5, dot), "-205");
    EXPECT_EQ(formatNumber(0.285, 2, 8, dot), "0.28");  // just below the half in binary
    EXPECT_EQ(formatNumber(123456.0, 0, 5, dot).find('E') != std::string::npos, true);
}

struct DelayTest : ::testing::Test {
    void SetUp() override { setTerminating(false); }
    void TearDown() override { setTerminating(false); }
};

TEST_F(DelayTest, HandlesEventsAndWaitsTheWholeTime) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    test::FakeClock clock;
    int handled = 0;
    QTimer::singleShot(0, [&] { ++handled; });
    const std::uint32_t t0 = clock.tickCount();
    Delay(clock, 100);
    EXPECT_EQ(handled, 1);
    EXPECT_GE(clock.tickCount() - t0, 100u);

    // Zero and negative times still handle pending events once.
    QTimer::singleShot(0, [&] { ++handled; });
    Delay(clock, 0);
    EXPECT_EQ(handled, 2);
    QTimer::singleShot(0, [&] { ++handled; });
    Delay(clock, -5);
    EXPECT_EQ(handled, 3);

    // Across a wrap of the tick counter.
    clock.set(0xFFFFFFC0u);
    Delay(clock, 100);
    EXPECT_EQ(clock.tickCount(), 0xFFFFFFC0u + 100u);

    // Terminating: return at once.
    setTerminating(true);
    const std::uint32_t t1 = clock.tickCount();
    Delay(clock, 5000);
    EXPECT_EQ(clock.tickCount(), t1);
}

TEST_F(DelayTest, RealClockSleepsInTheEventLoop) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    SteadyClock clock;
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    const std::uint32_t t0 = clock.tickCount();
    Delay(clock, 60);
    const std::uint32_t spent = clock.tickCount() - t0;
    EXPECT_TRUE(fired);
    EXPECT_GE(spent, 60u);
    EXPECT_LT(spent, 1000u);
}

}  // namespace
}  // namespace ts
