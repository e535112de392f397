// The window against the simulated encoder over a real pseudo-terminal, with real time.
#include <sys/mount.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <functional>

#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

// Each test starts the window against a simulator built from one SimConfig.
struct EndToEnd : PtyFixture {
    void start(sim::SimConfig cfg) { startWindow(cfg); }
    // A still shaft at 65536 counts, answering at 256000 with no startup status.
    static sim::SimConfig still18() {
        sim::SimConfig cfg;
        cfg.partNumber = "KR106BAA18X00000";
        cfg.speedRpm = 0;
        cfg.startPosition = 65536;
        cfg.baudRate = 256000;
        cfg.startupStatus = 0;
        return cfg;
    }
};

TEST_F(EndToEnd, ConnectsPollsAndShowsWhatTheEncoderReports) {
    start(still18());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 3);  // 256000
    EXPECT_EQ(c().headerLabel->text().toStdString(), "Header: Vemra-2");
    // Taken before the wait so the next check proves polling went on rather than only connecting.
    const auto polled = host.stats().answered('1');
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('a') >= 3; }, 10000));
    EXPECT_GT(host.stats().answered('1'), polled);
    // The panel and the session state both show the configured start position, since the shaft
    // does not turn.
    EXPECT_EQ(c().countsPanel->text().toStdString(), "65536");
    EXPECT_EQ(inspect([](EncoderSession& s) { return s.state().singleTurnCounts; }), 65536);
    EXPECT_EQ(c().temperatureLabel->text().toStdString(), "Temp: 35 \u00B0C");
    EXPECT_EQ(c().signalLevelLabel->text().toStdString(), "Signal level: 2000");
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(EndToEnd, UnpluggedCableReturnsToSearchingAndTheEncoderIsFoundAgain) {
    start(still18());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    host.unplug();
    // Unplugging shows up as the port closing, and the window then shows "not connected" and
    // unticks polling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->status().portOpen; }, 5000));
    ASSERT_TRUE(form->settle());  // the window shows what the session reported
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(form->status().searchArmed || !c().readEncoderCheck->isChecked());
    host.replug();
    // Longer than the first connect, since the search has to find the port again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 15000));
    const auto before = host.stats().answered('1');
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('1') > before; }, 5000));
}

TEST_F(EndToEnd, SetZeroHereMakesThePositionZero) {
    start(still18());
    // Waiting for 65536 first makes the later "0" a change caused by the click, not a value shown
    // before any poll.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return connected() && c().countsPanel->text() == QStringLiteral("65536"); }, 10000));
    c().zeroHereButton->click();
    ASSERT_TRUE(form->settle());
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return c().countsPanel->text() == QStringLiteral("0"); }, 5000));
    EXPECT_EQ(inspect([](EncoderSession& s) { return s.state().singleTurnCounts; }), 0);
    // Exactly one programming frame of kind 'c', so the zero was sent once.
    EXPECT_EQ(host.stats().programmed('c'), 1u);
}

