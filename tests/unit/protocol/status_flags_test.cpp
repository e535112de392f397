/*
 * Tests the table kStatusFlags, which gives each panel one status bit and a colour, and
 * statusPanelColours, which turns a 16-bit status word into one colour per panel. The expectations
 * show that a panel takes its table colour when its bit is set and 0x808080 when it is clear, and
 * that the result keeps the table's order.
 */
#include "protocol/status_flags.h"

#include <gtest/gtest.h>

namespace ts::protocol {
namespace {

TEST(StatusFlags, PanelsRunFromBit15DownAndSkipBits7And2) {
    std::uint16_t previous = 0;
    std::uint16_t covered = 0;
    for (std::size_t i = 0; i < kStatusFlags.size(); ++i) {
        const auto mask = kStatusFlags[i].mask;
        // A mask ANDed with itself minus one is zero only when it has at most one bit set. For
        // example, 0x0400 & 0x03FF gives 0.
        EXPECT_EQ(mask & (mask - 1), 0) << "one bit per panel: " << kStatusFlags[i].name;
        if (i > 0) {
            // Strictly falling masks mean the table runs from the high bit downwards and no bit
            // appears twice.
            EXPECT_LT(mask, previous) << kStatusFlags[i].name;
        }
        previous = mask;
        covered = static_cast<std::uint16_t>(covered | mask);
    }
    // 0x0084 is 0x80 | 0x04, which is bits 7 and 2. Every other bit of the word must belong to
    // some panel.
    EXPECT_EQ(covered, 0xFFFF & ~0x0084);
    EXPECT_EQ(kStatusFlags.front().name, "multiturnErrorPanel");
    EXPECT_EQ(kStatusFlags.back().name, "positionJumpPanel");
}

TEST(StatusFlags, MultiturnErrorLightsOnlyItsPanel) {
    const auto colours = statusPanelColours(0x8000);
    EXPECT_EQ(colours[0].name, "multiturnErrorPanel");
    EXPECT_EQ(colours[0].colour, 0xFF5B5Bu);
    for (std::size_t i = 1; i < colours.size(); ++i) {
        EXPECT_EQ(colours[i].colour, 0x808080u) << colours[i].name;
    }
}

TEST(StatusFlags, BitsWithoutPanelTurnEverythingGrey) {
    // The word sets only the two bits that no panel owns, so nothing lights up.
    for (const auto& panel : statusPanelColours(0x0084)) {
        EXPECT_EQ(panel.colour, 0x808080u) << panel.name;
    }
}

TEST(StatusFlags, EachBitLightsExactlyItsPanelInItsColour) {
    struct Lit {
        std::uint16_t word;
        std::string_view name;
        std::uint32_t colour;
    };
    const Lit cases[] = {
        {0x4000, "magneticFieldPanel", 0xFF0000}, {0x2000, "signalHighPanel", 0xFFAA00},
        {0x1000, "sensorInitPanel", 0xFF0000},    {0x0800, "sensorErrorPanel", 0xFF0000},
        {0x0400, "noCalibrationPanel", 0xFF0000}, {0x0200, "errorPanel", 0xFF0000},
        {0x0100, "warningPanel", 0xFFAA00},       {0x0040, "signalLowPanel", 0xFFAA00},
        {0x0020, "signalLostPanel", 0xFF0000},    {0x0010, "temperaturePanel", 0xFFAA00},
        {0x0008, "supplyErrorPanel", 0xFF0000},   {0x0002, "wrongReadingPanel", 0xFF0000},
        {0x0001, "positionJumpPanel", 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int lit = 0;
        // Any panel that is not 0x808080 is lit, and exactly one lit panel is allowed per
        // single-bit word.
        for (const auto& panel : statusPanelColours(c.word)) {
            if (panel.colour == 0x808080u) continue;
            ++lit;
            EXPECT_EQ(panel.name, c.name);
            EXPECT_EQ(panel.colour, c.colour);
        }
        EXPECT_EQ(lit, 1);
    }
}

TEST(StatusFlags, AllBitsLightAllPanels) {
    const auto colours = statusPanelColours(0xFFFF);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Comparing by index relies on statusPanelColours returning the panels in table order.
        EXPECT_EQ(colours[i].name, kStatusFlags[i].name);
        EXPECT_EQ(colours[i].colour, kStatusFlags[i].colour);
    }
}

}  // namespace
}  // namespace ts::protocol
