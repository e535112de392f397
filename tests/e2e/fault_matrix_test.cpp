// The fault matrix: a misbehaving encoder or cable, over a real pseudo-terminal, again and
// again. Every trial must end with the window searching or connected and polling again,
// without a crash, a sanitizer report, or a block of the window longer than one search.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "e2e/pty_fixture.h"
#include "protocol/frames.h"

namespace ts::test {
namespace {

using namespace std::chrono_literals;

/// Longest the window may be unresponsive: one search over one port (seven silent rates of a
/// little over 300 ms each), with room for the sanitizers' slowness.
constexpr qint64 kMaxBlockMs = 3000;

/// Longest a trial may take to find the encoder again: a few searches over every rate, on
/// a machine busy with other builds and tests, with the sanitizers' slowness.
constexpr int kRecoveryMs = 20000;

int trials() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TURNSCOPE_FAULT_TRIALS", &ok);
    return ok && n > 0 ? n : 20;
}

struct FaultMatrix : PtyFixture {
    QTimer heartbeat;
    QElapsedTimer sinceBeat;
    qint64 longestBlock = 0;

    void start(sim::SimConfig cfg) {
        cfg.startupStatus = 0;
        startWindow(cfg);
        sinceBeat.start();
        heartbeat.setInterval(10);
        QObject::connect(&heartbeat, &QTimer::timeout,
                         [this] { longestBlock = std::max(longestBlock, sinceBeat.restart()); });
        heartbeat.start();
        ASSERT_TRUE(pollingAgain(10000)) << "never connected";
    }
    void TearDown() override {
        heartbeat.stop();
        PtyFixture::TearDown();
        EXPECT_LT(longestBlock, kMaxBlockMs) << "the window was blocked this long (ms)";
    }
    bool searching() const {
        const SessionStatus st = form->status();
        return !st.portOpen && st.searchArmed;
    }
    /// Connected, and the encoder answers polls again.
    bool pollingAgain(int timeoutMs) {
        if (!QTest::qWaitFor([&] { return connected(); }, timeoutMs)) return false;
        const auto before = host.stats().answered('1');
        return QTest::qWaitFor([&] { return connected() && host.stats().answered('1') > before; },
                               timeoutMs);
    }
    /// The port is closed, and the window shows what the session reported until then.
    bool lost(int timeoutMs = 3000) {
        return QTest::qWaitFor([&] { return !form->status().portOpen; }, timeoutMs) &&
               form->settle();
    }
    void setFault(sim::SimFault f) {
        host.withModel([&](sim::DeviceModel& m, std::uint64_t now) { m.setFault(f, now); });
    }
    /// The end of every trial: searching, or connected and polling again.
    void expectRecovered(int trial) {
        EXPECT_TRUE(pollingAgain(kRecoveryMs) || searching()) << "trial " << trial;
    }
};

TEST_F(FaultMatrix, ReplyFaultsLoseTheEncoderAndFindItAgain) {
    struct Case {
        const char* name;
        sim::FaultMode mode;
        const char* commands;
        bool loses;  ///< whether the window must lose the encoder over it
    };
    // A reply of the right length is taken as it is, so garbage of the right length keeps
    // the polling going (showing nonsense); everything else loses the encoder.
    const Case cases[] = {
        {"silence", sim::FaultMode::Silent, "", true},
        {"short replies", sim::FaultMode::Short, "", true},
        {"late replies", sim::FaultMode::Late, "1", true},
        {"garbage of the right length", sim::FaultMode::Garbage, "13djsta", false},
    };
    start(sim::SimConfig{});
    const int n = std::max(1, trials() / 4);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (int t = 0; t < n; ++t) {
            sim::SimFault f;
            f.mode = k.mode;
            f.commands = k.commands;
            f.forMs = 500;
            setFault(f);
            if (k.loses) {
                EXPECT_TRUE(lost()) << "trial " << t;
                EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
            } else {
                QTest::qWait(600);
                EXPECT_TRUE(connected()) << "trial " << t;
            }
            expectRecovered(t);
        }
    }
}