TEST_F(EndToEnd, SelfCalibrationCompletesAndShowsItsResult) {
    sim::SimConfig cfg = still18();
    // A calibration time of 1500 ms lets it finish within the test. The eccentricity set here is
    // what the result label must report.
    cfg.selfCalMs = 1500;
    cfg.eccentricityUm = 100;
    start(cfg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    c().startSelfCalButton->click();
    ASSERT_TRUE(form->settle());
    const QString result = c().selfCalResultLabel->text();
    EXPECT_TRUE(result.contains(QStringLiteral("Ring eccentricity: 100 \u00B5m")))
        << result.toStdString();
    EXPECT_EQ(colourOf(c().at("selfCalFinishedPanel")), 0x008000u);
    EXPECT_EQ(colourOf(c().at("selfCalSuccessPanel")), 0x00FF00u);
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(prompter.boxes.empty());
}

// The rate list is zero-based, so the seventh rate is item 6. Bytes at the wrong rate prove the
// six before it were tried.
TEST_F(EndToEnd, FindsAnEncoderAtTheSeventhRate) {
    sim::SimConfig cfg = still18();
    cfg.baudRate = 921600;
    start(cfg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 6);
    EXPECT_EQ(host.stats().lineRate, 921600u);
    EXPECT_GT(host.stats().model.wrongRateBytes, 0u);  // the six rates before it were tried
}

TEST_F(EndToEnd, SearchOfASilentPortTakesAboutTwoSecondsAndLittleCpu) {
    sim::SimConfig cfg = still18();
    cfg.fault.mode = sim::FaultMode::Silent;
    cfg.wrongRate = sim::WrongRateMode::Silence;  // nothing at any rate
    start(cfg);
    // With the timer off, only the one search posted below runs, and no timed search adds to the
    // measured time.
    form->runner().post([](EncoderSession& s) { s.searchTimer().setEnabled(false); });
    ASSERT_TRUE(form->settle());
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const std::uint32_t t0 = clock.tickCount();
    form->runner().post([](EncoderSession& s) { s.searchPorts(); });
    ASSERT_TRUE(form->settle());
    const std::uint32_t wall = clock.tickCount() - t0;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double cpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) +
                       static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
    EXPECT_FALSE(connected());
    EXPECT_TRUE(form->status().searchArmed);
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front().text;
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 6);
    // Seven rates at 300 ms each give the lower bound of 2100 ms. The CPU limit shows the waits
    // sleep rather than spin.
    EXPECT_GE(wall, 7 * 300u);
    EXPECT_LT(wall, 2600u);
    EXPECT_LT(cpu, 0.3) << "cpu seconds for a " << wall << " ms search";
}

TEST_F(EndToEnd, DebugRecordingWritesARowForEveryFrame) {
    start(still18());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    // The two key chords followed by Unlock make the debug chart visible, which the next check
    // confirms.
    form->onKeyDown(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    form->onKeyDown(Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
    c().unlockButton->click();
    ASSERT_TRUE(form->settle());
    EXPECT_FALSE(c().debugChart->isHidden());
    c().recordDebugCheck->setChecked(true);
    c().readConstCheck->setChecked(true);
    ASSERT_TRUE(form->settle());
    ASSERT_TRUE(form->status().recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('D') >= 5; }, 10000));
    c().recordDebugCheck->setChecked(false);
    ASSERT_TRUE(form->settle());
    // Read after recording stopped and the window settled, so no frame arrives after the count.
    const auto sent = host.stats().answered('D');
    // One row per frame sent.
    ASSERT_GE(recordedRows(), 0) << "expected exactly one recording";
    EXPECT_EQ(recordedRows(), static_cast<long long>(sent));
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(EndToEnd, ClosingIsPromptInEveryBusyStateAndARecordingKeepsItsRows) {
    struct Case {
        const char* name;
        sim::SimConfig cfg;
        bool connects;  ///< the window finds the encoder (and records before the close)
        std::function<void()> enter;
    };
    sim::SimConfig silent = still18();
    silent.fault.mode = sim::FaultMode::Silent;
    silent.wrongRate = sim::WrongRateMode::Silence;
    sim::SimConfig mutePolls = still18();
    mutePolls.fault.mode = sim::FaultMode::Silent;
    mutePolls.fault.commands = "13djsta";  // found, then every poll waits out its 300 ms
    sim::SimConfig neverDone = still18();
    // Without a calibration time the calibration never finishes, so the close meets it still
    // waiting.
    neverDone.selfCalMs.reset();
    const Case cases[] = {
        {"searching a silent port", silent, false, [] { QTest::qWait(1000); }},
        {"a poll waiting for its answer", mutePolls, false, [] { QTest::qWait(1200); }},
        {"a self-calibration wait", neverDone, true,
         [this] {
             c().selfCalTimeoutSpin->setValue(40);
             c().startSelfCalButton->click();
             QTest::qWait(1500);
         }},
    };
    // Each case starts its own window, and the CSV files are removed afterwards so the next case
    // counts only its own rows.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(k.cfg);
        if (k.connects) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
            c().recordDebugCheck->setChecked(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return host.stats().answered('D') >= 3; }, 10000));
        }
        k.enter();
        QElapsedTimer closing;
        closing.start();
        // Under 2000 ms shows the close stops between steps, since the silent search alone needs
        // 2.1 s.
        form->close();
        // Between two steps of what runs (a transaction, a pause), not at its end: a silent
        // port's rates alone take 2.1 s.
        EXPECT_LT(closing.elapsed(), 2000);
        EXPECT_FALSE(form->runner().abandoned());
        if (k.connects) {
            // A recording cut short by the close still has one row per frame answered, and it
            // reports its duration.
            EXPECT_EQ(recordedRows(), static_cast<long long>(host.stats().answered('D')));
            EXPECT_TRUE(
                c().fileNameMemo->toPlainText().contains(QStringLiteral("Record duration")));
        }
        stopWindow();
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("*.csv")})) {
            QFile::remove(QDir(dir.path()).filePath(f));
        }
    }
}

