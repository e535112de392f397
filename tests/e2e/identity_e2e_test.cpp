// The encoder the user meant, with the window as the program runs it and two simulated
// encoders on pseudo-terminals: clicks reach only the encoder they were given for, another
// unit is announced, and closing lets a zero that has begun reach the line whole.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

struct IdentityEndToEnd : ::testing::Test {
    QTemporaryDir dir;
    sim::PtyHost first;
    sim::PtyHost second;
    SteadyClock clock;
    FakePrompter prompter;
    std::unique_ptr<SystemPortCatalog> catalog;
    std::unique_ptr<MainWindow> form;

    static sim::SimConfig unit(const char* serial) {
        sim::SimConfig cfg;
        cfg.serialNumber = serial;
        cfg.speedRpm = 0;
        cfg.startPosition = 4000;
        cfg.startupStatus = 0;
        // A busy machine may hold the program between two bytes of a frame for longer than
        // an encoder waits: what these tests count must not depend on it.
        cfg.frameGapMs = 2000;
        return cfg;
    }
    std::string logPath() const {
        return QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    std::string link(const char* name) const {
        return QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString();
    }
    /// Serves the two encoders and opens the window, which searches the first one first.
    void start(sim::SimConfig a, sim::SimConfig b) {
        a.link = link("first");
        b.link = link("second");
        std::string error;
        ASSERT_TRUE(first.start(a, &error)) << error;
        ASSERT_TRUE(second.start(b, &error)) << error;
        catalog =
            std::make_unique<SystemPortCatalog>(std::vector<std::string>{a.link, b.link}, false);
        form = std::make_unique<MainWindow>(Platform{clock, prompter, *catalog,
                                                     dir.path().toStdString(), "1.0.0.0", "",
                                                     SessionRunner::Mode::Thread, logPath()});
    }
    void TearDown() override {
        form.reset();
        first.stop();
        second.stop();
    }
    const Controls& c() const { return form->controls(); }
    /// Waits until `host` has answered a poll: the window has a position to zero at.
    static bool polled(const sim::PtyHost& host) {
        return host.waitForStats([](const sim::SimStats& s) { return s.answered('1') >= 1; },
                                 std::chrono::milliseconds(5000));
    }
    bool showsEncoder(const char* serial) const {
        return form->status().portOpen && c().readEncoderCheck->isChecked() &&
               c().encoderInfoLabel->text().contains(QString::fromLatin1(serial));
    }
    static std::uint64_t changesReceived(const sim::PtyHost& host) {
        const sim::SimStats s = host.stats();
        return s.programmed('Z') + s.programmed('M') + s.programmed('c') + s.programmed('r') +
               s.programmed('b') + s.programmed('p') + s.programmed('A');
    }
    std::vector<std::string> boxesContaining(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& b : prompter.boxes) {
            if (b.text.find(part) != std::string::npos) out.push_back(b.text);
        }
        return out;
    }
};

TEST_F(IdentityEndToEnd, AClickWhileNotConnectedSendsNothingToTheEncoderFoundNext) {
    // The first port is silent: the search spends two seconds there while the window shows
    // "not connected".
    sim::SimConfig silent = unit("SIM001");
    silent.fault.mode = sim::FaultMode::Silent;
    silent.wrongRate = sim::WrongRateMode::Silence;
    start(silent, unit("SIM002"));
    QTest::qWait(500);
    ASSERT_FALSE(showsEncoder("SIM002"));
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
    EXPECT_FALSE(c().zeroHereButton->isEnabled());
    c().zeroHereButton->click();  // a disabled button takes no click
    // A click that reaches the window all the same (given before the connection went).
    form->zeroHere();
    form->resetFactory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsEncoder("SIM002"); }, 15000));
    ASSERT_TRUE(form->settle());
    EXPECT_TRUE(c().zeroHereButton->isEnabled());
    const auto refused = boxesContaining("nothing was sent, no encoder was connected");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].rfind("Set zero here: ", 0), 0u);
    EXPECT_EQ(refused[1].rfind("Reset to Factory: ", 0), 0u);
    EXPECT_EQ(changesReceived(second), 0u);
    EXPECT_EQ(changesReceived(first), 0u);
}

TEST_F(IdentityEndToEnd, ADoubleClickRunsResetToFactoryOnce) {
    sim::SimConfig gone = unit("SIM009");
    gone.fault.mode = sim::FaultMode::Unplugged;
    start(unit("SIM001"), gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsEncoder("SIM001"); }, 15000));
    c().resetFactoryButton->click();
    c().resetFactoryButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.boxes.empty(); }, 5000));
    ASSERT_TRUE(form->settle());
    QTest::qWait(300);
    ASSERT_TRUE(form->settle());
    EXPECT_EQ(first.stats().programmed('r'), 1u);
    EXPECT_EQ(
        prompter.texts(),
        std::vector<std::string>{"Reset finished. It is recommended to power-cycle the encoder."});
}