TEST_F(FaultMatrix, GarbageAtTheWrongRatesIsSkippedUntilTheRightOne) {
    sim::SimConfig cfg;
    cfg.baudRate = 921600;
    start(cfg);
    for (int t = 0; t < trials() / 2; ++t) {
        sim::SimFault f;
        f.mode = sim::FaultMode::Silent;
        f.forMs = 400;
        setFault(f);
        EXPECT_TRUE(lost());
        expectRecovered(t);
        EXPECT_EQ(c().baudRateGroup->itemIndex(), 6);
    }
    EXPECT_GT(host.stats().model.wrongRateBytes, 0u);
}

TEST_F(FaultMatrix, SplitRepliesKeepThePollingGoing) {
    start(sim::SimConfig{});
    sim::SimFault f;
    f.mode = sim::FaultMode::Split;
    f.splitPieces = 3;
    f.splitGapMs = 30;
    setFault(f);
    for (int t = 0; t < trials(); ++t) {
        const auto before = host.stats().answered('a');
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('a') > before; }, 3000));
        EXPECT_TRUE(connected()) << "trial " << t;
    }
    EXPECT_EQ(c().signalLevelLabel->text().toStdString(), "Signal level: 2000");
}

TEST_F(FaultMatrix, UnpluggedCableDuringPollingAndComingBack) {
    start(sim::SimConfig{});
    for (int t = 0; t < trials(); ++t) {
        host.unplug();
        EXPECT_TRUE(lost()) << "trial " << t;
        EXPECT_FALSE(c().readEncoderCheck->isChecked());
        QTest::qWait(50);
        EXPECT_TRUE(searching() || !form->status().portOpen);
        host.replug();
        expectRecovered(t);
    }
}

TEST_F(FaultMatrix, UnpluggedCableInTheMiddleOfAReply) {
    start(sim::SimConfig{});
    sim::SimFault f;
    f.mode = sim::FaultMode::Split;
    f.splitPieces = 3;
    f.splitGapMs = 60;  // a reply takes 120 ms to arrive: room to pull the cable inside it
    setFault(f);
    std::mt19937 random(7);
    for (int t = 0; t < trials(); ++t) {
        const int after = std::uniform_int_distribution<int>(0, 200)(random);
        std::thread puller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(after));
            host.unplug();
        });
        // The window keeps running its event loop while the cable goes.
        QTest::qWait(after + 20);
        puller.join();
        EXPECT_TRUE(lost()) << "trial " << t;
        host.replug();
        expectRecovered(t);
    }
}

TEST_F(FaultMatrix, UnpluggedCableDuringASelfCalibrationWait) {
    sim::SimConfig cfg;
    cfg.selfCalMs.reset();  // the wait runs to its limit unless the cable goes
    start(cfg);
    // A limit well beyond the cable's pull, so that the pull lands in the wait however
    // late a busy machine lets it come.
    c().selfCalTimeoutSpin->setValue(3);
    for (int t = 0; t < std::max(1, trials() / 2); ++t) {
        // The button is enabled only once the encoder is back, a trial may end searching.
        ASSERT_TRUE(pollingAgain(kRecoveryMs)) << "trial " << t;
        const auto started = host.stats().programmed(protocol::kCmdStartSelfCal);
        c().startSelfCalButton->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return host.stats().programmed(protocol::kCmdStartSelfCal) > started; }, 5000))
            << "trial " << t;
        std::thread puller([&] {
            std::this_thread::sleep_for(300ms);
            host.unplug();
            std::this_thread::sleep_for(300ms);
            host.replug();
        });
        EXPECT_TRUE(form->settle(10000));  // the calibration's sequence has ended
        puller.join();
        expectRecovered(t);
    }
}

