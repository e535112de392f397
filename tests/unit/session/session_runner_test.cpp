// The runner: commands one at a time and in order, inline or on the session's own thread; a
// stop that ends a pause at once; ticks that never pile up behind a busy thread.
#include "session/session_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/fakes.h"
#include "util/delay.h"

namespace ts {
namespace {

struct RunnerTest : ::testing::Test {
    test::FakeCatalog catalog;
    SteadyClock clock;
    std::unique_ptr<EncoderSession> makeSession() {
        return std::make_unique<EncoderSession>(SessionPlatform{clock, catalog, {}});
    }
};

TEST_F(RunnerTest, InlineCommandsPostedDuringACommandRunAfterIt) {
    SessionRunner runner(makeSession(), SessionRunner::Mode::Inline);
    std::vector<int> order;
    runner.post([&](EncoderSession&) {
        order.push_back(1);
        runner.post([&](EncoderSession&) { order.push_back(3); });
        order.push_back(2);
    });
    runner.post([&](EncoderSession&) { order.push_back(4); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RunnerTest, ThreadRunsCommandsInOrderOffTheCallersThread) {
    SessionRunner runner(makeSession(), SessionRunner::Mode::Thread);
    std::mutex m;
    std::vector<int> order;
    std::vector<Qt::HANDLE> threads;
    for (int i = 0; i < 50; ++i) {
        runner.post([&, i](EncoderSession&) {
            const std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
            threads.push_back(QThread::currentThreadId());
        });
    }
    ASSERT_TRUE(runner.flush(5000));
    const std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (Qt::HANDLE t : threads) EXPECT_NE(t, QThread::currentThreadId());
    EXPECT_EQ(runner.inspect([](EncoderSession& s) { return s.state().model.countsPerRevolution; }),
              1);
}

TEST_F(RunnerTest, StopEndsAPauseAtOnceAndSkipsWhatWaits) {
    SessionRunner runner(makeSession(), SessionRunner::Mode::Thread);
    std::atomic<bool> paused{false};
    std::atomic<bool> ranAfter{false};
    runner.post([&](EncoderSession& s) {
        paused = true;
        delay(clock, s.stopSignal(), 20000);  // a sequence's long pause
    });
    runner.post([&](EncoderSession&) { ranAfter = true; });
    while (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer stopping;
    stopping.start();
    runner.stop();
    EXPECT_LT(stopping.elapsed(), 20000) << "the pause ended before its time";
    EXPECT_FALSE(ranAfter);
    runner.post([&](EncoderSession&) { ranAfter = true; });  // stopped: nothing runs any more
    EXPECT_FALSE(ranAfter);
}

TEST_F(RunnerTest, TicksThatFallDueWhileTheThreadIsBusyDoNotPileUp) {
    SessionRunner runner(makeSession(), SessionRunner::Mode::Thread);
    std::atomic<bool> busyOver{false};
    std::atomic<int> ticks{0};
    std::atomic<int> beforeNextCommand{-1};
    runner.post([&](EncoderSession& s) {
        QObject::connect(&s.pollTimer(), &IntervalTimer::tick, [&] {
            if (!busyOver || ++ticks != 1) return;
            // The first tick after the busy stretch queues a command: what ticks come before
            // it runs is what had piled up, however slow the machine.
            QMetaObject::invokeMethod(
                &s, [&] { beforeNextCommand = ticks.load(); }, Qt::QueuedConnection);
        });
        s.pollTimer().setInterval(10);
        s.pollTimer().setEnabled(true);
        // Busy on the line for thirty intervals.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        busyOver = true;
    });
    for (int i = 0; i < 60 && beforeNextCommand < 0; ++i) runner.flush(1000);
    // The tick that waited, and at most the one due at once behind it; the others dropped.
    EXPECT_GE(beforeNextCommand, 1);
    EXPECT_LE(beforeNextCommand, 2);
    const auto dropped =
        runner.inspect([](EncoderSession& s) { return s.pollTimer().droppedTicks(); });
    ASSERT_TRUE(dropped);
    EXPECT_GE(*dropped, 27u) << "thirty intervals went by while busy";
    runner.post([](EncoderSession& s) { s.pollTimer().setEnabled(false); });
    ASSERT_TRUE(runner.flush(30000));
}

}  // namespace
}  // namespace ts
