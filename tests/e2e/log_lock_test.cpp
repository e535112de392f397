// The service log held by another program, with the window as the program runs it: polling
// and the window go on, a change waits a second at most for the log and is made with one
// report, and closing while a change waits for its intent sends nothing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

struct LockedLog : ::testing::Test {
    QTemporaryDir dir;
    sim::PtyHost host;
    SteadyClock clock;
    FakePrompter prompter;
    std::unique_ptr<SystemPortCatalog> catalog;
    std::unique_ptr<MainWindow> form;
    QProcess locker;

    std::string logPath() const {
        return QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    void SetUp() override {
        sim::SimConfig cfg;
        cfg.speedRpm = 0;
        cfg.startPosition = 4000;
        cfg.startupStatus = 0;
        cfg.frameGapMs = 2000;
        cfg.link = QDir(dir.path()).filePath(QStringLiteral("the encoder")).toStdString();
        std::string error;
        ASSERT_TRUE(host.start(cfg, &error)) << error;
        catalog = std::make_unique<SystemPortCatalog>(std::vector<std::string>{cfg.link}, false);
        form = std::make_unique<MainWindow>(Platform{clock, prompter, *catalog,
                                                     dir.path().toStdString(), "1.0.0.0", "",
                                                     SessionRunner::Mode::Thread, logPath()});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form->status().portOpen && c().readEncoderCheck->isChecked(); }, 20000));
        // Another program takes the log's lock and keeps it.
        locker.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/service_log_writer"),
            {QString::fromStdString(logPath()), QStringLiteral("lock"), QStringLiteral("-")});
        ASSERT_TRUE(locker.waitForStarted(10000));
        while (!locker.canReadLine()) ASSERT_TRUE(locker.waitForReadyRead(30000));
        ASSERT_EQ(locker.readLine().trimmed(), "locked");
    }
    void TearDown() override {
        locker.kill();
        locker.waitForFinished(10000);
        form.reset();
        host.stop();
    }
    const Controls& c() const { return form->controls(); }
    std::uint64_t polls() const { return host.stats().received('1'); }
};

TEST_F(LockedLog, PollingGoesOnAndTheChangeIsMadeWithOneReportWithinTheBound) {
    for (int change = 1; change <= 2; ++change) {
        SCOPED_TRACE(change);
        QElapsedTimer took;
        took.start();
        c().resetStatusButton->click();
        // The window hands it over and goes on: the change still waits for the log.
        EXPECT_LT(host.stats().programmed('b'), std::uint64_t(change));
        // The other program holds the lock for good: the change is made only because its
        // wait for the log is bounded.
        ASSERT_TRUE(host.waitForStats(
            [&](const sim::SimStats& s) { return s.programmed('b') == std::uint64_t(change); },
            std::chrono::milliseconds(30000)));
        EXPECT_GE(took.elapsed(), 800);  // it waited for the log
        // Polling goes on after it.
        const std::uint64_t before = polls();
        ASSERT_TRUE(host.waitForStats(
            [&](const sim::SimStats& s) { return s.received('1') >= before + 10; },
            std::chrono::milliseconds(5000)));
        ASSERT_TRUE(form->settle());
    }
    // Reported once, naming the other program's lock.
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    EXPECT_EQ(prompter.boxes[0].text.rfind("The service log cannot be written: cannot write the "
                                           "service log " +
                                               logPath() + ": locked by another program",
                                           0),
              0u)
        << prompter.boxes[0].text;
}

TEST_F(LockedLog, ClosingWhileAChangeWaitsForItsIntentSendsNothing) {
    c().zeroHereButton->click();
    QTest::qWait(300);  // the zero waits for the log's lock
    form->close();
    EXPECT_FALSE(form->runner().abandoned()) << "ended within the close's limit";
    QTest::qWait(300);
    const sim::SimStats s = host.stats();
    EXPECT_EQ(s.programmed('Z') + s.programmed('M') + s.programmed('c'), 0u);
}

}  // namespace
}  // namespace ts::test