TEST_F(FaultMatrix, UnpluggedCableDuringARecordingLosesNoRow) {
    start(sim::SimConfig{});
    c().recordDebugCheck->setChecked(true);
    ASSERT_TRUE(form->settle());
    ASSERT_TRUE(form->status().recording);
    for (int t = 0; t < std::max(1, trials() / 2); ++t) {
        const auto before = host.stats().answered('D');
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('D') > before + 2; }, 3000));
        host.unplug();
        EXPECT_TRUE(lost()) << "trial " << t;
        host.replug();
        expectRecovered(t);
        EXPECT_TRUE(form->status().recording);
        // The encoder came back powered up anew, with its debug access locked again.
        c().unlockButton->click();
    }
    c().recordDebugCheck->setChecked(false);
    ASSERT_TRUE(form->settle());
    const auto sent = host.stats().answered('D');
    const long long rows = recordedRows();
    ASSERT_GE(rows, 0) << "expected exactly one recording";
    // Every frame that arrived whole is one row; a frame cut off by the cable is no row.
    EXPECT_LE(static_cast<std::uint64_t>(rows), sent);
    EXPECT_GE(static_cast<std::uint64_t>(rows) + static_cast<std::uint64_t>(trials()), sent);
    EXPECT_GT(rows, 0);
}

TEST_F(FaultMatrix, NoSearchRunsBehindTheCableBoxAndTheNewConnectionStays) {
    start(sim::SimConfig{});
    int boxes = 0;
    for (int t = 0; t < std::max(2, trials() / 4); ++t) {
        // The cable goes; while the user reads "Cable disconnected!" it is plugged in again.
        // No search may run behind the box; once it is closed the search finds the encoder,
        // and no poll step that failed before closes that new connection.
        std::uint64_t searchesBehindBox = 0;
        prompter.whileOpen = [&] {
            host.replug();
            const auto before = host.stats().received('v');
            QTest::qWait(1200);
            searchesBehindBox += host.stats().received('v') - before;
        };
        host.unplug();
        EXPECT_TRUE(lost()) << "trial " << t;
        prompter.whileOpen = nullptr;
        // The box comes when a write finds the cable gone; a poll that was waiting for its
        // answer when the cable went times out instead, and the search takes over.
        if (prompter.boxes.empty()) {
            host.replug();
        } else {
            ++boxes;
            EXPECT_EQ(prompter.boxes.front().text, "Cable disconnected!");
            EXPECT_EQ(searchesBehindBox, 0u) << "trial " << t;
        }
        EXPECT_TRUE(pollingAgain(kRecoveryMs)) << "trial " << t;
        QTest::qWait(500);
        EXPECT_TRUE(connected()) << "trial " << t;
        prompter.boxes.clear();
    }
    if (boxes == 0) GTEST_SKIP() << "no write found the cable gone on this system's terminals";
}

TEST_F(FaultMatrix, ASelfCalibrationEndsAtOnceWhenTheCableGoes) {
    sim::SimConfig cfg;
    cfg.selfCalMs.reset();  // without the cable going, the wait runs its whole 11 s
    start(cfg);
    c().selfCalTimeoutSpin->setValue(10);
    for (int t = 0; t < std::max(1, trials() / 4); ++t) {
        c().startSelfCalButton->click();
        QTest::qWait(400 + 100 * (t % 5));
        host.unplug();
        QElapsedTimer ending;
        ending.start();
        EXPECT_TRUE(form->settle(15000));
        // At the pulled cable, not at the end of the wait's 11 s.
        EXPECT_LT(ending.elapsed(), 8000) << "trial " << t;
        ASSERT_FALSE(prompter.boxes.empty());
        EXPECT_EQ(prompter.boxes.back().text, "Command \"i\" failed!");
        host.replug();
        expectRecovered(t);
        prompter.boxes.clear();
    }
}

}  // namespace
}  // namespace ts::test
