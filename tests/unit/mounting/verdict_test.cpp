/*
 * Tests judge, which takes the bins, their analysis, the limits and whether a whole turn has been
 * read. It returns a Judgement holding an optional Verdict and a list of Failures, each naming the
 * broken limit, the angle ranges where it broke and the worst reading. The Judged fixture sweeps
 * one synthetic ring all round and over half a turn, so each case differs only in its limits and
 * coverage. The texts are checked with both a point and a comma.
 */
#include "mounting/verdict.h"

#include <gtest/gtest.h>

#include "ring.h"

namespace ts::mounting {
namespace {

using test::Ring;
using test::sweep;

/// A ring from 185 µm (at 135°) to 215 µm (at 315°), read all round or over half the turn.
struct Judged : ::testing::Test {
    // Gap 200 - 15 cos(angle - 135°): 185 µm at 135° and 215 µm at 315°.
    const Ring ring{200.0, 15.0, 135.0};
    AngleBins whole{1};
    AngleBins half{1};
    void SetUp() override {
        // 1444 readings 0.25° apart from 0° run to 360.75°, just past one full turn, so every
        // whole-degree bin is visited and the turn can report complete.
        sweep(whole, ring, 0.0, 0.25, 1444);
        sweep(half, ring, 0.0, 0.25, 724);  // 0.5 to 181°
    }
    // Analysis and judgement are run over the same bins, so the figures always match the bins
    // being judged.
    Judgement judged(const AngleBins& bins, const Limits& limits) const {
        return judge(bins.bins(), analyse(bins.bins()), limits, bins.complete());
    }
};

// With no limits, a complete turn gives no verdict and an incomplete one gives Incomplete. A limit
// broken within the part already read gives Fail even before the turn is complete. Failures are
// listed in the order GapMin, GapMax, GapVariationMax, SignalMin. The signal limit is the level at
// 205 µm; because the level falls as the gap grows, the wider gaps break it.
TEST_F(Judged, TheLimitsCallForTheVerdict) {
    struct Case {
        const char* name;
        Limits limits;
        bool wholeTurn;
        std::optional<Verdict> verdict;
        std::vector<Limit> broken;
    };
    const Case cases[] = {
        {"no limit, complete: figures only", {}, true, std::nullopt, {}},
        {"no limit, incomplete", {}, false, Verdict::Incomplete, {}},
        {"all kept", {180.0, 220.0, 35.0, 1000}, true, Verdict::Pass, {}},
        {"too close", {190.0, {}, {}, {}}, true, Verdict::Fail, {Limit::GapMin}},
        {"too far", {{}, 210.0, {}, {}}, true, Verdict::Fail, {Limit::GapMax}},
        {"too uneven", {{}, {}, 25.0, {}}, true, Verdict::Fail, {Limit::GapVariationMax}},
        {"signal too low",
         {{}, {}, {}, Ring::levelFor(205.0)},
         true,
         Verdict::Fail,
         {Limit::SignalMin}},
        {"every limit broken",
         {190.0, 210.0, 25.0, Ring::levelFor(205.0)},
         true,
         Verdict::Fail,
         {Limit::GapMin, Limit::GapMax, Limit::GapVariationMax, Limit::SignalMin}},
        {"kept so far, half a turn read",
         {180.0, 220.0, 35.0, 1000},
         false,
         Verdict::Incomplete,
         {}},
        {"broken in the half read", {190.0, {}, {}, {}}, false, Verdict::Fail, {Limit::GapMin}},
        {"broken only in the half not read", {{}, 212.0, {}, {}}, false, Verdict::Incomplete, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Judgement j = judged(c.wholeTurn ? whole : half, c.limits);
        EXPECT_EQ(j.verdict, c.verdict);
        std::vector<Limit> broken;
        for (const Failure& f : j.failures) broken.push_back(f.limit);
        EXPECT_EQ(broken, c.broken);
    }
}

TEST_F(Judged, AFailureNamesTheAnglesWhereAndTheWorstReading) {
    // The gap is below 190 µm where cos(angle - 135°) > 2/3: 135° ± 48.2°.
    const Judgement j = judged(whole, {190.0, {}, {}, {}});
    ASSERT_EQ(j.failures.size(), 1u);
    const Failure& f = j.failures[0];
    // 135 ± 48.2 spans 86.8° to 183.2°, which the whole-degree bins report as 87-183.
    EXPECT_EQ(f.ranges, (std::vector<Range>{{87, 183}}));
    EXPECT_EQ(failureText(f),
              "air gap below 190.0 \u00B5m at 87-183\u00B0 (lowest 185.0 \u00B5m at 135.0\u00B0)");
    EXPECT_EQ(failureText(f, ","),
              "air gap below 190,0 \u00B5m at 87-183\u00B0 (lowest 185,0 \u00B5m at 135,0\u00B0)");

    // Above 210 µm round 315°, across 0: two ranges.
    const Ring shifted{200.0, 15.0, 180.0};
    AngleBins bins(1);
    sweep(bins, shifted, 0.0, 0.25, 1444);
    const Judgement over =
        judge(bins.bins(), analyse(bins.bins()), {{}, 210.0, {}, {}}, bins.complete());
    ASSERT_EQ(over.failures.size(), 1u);
    // With the closest point at 180°, the gap exceeds 210 µm within 48.2° of 0°. The range wraps
    // past 359, so it is reported as two ranges rather than one across zero.
    EXPECT_EQ(over.failures[0].ranges, (std::vector<Range>{{0, 48}, {312, 359}}));

    // The variation names where the gap is smallest and where it is largest.
    const Judgement uneven = judged(whole, {{}, {}, 25.0, {}});
    ASSERT_EQ(uneven.failures.size(), 1u);
    // A variation failure reports single-degree ranges at the angle of the smallest gap and at the
    // angle of the largest.
    EXPECT_EQ(uneven.failures[0].ranges, (std::vector<Range>{{135, 135}, {315, 315}}));
    EXPECT_EQ(failureText(uneven.failures[0]),
              "air gap varies by 30.0 \u00B5m over the turn, more than 25.0 \u00B5m (smallest at "
              "135.0\u00B0, largest at 315.0\u00B0)");
}

// rangesText separates ranges with ", ", writes a single-degree range as one number, and writes
// "none" for an empty list. fixed rounds to the given number of decimals and drops the sign of a
// value that rounds to zero.
TEST(Verdict, TextsAndNames) {
    EXPECT_EQ(rangesText({}), "none");
    EXPECT_EQ(rangesText({{0, 0}, {10, 35}, {359, 359}}), "0\u00B0, 10-35\u00B0, 359\u00B0");
    EXPECT_EQ(verdictName(Verdict::Incomplete), "INCOMPLETE");
    EXPECT_EQ(limitName(Limit::GapVariationMax), "gap_variation_max");
    EXPECT_EQ(fixed(-0.04, 1), "0.0");
    EXPECT_EQ(fixed(185.04999, 1, ","), "185,0");
    // Signal values print with no decimals, and the angle is rounded to one decimal: 22.46 prints
    // as 22.5.
    const Failure signal{Limit::SignalMin, 1500.0, {1320.0, 22.46}, std::nullopt, {{10, 35}}};
    EXPECT_EQ(failureText(signal),
              "signal level below 1500 at 10-35\u00B0 (lowest 1320 at 22.5\u00B0)");
}

}  // namespace
}  // namespace ts::mounting