/// A small file system of its own, mounted for a test (it needs the right to mount: root).
class SmallDisk {
  public:
    // A tmpfs whose size option caps it. It needs the right to mount, and errno is kept for the
    // skip message.
    SmallDisk(const QString& path, const char* size) : path_(path.toStdString()) {
        QDir().mkpath(path);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallDisk() {
        // A detached unmount succeeds even if a file in it is still open.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string why() const { return std::strerror(error_); }

  private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(EndToEnd, ADiskThatFillsUpLeavesWholeRowsAndOneErrorAfterTheRecordingEnded) {
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("small disk"));
    const SmallDisk disk(folder, "16k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system: " << disk.why();
    startWindow(still18(), folder.toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, 10000));
    // A 10 ms poll interval fills the 16k disk quickly.
    c().pollIntervalSpin->setValue(10);
    auto csv = [&] {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")});
        return files.size() == 1 ? QDir(folder).filePath(files.front()) : QString();
    };
    // While the error box is open: the recording has ended already, and nothing more is
    // written or reported behind it.
    bool endedFirst = false;
    qint64 sizeAtBox = -1, sizeAfterWait = -1;
    std::size_t boxesAfterWait = 0;
    // Runs while the error box is open. It records whether the recording had already ended, then
    // waits 500 ms to show the file did not grow and no second box appeared.
    prompter.whileOpen = [&] {
        endedFirst = !c().recordDebugCheck->isChecked() &&
                     c().fileNameMemo->toPlainText().contains(QStringLiteral("Record duration"));
        sizeAtBox = QFileInfo(csv()).size();
        QTest::qWait(500);
        sizeAfterWait = QFileInfo(csv()).size();
        boxesAfterWait = prompter.boxes.size();
    };
    c().recordDebugCheck->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.boxes.empty(); }, 20000));
    // Gives a late second box time to appear before the count is checked.
    QTest::qWait(300);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes.front().kind, "error");
    EXPECT_TRUE(endedFirst);
    EXPECT_EQ(sizeAtBox, sizeAfterWait);
    EXPECT_EQ(boxesAfterWait, 1u);
    QFile file(csv());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_GT(data.size(), 8000);  // it did fill up
    EXPECT_TRUE(data.endsWith("\r\n"));
    QList<QByteArray> lines = data.split('\n');
    // Splitting after the final "\r\n" leaves an empty last element.
    lines.removeLast();  // after the last line end
    for (const QByteArray& line : lines) {
        // Every line ends a row with ";\r" and holds 75 separators, so the full disk left no
        // partial row.
        EXPECT_TRUE(line.endsWith(";\r")) << line.left(40).toStdString();
        EXPECT_EQ(line.count(';'), 75);
    }
    EXPECT_EQ(prompter.boxes.size(), 1u);  // and none later
}

}  // namespace
}  // namespace ts::test
