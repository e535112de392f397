// The poll and search timers: a tick that runs long is followed at once by the one tick that
// waited, the schedule keeps its step, and the ticks that could not come are counted.
#include "session/form_timer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace ts {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

/// Runs the event loop until `timer` has ticked `count` times in all (or five seconds have
/// passed); it ends with that tick, before the next can come.
void runUntil(FormTimer& timer, std::size_t count) {
    QEventLoop loop;
    const auto done = QObject::connect(&timer, &FormTimer::tick, &loop, [&] {
        if (timer.ticks() >= count) loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (timer.ticks() < count) loop.exec();
    QObject::disconnect(done);
}

TEST(FormTimer, ALongTickIsFollowedAtOnceByTheOneThatWaitedAndTheStepIsKept) {
    // Steps long enough for the checks to hold on a busy machine.
    constexpr double kStep = 50.0;
    FormTimer timer(50, nullptr);
    std::vector<Clock::time_point> starts;
    std::vector<Clock::time_point> ends;
    QObject::connect(&timer, &FormTimer::tick, [&] {
        starts.push_back(Clock::now());
        // The first tick is busy for two and a half steps.
        if (starts.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(120));
        ends.push_back(Clock::now());
    });
    const Clock::time_point on = Clock::now();
    timer.setEnabled(true);
    runUntil(timer, 4);
    timer.setEnabled(false);
    ASSERT_GE(starts.size(), 4u);
    auto at = [&](Clock::time_point t) { return Ms(t - on).count(); };

    EXPECT_GE(at(starts[0]), kStep - 1.0);
    // The tick that fell due during the long one comes the moment it ends...
    EXPECT_LT(Ms(starts[1] - ends[0]).count(), 15.0);
    // ...and only that one: the next keeps to the schedule, a whole number of steps from
    // the start.
    EXPECT_GT(Ms(starts[2] - ends[1]).count(), 15.0);
    const double phase = std::fmod(at(starts[2]), kStep);
    EXPECT_LT(phase, 15.0) << at(starts[2]);
    // The points of the schedule that passed behind the waiting one were dropped.
    const auto passed = static_cast<std::uint64_t>((at(ends[0]) - 2 * kStep) / kStep);
    EXPECT_EQ(timer.droppedTicks(), passed);
    EXPECT_GE(passed, 1u);
    EXPECT_EQ(timer.ticks(), starts.size());
}

TEST(FormTimer, RestartsOnlyWhenSwitchedOnOrGivenANewInterval) {
    FormTimer timer(30, nullptr);
    std::vector<Clock::time_point> starts;
    QObject::connect(&timer, &FormTimer::tick, [&] { starts.push_back(Clock::now()); });
    const Clock::time_point on = Clock::now();
    timer.setEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.setEnabled(true);  // no change: the first tick stays due at 30 ms
    timer.setInterval(30);
    runUntil(timer, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_LT(Ms(starts[0] - on).count(), 45.0);

    const Clock::time_point changed = Clock::now();
    timer.setInterval(60);  // a new interval: the next tick is 60 ms from now
    runUntil(timer, 2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GE(Ms(starts[1] - changed).count(), 59.0);
    timer.setEnabled(false);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.droppedTicks(), 0u);
}

}  // namespace
}  // namespace ts