TEST_F(IdentityEndToEnd, AnotherEncoderAfterAReplugIsAnnouncedAndGetsNothingMeantForTheFirst) {
    sim::SimConfig a = unit("SIM001");
    a.selfCalMs.reset();  // a calibration that waits its whole time-out
    sim::SimConfig b = unit("SIM002");
    b.fault.mode = sim::FaultMode::Unplugged;
    b.fault.forMs = 3000;  // comes up three seconds after the start
    start(a, b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsEncoder("SIM001"); }, 15000));
    // While SIM001 calibrates, the user clicks "Set zero here" for it; then SIM001 goes and
    // SIM002 is there instead.
    c().selfCalTimeoutSpin->setValue(6);
    c().startSelfCalButton->click();
    QTest::qWait(300);
    c().zeroHereButton->click();
    // The reference status has been read: the calibration is under way.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c().selfCalResultLabel->text().startsWith(QStringLiteral("Counter: ")); },
        10000));
    first.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsEncoder("SIM002"); }, 20000));
    ASSERT_TRUE(form->settle());
    EXPECT_EQ(changesReceived(second), 0u);
    EXPECT_EQ(first.stats().programmed('Z'), 0u);
    EXPECT_EQ(boxesContaining("Another encoder is connected: s/n SIM002").size(), 1u);
    EXPECT_EQ(boxesContaining("Set zero here: nothing was sent").size(), 1u);
    EXPECT_TRUE(
        c().encoderInfoLabel->text().contains(QStringLiteral("(another unit, was SIM001)")));
    // What is clicked now is for SIM002.
    prompter.boxes.clear();
    c().resetStatusButton->click();
    ASSERT_TRUE(second.waitForStats([](const sim::SimStats& s) { return s.programmed('b') == 1; },
                                    std::chrono::milliseconds(5000)));
}

TEST_F(IdentityEndToEnd, ClosingDuringSetZeroHereLetsTheWholeSequenceReachTheLine) {
    sim::SimConfig gone = unit("SIM009");
    gone.fault.mode = sim::FaultMode::Unplugged;
    start(unit("SIM001"), gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsEncoder("SIM001"); }, 15000));
    ASSERT_TRUE(polled(first));
    c().zeroHereButton->click();
    ASSERT_TRUE(first.waitForStats([](const sim::SimStats& s) { return s.programmed('Z') >= 1; },
                                   std::chrono::milliseconds(5000)));
    QElapsedTimer closing;
    closing.start();
    form->close();
    const qint64 took = closing.elapsed();
    // Both offsets, the save and the three multiturn zeros, with seven pauses of 100 ms.
    EXPECT_TRUE(first.waitForStats(
        [](const sim::SimStats& s) {
            return s.programmed('Z') == 2 && s.programmed('M') == 3 && s.programmed('c') == 1;
        },
        std::chrono::milliseconds(5000)));
    EXPECT_GE(took, 500);
    EXPECT_FALSE(form->runner().abandoned()) << "ended within the close's limit";
}

TEST_F(IdentityEndToEnd, TheWindowsChangesAreInTheServiceLogThatTurnscopeCliReads) {
    sim::SimConfig a = unit("SIM001");
    a.selfCalMs = 800;
    sim::SimConfig gone = unit("SIM009");
    gone.fault.mode = sim::FaultMode::Unplugged;
    start(a, gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsEncoder("SIM001"); }, 15000));
    ASSERT_TRUE(polled(first));
    c().zeroHereButton->click();
    c().startSelfCalButton->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c().selfCalResultLabel->text().contains(QStringLiteral("Ring")); }, 20000));
    form.reset();

    QProcess history;
    history.start(QStringLiteral(TURNSCOPE_CLI),
                  {"history", "--log", QString::fromStdString(logPath()), "--serial", "SIM001",
                   "--format", "json"});
    ASSERT_TRUE(history.waitForFinished(30000));
    EXPECT_EQ(history.exitCode(), 0) << history.readAllStandardError().toStdString();
    const QList<QByteArray> rows = history.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject zero = QJsonDocument::fromJson(rows[0]).object();
    const QJsonObject cal = QJsonDocument::fromJson(rows[1]).object();
    EXPECT_EQ(zero.value("action").toString(), QStringLiteral("zero"));
    EXPECT_EQ(zero.value("front_end").toString(), QStringLiteral("window"));
    EXPECT_EQ(zero.value("result").toString(), QStringLiteral("done"));
    EXPECT_TRUE(zero.value("after").toString().contains(QStringLiteral("\"position_counts\":0")))
        << rows[0].toStdString();
    EXPECT_EQ(cal.value("action").toString(), QStringLiteral("selfcal"));
    EXPECT_EQ(cal.value("result").toString(), QStringLiteral("done"));
    EXPECT_TRUE(cal.value("after").toString().contains(QStringLiteral("\"successful\":true")))
        << rows[1].toStdString();
}

}  // namespace
}  // namespace ts::test
