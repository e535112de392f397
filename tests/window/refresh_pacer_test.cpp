// Drawing at most once per screen refresh, with the latest of what was offered meanwhile.
#include "app/refresh_pacer.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace ts::test {
namespace {

TEST(RefreshPacer, DrawsAtOnceThenAtMostOncePerPeriodShowingTheLatest) {
    FakeClock clock;
    int value = 0;
    int shown = -1;
    int drawings = 0;
    RefreshPacer pacer(clock, [&] {
        ++drawings;
        shown = value;
        return true;
    });
    pacer.setPeriodMs(17);
    value = 1;
    pacer.offer();
    EXPECT_EQ(drawings, 1);
    EXPECT_EQ(shown, 1);
    for (int v = 2; v <= 4; ++v) {  // 5 ms apart: inside the period
        clock.advance(5);
        value = v;
        pacer.offer();
    }
    EXPECT_EQ(drawings, 1);
    EXPECT_TRUE(pacer.pending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawings == 2; }, 1000));
    EXPECT_EQ(shown, 4);
    EXPECT_FALSE(pacer.pending());
    QTest::qWait(40);
    EXPECT_EQ(drawings, 2) << "nothing new: no drawing";
    // A period after the last drawing an offer is drawn at once.
    clock.advance(17);
    value = 5;
    pacer.offer();
    EXPECT_EQ(drawings, 3);
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(pacer.drawings(), 3u);
}

TEST(RefreshPacer, AFollowerDrawsRightAfterItsLeaderWhenTheLeadersDrawingIsDue) {
    FakeClock clock;
    std::vector<std::string> drawn;
    auto leader = std::make_unique<RefreshPacer>(clock, [&] {
        drawn.push_back("leader");
        return true;
    });
    RefreshPacer follower(clock, [&] {
        drawn.push_back("follower");
        return true;
    });
    leader->setPeriodMs(36);
    follower.setPeriodMs(36);
    follower.follow(leader.get());

    leader->offer();
    follower.offer();
    EXPECT_EQ(drawn, (std::vector<std::string>{"leader", "follower"})) << "both due: at once";
    drawn.clear();

    // Both offered within the period: the follower waits for the leader's drawing, not for
    // a timer of its own, and is drawn in the same turn.
    clock.advance(10);
    leader->offer();
    follower.offer();
    EXPECT_TRUE(follower.pending());
    EXPECT_TRUE(drawn.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.empty(); }, 1000));
    EXPECT_EQ(drawn, (std::vector<std::string>{"leader", "follower"}));
    EXPECT_FALSE(follower.pending());
    drawn.clear();

    // With nothing due at the leader, the follower keeps its own pace.
    clock.advance(10);
    follower.offer();
    EXPECT_TRUE(follower.pending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.empty(); }, 1000));
    EXPECT_EQ(drawn, (std::vector<std::string>{"follower"}));
    drawn.clear();

    // A leader that goes away while the follower waits for it leaves it free again.
    clock.advance(40);
    leader->offer();
    drawn.clear();
    clock.advance(5);
    leader->offer();
    follower.offer();
    EXPECT_TRUE(follower.pending());
    leader.reset();
    follower.offer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.empty(); }, 1000));
    EXPECT_EQ(drawn, (std::vector<std::string>{"follower"}));
}

TEST(RefreshPacer, ThePeriodFollowsTheScreensRate) {
    struct Case {
        double hertz;
        int periodMs;
    };
    const Case cases[] = {
        {60.0, 17}, {59.94, 17}, {144.0, 7}, {30.0, 34},
        {0.0, 17},  {-5.0, 17},  {1e9, 17},  {std::numeric_limits<double>::quiet_NaN(), 17}};
    for (const Case& k : cases)
        EXPECT_EQ(RefreshPacer::periodForRate(k.hertz), k.periodMs) << k.hertz;
}

}  // namespace
}  // namespace ts::test
