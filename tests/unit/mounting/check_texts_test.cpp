#include "mounting/check_texts.h"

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
    ASSERT_EQ(rows.size(), 361u);
    EXPECT_EQ(rows[0], kBinsCsvHeader);
    EXPECT_EQ(rows[1], "0,0,,,,,,");
    EXPECT_EQ(rows[8], "7,2,200.7,202.5,204.3,2000,2050.5,2101");
    EXPECT_EQ(rows[360], "359,0,,,,,,");
}

TEST(CheckTexts, TheResultForPeopleSaysWhatWasFoundAndWhatIsMissing) {
    AngleBins bins(1);
    const Ring ring{200.0, 15.0, 135.0};
    sweep(bins, ring, 20.0, 0.25, 1000);  // 20.5 to 269.75
    RunFacts run{End::Timeout, 4.0, 3800, 0x0040};
    CheckSettings settings{1, 60.0, {190.0, {}, {}, {}}};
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
    EXPECT_EQ(shown["Failed"].rfind("air gap below 190,0 \u00B5m at 87-183\u00B0", 0), 0u);
    EXPECT_EQ(shown["Status seen"], "0x0040");
    EXPECT_EQ(shown["Estimate"], "\u00B120 \u00B5m");
    EXPECT_EQ(turnSlowerText(r),
              "Turn slower: at most 158.3 rpm for 1\u00B0 bins (950.0 exchanges a second)");
    EXPECT_EQ(progressText(r), "coverage 69.4 %, 0 of 1 revolution, 4.0 s of 60 s, 3800 exchanges");
}

TEST(CheckTexts, AnEmptyCheckHasNoFigures) {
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
