/*
 * Checks the text and colours of the monitor panels: position in degrees, counts and multiturns,
 * plus speed, temperature, signal level and air gap. Each number is formatted with a NumberFormat
 * carrying the locale's decimal and grouping separators. An error swaps the position texts for
 * dashes and changes the degree panel's colour, and the communication indicator flips between two
 * greens on each toggle.
 */
#include "monitor/display_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/decode.h"

namespace ts::monitor {
namespace {

// The first string is the decimal separator and the second the grouping one, as the expected texts
// show.
const NumberFormat kDot{".", ","};
const NumberFormat kComma{",", "."};
const NumberFormat kCommaSpace{",", " "};

struct LocaleCase {
    std::string name;
    NumberFormat fmt;
    std::string fullTurn;  // 2^18 - 1 counts at 18 bits
    std::string quarter;   // 2^16 counts at 18 bits
    std::string bigSpeed;  // 1234567
    std::string wideGap;   // 1236 micrometres
    std::string noCounts;  // 65536 counts with countsPerRevolution still 1
};

TEST(DisplayTexts, FollowTheLocaleSeparators) {
    const LocaleCase cases[] = {
        {"dot decimal", kDot, "360.00 \u00B0", "90.00 \u00B0", "Speed: 1,234,567",
         "Air gap: 1,236 (\u00B120) \u00B5m", "23,592,960.00 \u00B0"},
        {"comma decimal, dot grouping", kComma, "360,00 \u00B0", "90,00 \u00B0", "Speed: 1.234.567",
         "Air gap: 1.236 (\u00B120) \u00B5m", "23.592.960,00 \u00B0"},
        {"comma decimal, space grouping", kCommaSpace, "360,00 \u00B0", "90,00 \u00B0",
         "Speed: 1 234 567", "Air gap: 1 236 (\u00B120) \u00B5m", "23 592 960,00 \u00B0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 262143 of 262144 counts is 359.9986°, which rounds up to 360.00 rather than staying
        // below a turn; 65536 counts is exactly a quarter.
        EXPECT_EQ(degreeText(262143, 262144, c.fmt), c.fullTurn);
        EXPECT_EQ(degreeText(65536, 262144, c.fmt), c.quarter);
        EXPECT_EQ(speedText(1234567, c.fmt), c.bigSpeed);
        EXPECT_EQ(airGapText(protocol::airGapMicrometres(1, -119.36621f, 1236.0f), c.fmt),
                  c.wideGap);
        // With one count per revolution each count is a whole turn, so 65536 counts give
        // 23,592,960 degrees, grouped like any large number.
        EXPECT_EQ(degreeText(65536, 1, c.fmt), c.noCounts);
    }
}

TEST(DisplayTexts, DegreesAreWorkedOutInExtendedPrecision) {
    // 377633 counts at 21 bits is 64.8250007...; the nearest float lies below 64.825.
    EXPECT_EQ(degreeText(377633, 2097152, kDot), "64.83 \u00B0");
    // Zero counts per revolution would divide by zero, so it is refused with std::domain_error.
    EXPECT_THROW(degreeText(1, 0, kDot), std::domain_error);
}

TEST(DisplayTexts, PositionPanelsShowDashesDuringAnError) {
    // Each dash text is five hyphens separated by two spaces, 13 characters, and all three panels
    // use it.
    const auto error = positionTexts(true, 65536, 262144, -2, kDot);
    EXPECT_EQ(error.degrees, "-  -  -  -  -");
    EXPECT_EQ(error.counts, "-  -  -  -  -");
    EXPECT_EQ(error.multiturns, "-  -  -  -  -");
    EXPECT_EQ(error.degrees.size(), 13u);

    const auto fine = positionTexts(false, 262143, 262144, -2, kComma);
    EXPECT_EQ(fine.degrees, "360,00 \u00B0");
    EXPECT_EQ(fine.counts, "262143");
    EXPECT_EQ(fine.multiturns, "-2");
}

TEST(DisplayTexts, LabelsAfterThePosition) {
    EXPECT_EQ(speedText(-200, kDot), "Speed: -200");
    EXPECT_EQ(speedText(-8388608, kComma), "Speed: -8.388.608");
    // Speed without a value uses single-spaced dashes, unlike the position panels.
    EXPECT_EQ(speedText(std::nullopt, kDot), "Speed: - - - - -");
    // 0xF6 read as a signed byte is -10.
    EXPECT_EQ(temperatureText(static_cast<std::int8_t>(0xF6)), "Temp: -10 \u00B0C");
    EXPECT_EQ(temperatureText(127), "Temp: 127 \u00B0C");
    EXPECT_EQ(signalLevelText(0), "Signal level: 0");
    EXPECT_EQ(signalLevelText(65535), "Signal level: 65535");
}

// Levels 0 and 1 both give the offset, 748, and level 2000 with the same slope rounds to 204.
TEST(DisplayTexts, AirGapRoundsToWholeMicrometres) {
    const std::pair<std::uint16_t, std::string> cases[] = {
        {2000, "Air gap: 204 (\u00B120) \u00B5m"},
        {0, "Air gap: 748 (\u00B120) \u00B5m"},
        {1, "Air gap: 748 (\u00B120) \u00B5m"},
    };
    for (const auto& [level, text] : cases) {
        EXPECT_EQ(airGapText(protocol::airGapMicrometres(level, -71.61973f, 748.0f), kDot), text)
            << level;
    }
    EXPECT_EQ(airGapText(protocol::airGapMicrometres(0, -71.61973f, 682.0f), kDot),
              "Air gap: 682 (\u00B120) \u00B5m");
}

TEST(DisplayTexts, UsesUtf8ForDegreePlusMinusAndMicro) {
    EXPECT_EQ(temperatureText(0),
              "Temp: 0 \xC2\xB0"
              "C");
    EXPECT_EQ(airGapText(5, kDot),
              "Air gap: 5 (\xC2\xB1"
              "20) \xC2\xB5m");
}

TEST(DisplayTexts, DegreePanelColourFollowsTheError) {
    EXPECT_EQ(degreePanelColour(true), 0xFF5B5Bu);
    EXPECT_EQ(degreePanelColour(false), 0xFFFFFFu);
}

// Toggling inverts only the green byte: 0x44 becomes 0xBB and back again, and 0x12FF34 becomes
// 0x120034 with red and blue kept.
TEST(CommIndicator, AlternatesBetweenDarkAndBrightGreen) {
    std::uint32_t colour = kCommInitialColour;
    EXPECT_EQ(colour, 0x004400u);
    colour = toggleCommColour(colour);
    EXPECT_EQ(colour, 0x00BB00u);
    colour = toggleCommColour(colour);
    EXPECT_EQ(colour, 0x004400u);
    EXPECT_EQ(toggleCommColour(0x12FF34), 0x120034u);
}

}  // namespace
}  // namespace ts::monitor
