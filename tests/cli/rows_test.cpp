// From poll replies to printed rows: whole cycles only, the values each command carries,
// the names of the flags.
#include <gtest/gtest.h>

#include "cli/results.h"
#include "session/cycle_rows.h"

namespace ts::cli {
namespace {

PollReport report(int k, std::int32_t st = 65536) {
    PollReport r;
    r.k = static_cast<std::uint8_t>(k);
    r.singleTurnCounts = st;
    // 262144 is 2^18 counts per turn. So in the next test, 1000 counts give 1000 * 360 / 262144 ≈
    // 1.37329 degrees, which prints as "1.3733".
    r.countsPerRevolution = 262144;
    r.turnCount = -2;
    r.decoded.positionDecoded = true;
    if (k == 3) r.decoded.statusToShow = 0x0100;  // "d" with the live status shown
    if (k == 5) r.decoded.speed = -200;
    if (k == 6) r.decoded.temperature = -10;
    if (k == 7) {
        r.decoded.receivedSignalLevel = 0;
        r.decoded.signalLevel = 1;
        r.decoded.airGap = 748.0;
    }
    return r;
}

/// Rows the collector gives for the poll indexes in `ks`.
int rowsFor(CycleCollector& c, const std::vector<int>& ks) {
    int rows = 0;
    // take returns a row only for the reply that completes a cycle and nothing for the others, so
    // this sum counts completed cycles.
    for (int k : ks) rows += c.take(report(k)).has_value() ? 1 : 0;
    return rows;
}

TEST(CycleCollector, OnlyUnbrokenCyclesMakeRows) {
    struct Case {
        const char* name;
        std::vector<int> ks;
        int rows;
    };
    // A cycle counts only from a 1 through an unbroken run to 7. In "joined mid-cycle", the
    // leading 4..7 give nothing. A repeated 3 spoils the whole run.
    const Case cases[] = {
        {"one cycle", {1, 2, 3, 4, 5, 6, 7}, 1},
        {"old firmware skips j", {1, 2, 3, 5, 6, 7}, 1},
        {"two cycles", {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}, 2},
        {"joined mid-cycle", {4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}, 1},
        {"restarted at 1", {1, 2, 3, 1, 2, 3, 4, 5, 6, 7}, 1},
        {"a step out of order", {1, 2, 3, 3, 4, 5, 6, 7}, 0},
        {"the sequence's own polls", {1, 2}, 0},
    };
    for (const Case& k : cases) {
        CycleCollector c;
        EXPECT_EQ(rowsFor(c, k.ks), k.rows) << k.name;
    }
    // After reset, the collected 1, 2, 3 are dropped, so 4..7 alone cannot complete a cycle and a
    // new one must begin at 1.
    CycleCollector c;
    EXPECT_EQ(rowsFor(c, {1, 2, 3}), 0);
    c.reset();  // the connection broke
    EXPECT_EQ(rowsFor(c, {4, 5, 6, 7}), 0);
}

TEST(CycleCollector, ARowHoldsWhatEachCommandOfTheCycleCarried) {
    CycleCollector c;
    std::optional<CycleRow> row;
    for (int k = 1; k <= 7; ++k) {
        // Only step 7 carries 1000 counts and the error flag. This shows that the row's position
        // and error are taken from the last reply, while each other field comes from its own step.
        PollReport r = report(k, k == 7 ? 1000 : 65536);
        if (k == 7) r.encoderError = true;
        row = c.take(r);
    }
    ASSERT_TRUE(row);
    EXPECT_EQ(row->singleTurnCounts, 1000);  // the position of the last reply
    EXPECT_TRUE(row->encoderError);
    EXPECT_EQ(row->status, 0x0100);
    EXPECT_EQ(row->speed, -200);
    EXPECT_EQ(row->temperature, -10);
    EXPECT_EQ(row->signalLevel, 0);  // as received, not the 1 the air gap is worked out from
    EXPECT_EQ(row->airGap, 748.0);

    // The values line up with cycleColumns for the same flag. With true, the first value is the
    // 1234 passed in and the sixth is the status as four hex digits.
    const std::vector<Value> v = cycleValues(*row, true, 1234);
    ASSERT_EQ(v.size(), cycleColumns(true).size());
    EXPECT_EQ(std::get<std::int64_t>(v[0]), 1234);
    EXPECT_EQ(formatDecimal(std::get<Decimal>(v[2])), "1.3733");  // 1000 * 360 / 2^18
    EXPECT_EQ(std::get<std::int64_t>(v[3]), -2);
    EXPECT_EQ(std::get<std::string>(v[5]), "0x0100");
    EXPECT_EQ(std::get<std::string>(v[6]), "Warning");
    EXPECT_EQ(cycleValues(*row, false).size(), cycleColumns(false).size());
}

TEST(CycleCollector, NoSpeedWhileTheEncoderReportsAnError) {
    CycleCollector c;
    std::optional<CycleRow> row;
    for (int k = 1; k <= 7; ++k) {
        PollReport r = report(k);
        // Without a speed from step 5, the row's speed stays empty and column 6 becomes an empty
        // cell (monostate) rather than a number.
        if (k == 5) r.decoded.speed.reset();
        row = c.take(r);
    }
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->speed);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cycleValues(*row, false)[6]));
}

TEST(FlagNames, AsTheWindowsPanelsNameThem) {
    // Names are joined with "|", one for each set bit that has a panel. 0x9001 sets three such
    // bits, giving three names, while an empty mask or bits without panels give "".
    EXPECT_EQ(statusFlagNames(0x0000), "");
    EXPECT_EQ(statusFlagNames(0x0084), "");  // bits 7 and 2 have no panel
    EXPECT_EQ(statusFlagNames(0x9001), "Multiturn Err|Sensor Init|Accelerat Err");
    EXPECT_EQ(statusFlagNames(0x0030), "Signal Lost|Temerature");
    EXPECT_EQ(selfCalFlagNames(0x83), "");  // the counter and bit 7
    EXPECT_EQ(selfCalFlagNames(0x24), "Timeout expired|No correction necessary");
    EXPECT_EQ(selfCalFlagNames(0x58),
              "Calibration out of range|Input Arc Length out of range|User Error map in use");
}

TEST(SelfCalResult, SucceededAsTheWindowsPanelSays) {
    maintenance::SelfCalStatus s;
    // Success needs the first argument true and no failing flag in flags. 0x20 fails it, but 0x40
    // in byte2 does not.
    EXPECT_FALSE(selfCalSucceeded(false, s));
    EXPECT_TRUE(selfCalSucceeded(true, s));
    s.flags = 0x20;  // no correction necessary
    EXPECT_FALSE(selfCalSucceeded(true, s));
    s.flags = 0;
    s.byte2 = 0x40;  // user error map: not among the failing flags
    EXPECT_TRUE(selfCalSucceeded(true, s));
}

}  // namespace
}  // namespace ts::cli
