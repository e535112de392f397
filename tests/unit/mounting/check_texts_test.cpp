/*
 * Checks the texts made from a check. These are the per-degree CSV, the labelled result lines
 * built by summarize from the bins, settings and run facts, the progress and turn-slower notes,
 * pause notes, and the one-line comparison of two checks. Most tests collect resultLines into a
 * map by label, joining values that share a label, then compare single fields. An optional decimal
 * separator is passed through; a comma gives figures such as "69,4". summaryOf reduces a result to
 * the figures compared between checks.
 */
#include "mounting/check_texts.h"
#include "mounting/check_comparison.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ring.h"

namespace ts::mounting {
namespace {

using test::Ring;
using test::sweep;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops a final newline, so text ending in one gives no empty last line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(CheckTexts, TheBinsAsCsvHaveOneRowPerDegree) {
    AngleBins bins(1);
    auto at = [](double angle, std::uint16_t level, double gap) {
        return Reading{angle, std::nullopt, false, SignalReading{level, gap}};
    };
    bins.take({7.0, std::nullopt, false, std::nullopt});
    bins.take({7.1, std::nullopt, false, std::nullopt});
    bins.take(at(7.2, 2000, 204.26));
    bins.take(at(7.8, 2101, 200.74));
    const std::vector<std::string> rows = linesOf(binsCsv(bins.bins()));
    // One header row plus one row per degree, 0 to 359.
    ASSERT_EQ(rows.size(), 361u);
    EXPECT_EQ(rows[0], kBinsCsvHeader);
    EXPECT_EQ(rows[1], "0,0,,,,,,");
    // The columns are the degree, the count, the gap's min, mean and max to one decimal, then the
    // signal's min, mean and max: the mean gap is (204.26 + 200.74) / 2 = 202.5.
    EXPECT_EQ(rows[8], "7,2,200.7,202.5,204.3,2000,2050.5,2101");
    EXPECT_EQ(rows[360], "359,0,,,,,,");
}

TEST(CheckTexts, TheResultForPeopleSaysWhatWasFoundAndWhatIsMissing) {
    AngleBins bins(1);
    const Ring ring{200.0, 15.0, 135.0};
    // The first two readings only start the sweep, so bins 20 to 269 are read: 250 of 360 bins is
    // 69.4 %.
    sweep(bins, ring, 20.0, 0.25, 1000);  // 20.5 to 269.75
    RunFacts run{End::Timeout, 4.0, 3800, 0x0040};
    CheckSettings settings{1, 60.0, {190.0, {}, {}, {}}};
    // 3800 exchanges in 4.0 s are 950 a second. That gives a highest speed of 950 / 6 = 158.3 rpm.
    const CheckResult r = summarize(bins, settings, run);
    std::map<std::string, std::string> shown;
    for (const TextLine& line : resultLines(r, ",")) shown[line.label] += line.value;
    EXPECT_EQ(shown["Verdict"], "FAIL");
    EXPECT_EQ(shown["Ended"], "timeout");
    EXPECT_EQ(shown["Coverage"], "69,4 % (not read: 0-19\u00B0, 270-359\u00B0)");
    EXPECT_EQ(shown["Revolutions"], "0 of 1");
    EXPECT_EQ(shown["Exchanges"], "3800 (950,0 a second)");
    EXPECT_EQ(shown["Highest speed"], "158,3 rpm for 1\u00B0 bins");
    EXPECT_EQ(shown["Turn slower"], "no");
    EXPECT_EQ(shown["Air gap min"], "185,0 \u00B5m at 135,0\u00B0");
    EXPECT_EQ(shown["Once per turn"], "15,0 \u00B5m, closest at 135,0\u00B0");
    EXPECT_EQ(shown["Limits"], "air gap at least 190,0 \u00B5m");
    // The gap 200 - 15·cos(θ - 135) falls below 190 where the cosine exceeds 2/3, about 48° either
    // side of 135. That gives 87-183.
    EXPECT_EQ(shown["Failed"].rfind("air gap below 190,0 \u00B5m at 87-183\u00B0", 0), 0u);
    EXPECT_EQ(shown["Status seen"], "0x0040");
    EXPECT_EQ(shown["Estimate"], "\u00B120 \u00B5m");
    EXPECT_EQ(turnSlowerText(r),
              "Turn slower: at most 158.3 rpm for 1\u00B0 bins (950.0 exchanges a second)");
    EXPECT_EQ(progressText(r), "coverage 69.4 %, 0 of 1 revolution, 4.0 s of 60 s, 3800 exchanges");
}

TEST(CheckTexts, APauseSaysWhatBecameOfTheBinsItPassed) {
    // A pause from 212.3° with a step of 12.5° ends at 224.8°.
    const Pause forwards{400.0, 212.3, 12.5};  // to 224.8: bins 213 to 223 passed
    const Pause backwards{120.0, 10.5, -3.0};  // to 7.5: bins 9 and 8 passed
    Bins bins{};
    EXPECT_EQ(pauseText(forwards, bins),
              "readings paused for 400 ms at 212.3\u00B0: 213-224\u00B0 were not read");
    EXPECT_EQ(pauseText(backwards, bins, ","),
              "readings paused for 120 ms at 10,5\u00B0: 7-9\u00B0 were not read");
    // Once every bin has a count, the pause's bins are reported as read on a later pass.
    for (int i = 0; i < kBinCount; ++i) bins[static_cast<std::size_t>(i)].count = 1;
    EXPECT_EQ(pauseText(forwards, bins),
              "readings paused for 400 ms at 212.3\u00B0: the bins there were read on the next "
              "pass");
    bins[220].count = 0;
    EXPECT_EQ(pauseText(forwards, bins),
              "readings paused for 400 ms at 212.3\u00B0: 220\u00B0 were not read");
    // A 1.5° step from 30.2° passes only bin 31, which is read here.
    EXPECT_EQ(pauseText({50.0, 30.2, 1.5}, bins),
              "readings paused for 50 ms at 30.2\u00B0: the bins there were read on the next pass");
}

TEST(CheckTexts, AFastShaftIsToldItsSpeedAndAPauseIsNotAFastShaft) {
    AngleBins bins(1);
    const Ring ring{200.0, 15.0, 135.0};
    // A turn and a bit at 6 rpm read every 1.25 ms, the readings held up 400 ms at 1 s.
    double t = 0.0;
    for (double angle = 0.0; angle < 420.0; t += 1.25) {
        // The comparison with 1000.0 is exact because 1.25 and its sums up to 1000 are exact in
        // binary floating point.
        if (t == 1000.0) t += 400.0;
        // 0.036° per ms is 6 rpm.
        angle = 0.036 * t;
        Reading r = ring.at(angle);
        r.timeMs = t;
        bins.take(r);
    }
    const CheckResult paused = summarize(bins, {1, 60.0, {}}, {End::Complete, t / 1000.0, 8000, 0});
    std::map<std::string, std::string> shown;
    for (const TextLine& line : resultLines(paused)) shown[line.label] += line.value;
    EXPECT_EQ(shown["Turn slower"], "no");
    // The 400 ms stop plus one 1.25 ms exchange, shown rounded to 401 ms.
    EXPECT_EQ(shown["Longest pause"], "401 ms");
    EXPECT_EQ(
        shown["Note"],
        "readings paused for 401 ms at 36.0\u00B0: the bins there were read on the next pass");
    // The angle runs to 420°, so the whole turn is read despite the pause.
    EXPECT_EQ(shown["Figures from"], "the whole turn");
    EXPECT_FALSE(paused.turnSlower);

    AngleBins fast(1);
    for (int i = 0; i < 2000; ++i) {
        Reading r = ring.at(i * 1.5);
        r.timeMs = i * 1.25;  // 1.5 degrees in 1.25 ms: 200 rpm
        fast.take(r);
    }
    const CheckResult r = summarize(fast, {1, 60.0, {}}, {End::Stopped, 2.5, 2000, 0});
    shown.clear();
    for (const TextLine& line : resultLines(r)) shown[line.label] += line.value;
    EXPECT_TRUE(r.turnSlower);
    EXPECT_EQ(shown["Turn slower"], "yes, the shaft turned at up to 200.0 rpm");
    // 2000 exchanges in 2.5 s are 800 a second, so the limit is 800 / 6 = 133.3 rpm.
    EXPECT_EQ(turnSlowerText(r),
              "Turn slower: at most 133.3 rpm for 1\u00B0 bins (800.0 exchanges a second); the "
              "shaft turned at up to 200.0 rpm");
    // At 1.5° per exchange no reading is steady, so no bin is filled and no figures exist.
    EXPECT_EQ(shown["Once per turn"], "-");
    EXPECT_EQ(shown["Figures from"], "-");
}

TEST(CheckTexts, FiguresFromPartOfTheTurnSayFromHowMuch) {
    AngleBins bins(1);
    // 240 steps of 0.25° from 40° reach 99.75°, filling bins 40 to 99.
    sweep(bins, Ring{200.0, 30.0, 70.0}, 40.0, 0.25, 240);  // bins 40 to 99
    const CheckResult r = summarize(bins, {1, 60.0, {}}, {End::Stopped, 2.0, 242, 0});
    std::map<std::string, std::string> shown;
    for (const TextLine& line : resultLines(r)) shown[line.label] += line.value;
    EXPECT_EQ(shown["Figures from"], "60\u00B0 of the turn");
    EXPECT_EQ(shown["Once per turn"], "needs more of the turn (60\u00B0 read)");
    EXPECT_EQ(shown["Twice per turn"], "needs more of the turn (60\u00B0 read)");
    EXPECT_EQ(shown["Advice"], "No advice: needs more of the turn (60\u00B0 read).");
    EXPECT_EQ(shown["Note"], "needs more of the turn (60\u00B0 read)");
    EXPECT_NE(shown["Air gap min"], "-");
}

TEST(CheckTexts, TheChangeSinceTheCheckBeforeIsOneLineOfWhatBothHave) {
    const CheckSummary before{25.0, 230.0, 205.0, 1400.0};
    CheckSummary now{8.3, 201.0, 190.3, 1650.0};
    EXPECT_EQ(comparisonText(before, now),
              "runout 25.0 \u2192 8.3 \u00B5m, mean gap 230.0 \u2192 201.0 \u00B5m, least gap "
              "205.0 \u2192 190.3 \u00B5m, lowest signal level 1400 \u2192 1650");
    // comparisonText leaves out any figure that either check lacks.
    now.runoutUm.reset();  // from too little of the turn
    now.signalMin.reset();
    EXPECT_EQ(comparisonText(before, now, ","),
              "mean gap 230,0 \u2192 201,0 \u00B5m, least gap 205,0 \u2192 190,3 \u00B5m");
    // With nothing in common, the comparison is an empty string.
    EXPECT_EQ(comparisonText(before, CheckSummary{}), "");

    AngleBins bins(1);
    sweep(bins, Ring{200.0, 15.0, 135.0}, 0.0, 0.25, 1450);
    const CheckSummary s = summaryOf(summarize(bins, {1, 60.0, {}}, {End::Complete, 4.0, 1450, 0}));
    // The runout comes out as the once-per-turn amplitude of 15 µm, not the 30 µm peak to peak.
    EXPECT_NEAR(*s.runoutUm, 15.0, 0.1);
    EXPECT_NEAR(*s.meanGapUm, 200.0, 0.1);
    EXPECT_NEAR(*s.gapMinUm, 185.0, 0.1);
}

TEST(CheckTexts, AnEmptyCheckHasNoFigures) {
    // No readings at all give an INCOMPLETE verdict, a dash for every figure and a highest speed
    // of 0.
    const CheckResult r = summarize(AngleBins(2), {2, 10.0, {}}, {End::Stopped, 0.0, 0, 0});
    std::map<std::string, std::string> shown;
    for (const TextLine& line : resultLines(r)) shown[line.label] = line.value;
    EXPECT_EQ(shown["Verdict"], "INCOMPLETE");
    EXPECT_EQ(shown["Coverage"], "0.0 % (not read: 0-359\u00B0)");
    EXPECT_EQ(shown["Air gap min"], "-");
    EXPECT_EQ(shown["Once per turn"], "-");
    EXPECT_EQ(shown["Lowest signal level"], "-");
    EXPECT_EQ(shown["Exchanges"], "0 (0.0 a second)");
    EXPECT_EQ(shown["Limits"], "none");
    EXPECT_EQ(r.highestSpeedRpm, 0.0);
}

}  // namespace
}  // namespace ts::mounting
