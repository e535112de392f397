// The poll and search timers: a tick that runs long is followed at once by the one tick that
// waited, the schedule keeps its step, and the ticks that could not come are counted.
#include "session/interval_timer.h"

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
void runUntil(IntervalTimer& timer, std::size_t count) {
    QEventLoop loop;
    const auto done = QObject::connect(&timer, &IntervalTimer::tick, &loop, [&] {
        if (timer.ticks() >= count) loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (timer.ticks() < count) loop.exec();
    QObject::disconnect(done);
}

TEST(FormTimer, ALongTickIsFollowedAtOnceByTheOneThatWaitedAndTheStepIsKept) {
    // Steps and margins long enough for the checks to hold on a busy machine, where a tick
    // may start tens of milliseconds late: what the timer does differs by half a step.
    constexpr double kStep = 100.0;
    constexpr double kLate = 40.0;
    IntervalTimer timer(100, nullptr);
    std::vector<Clock::time_point> starts;
    std::vector<Clock::time_point> ends;
    QObject::connect(&timer, &IntervalTimer::tick, [&] {
        starts.push_back(Clock::now());
        // The first tick is busy for two and a half steps.
        if (starts.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ends.push_back(Clock::now());
    });
    const Clock::time_point on = Clock::now();
    timer.setEnabled(true);
    runUntil(timer, 3);
    timer.setEnabled(false);
    ASSERT_GE(starts.size(), 3u);
    auto at = [&](Clock::time_point t) { return Ms(t - on).count(); };

    EXPECT_GE(at(starts[0]), kStep - 1.0);
    // The tick that fell due during the long one comes the moment it ends...
    EXPECT_LT(Ms(starts[1] - ends[0]).count(), kLate);
    // ...and only that one: the next waits for the first point of the schedule after the
    // long tick, a whole number of steps from the start (not a step after the one that
    // waited, which would be half a step later).
    const double next = kStep * std::ceil(at(ends[0]) / kStep);
    EXPECT_GE(at(starts[2]), next - 1.0);
    EXPECT_LT(std::fmod(at(starts[2]), kStep), kLate) << at(starts[2]);
    // The points of the schedule that passed behind the waiting one were dropped.
    const auto passed = static_cast<std::uint64_t>((at(ends[0]) - 2 * kStep) / kStep);
    EXPECT_EQ(timer.droppedTicks(), passed);
    EXPECT_GE(passed, 1u);
    EXPECT_EQ(timer.ticks(), starts.size());
}

TEST(FormTimer, RestartsOnlyWhenSwitchedOnOrGivenANewInterval) {
    IntervalTimer timer(60, nullptr);
    std::vector<Clock::time_point> starts;
    QObject::connect(&timer, &IntervalTimer::tick, [&] { starts.push_back(Clock::now()); });
    const Clock::time_point on = Clock::now();
    timer.setEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    timer.setEnabled(true);  // no change: the first tick stays due at 60 ms, not 100
    timer.setInterval(60);
    runUntil(timer, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_LT(Ms(starts[0] - on).count(), 95.0);

    const Clock::time_point changed = Clock::now();
    timer.setInterval(120);  // a new interval: the next tick is 120 ms from now
    runUntil(timer, 2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GE(Ms(starts[1] - changed).count(), 119.0);
    timer.setEnabled(false);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.droppedTicks(), 0u);
}

}  // namespace
}  // namespace ts
