// The mounting check in the window as the program runs it: its session on its own thread, the
// simulated encoder's off-centre ring turning on a pseudo-terminal, real time.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <cmath>

#include "app/mounting_window.h"
#include "e2e/pty_fixture.h"

namespace ts::test {
namespace {

/// The ring of these tests: 200 µm on average, closest (180 µm) at 60°, farthest (220 µm)
/// at 240°.
constexpr double kMeanUm = 200.0;
constexpr double kRunoutUm = 20.0;
constexpr double kClosestDeg = 60.0;

double apart(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

struct MountCheckEndToEnd : ::testing::Test {
    QTemporaryDir dir;
    sim::PtyHost first;
    sim::PtyHost second;
    SteadyClock clock;
    FakePrompter prompter;
    std::unique_ptr<SystemPortCatalog> catalog;
    std::unique_ptr<MainWindow> form;

    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    void TearDown() override {
        form.reset();
        first.stop();
        second.stop();
    }
    /// A unit on the ring, its shaft turned at `rpm`, unevenly as by hand.
    static sim::SimConfig ring(double rpm, const char* serial = "SIM001") {
        sim::SimConfig cfg;
        cfg.serialNumber = serial;
        cfg.speedRpm = rpm;
        cfg.unevenness = 0.3;
        cfg.airGapUm = kMeanUm;
        cfg.ringRunoutUm = kRunoutUm;
        cfg.ringClosestDeg = kClosestDeg;
        return cfg;
    }
    std::string logPath() const {
        return QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    std::string link(const char* name) const {
        return QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString();
    }
    /// Serves `a` (and `b`, searched second, when given) and opens the window with its
    /// mounting check on a connection to `a`.
    void start(sim::SimConfig a, std::optional<sim::SimConfig> b = std::nullopt) {
        a.link = link("first");
        std::string error;
        ASSERT_TRUE(first.start(a, &error)) << error;
        std::vector<std::string> links{a.link};
        if (b) {
            b->link = link("second");
            ASSERT_TRUE(second.start(*b, &error)) << error;
            links.push_back(b->link);
        }
        catalog = std::make_unique<SystemPortCatalog>(links, false);
        form = std::make_unique<MainWindow>(Platform{clock, prompter, *catalog,
                                                     dir.path().toStdString(), "1.0.0.0", "",
                                                     SessionRunner::Mode::Thread, logPath()});
        form->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->status().portOpen && form->controls().readEncoderCheck->isChecked();
            },
            20000));
        ASSERT_TRUE(form->settle());
        form->controls().mountCheckButton->click();
        ASSERT_NE(form->mountingWindow(), nullptr);
    }
    MountingWindow& w() { return *form->mountingWindow(); }
    bool endedWithin(int ms) {
        return QTest::qWaitFor([&] { return !w().running() && w().shown().has_value(); }, ms);
    }
    /// Starts the check and waits until it has read `percent` of the turn.
    void startAndRead(double percent) {
        w().startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return w().running() && w().shown() &&
                       w().shown()->result.coveragePercent >= percent;
            },
            30000));
    }
};

TEST_F(MountCheckEndToEnd, TheWindowReportsTheRingAndItsVerdictDrawingAsTheRepliesCome) {
    start(ring(10.0));
    w().gapMinField()->setValue(170.0);
    w().gapMaxField()->setValue(230.0);
    w().gapVariationField()->setValue(50.0);
    w().signalMinField()->setValue(500);
    w().startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().running(); }, 10000));
    // The reports of what the check read, as they reach the window's thread.
    std::uint64_t reports = 0;
    const auto counting = QObject::connect(&form->session(), &EncoderSession::mountCheckProgress,
                                           form.get(), [&] { ++reports; });
    const std::uint64_t paintings = w().gapPlot()->paintings();
    ASSERT_TRUE(endedWithin(70000));
    QObject::disconnect(counting);
    const mounting::CheckResult& r = w().shown()->result;
    EXPECT_EQ(r.ended, mounting::End::Complete) << w().statusLabel()->text().toStdString();
    // What the model has: within 2 µm, and the closest angle within 3°.
    ASSERT_TRUE(r.figures.gapMin && r.figures.gapMax && r.figures.oncePerTurn);
    EXPECT_NEAR(r.figures.gapMin->value, kMeanUm - kRunoutUm, 2.0);
    EXPECT_NEAR(r.figures.gapMax->value, kMeanUm + kRunoutUm, 2.0);
    EXPECT_LT(apart(r.figures.oncePerTurn->closestDegrees, kClosestDeg), 3.0);
    EXPECT_NEAR(r.figures.oncePerTurn->amplitudeUm, kRunoutUm, 2.0);
    EXPECT_EQ(w().verdictLabel()->text(), QStringLiteral("PASS"));
    EXPECT_TRUE(w().figuresLabel()->text().contains(QStringLiteral("Once per turn: ")));
    // Drawn as the replies came, and never more often than their reports came: how often a
    // second is for scripts/latency to measure, not for a test on a busy machine.
    const std::uint64_t drawn = w().gapPlot()->paintings() - paintings;
    EXPECT_GE(drawn, 2u) << reports << " reports";
    EXPECT_LE(drawn, reports + 1) << drawn << " paintings";
    // A stricter limit calls for another verdict.
    w().gapMinField()->setValue(185.0);
    EXPECT_EQ(w().verdictLabel()->text(), QStringLiteral("FAIL"));

    // The check is in the service log, which turnscope-cli's history lists.
    form.reset();
    QProcess history;
    history.start(QStringLiteral(TURNSCOPE_CLI),
                  {"history", "--log", QString::fromStdString(logPath()), "--action", "mount-check",
                   "--format", "json"});
    ASSERT_TRUE(history.waitForFinished(30000));
    EXPECT_EQ(history.exitCode(), 0) << history.readAllStandardError().toStdString();
    const QList<QByteArray> rows = history.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = QJsonDocument::fromJson(rows[0]).object();
    EXPECT_EQ(row.value("action").toString(), QStringLiteral("mount-check"));
    EXPECT_EQ(row.value("front_end").toString(), QStringLiteral("window"));
    EXPECT_EQ(row.value("serial_number").toString(), QStringLiteral("SIM001"));
    EXPECT_EQ(row.value("result").toString(), QStringLiteral("PASS"));
}

TEST_F(MountCheckEndToEnd, StopIsTakenAtOnceAndAPulledCableEndsItWithWhatItRead) {
    start(ring(10.0));
    startAndRead(10.0);
    w().stopButton()->click();
    // Ended by the stop (between two exchanges), not at the check's own end.
    ASSERT_TRUE(endedWithin(30000));
    EXPECT_EQ(w().shown()->result.ended, mounting::End::Stopped);
    EXPECT_EQ(w().verdictLabel()->text(), QStringLiteral("INCOMPLETE"));

    startAndRead(10.0);
    first.unplug();
    ASSERT_TRUE(endedWithin(30000));
    const mounting::CheckResult& r = w().shown()->result;
    EXPECT_EQ(r.ended, mounting::End::ConnectionLost);
    EXPECT_GE(r.coveragePercent, 10.0) << "the bins read are kept";
    EXPECT_EQ(w().verdictLabel()->text(), QStringLiteral("INCOMPLETE"));
    EXPECT_TRUE(w().statusLabel()->text().startsWith(QStringLiteral("Ended: connection lost")));
    EXPECT_TRUE(w().figuresLabel()->text().contains(QStringLiteral("Air gap min: 1")));
}

TEST_F(MountCheckEndToEnd, AShaftTooFastIsIncompleteWithTheAnglesMissedAndTurnSlower) {
    start(ring(3000.0));
    w().timeoutSpin()->setValue(3);
    w().startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().running(); }, 10000));
    ASSERT_TRUE(endedWithin(20000));
    const mounting::CheckResult& r = w().shown()->result;
    EXPECT_EQ(r.ended, mounting::End::Timeout);
    EXPECT_TRUE(r.turnSlower);
    EXPECT_EQ(w().verdictLabel()->text(), QStringLiteral("INCOMPLETE"));
    const QString status = w().statusLabel()->text();
    EXPECT_TRUE(status.contains(QStringLiteral("Not read: 0-359\u00B0"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Turn slower: at most "))) << status.toStdString();
}

TEST_F(MountCheckEndToEnd, AnotherUnitAfterTheLossEndsItAsASwap) {
    // The search tries the first unit's port first: the other one is found only once the
    // first has gone.
    start(ring(10.0), ring(10.0, "SIM002"));
    startAndRead(10.0);
    first.unplug();
    ASSERT_TRUE(endedWithin(30000));
    const MountCheckReport& report = *w().shown();
    EXPECT_EQ(report.result.ended, mounting::End::AnotherUnit);
    EXPECT_EQ(report.encoder.serialNumber, "SIM001") << "the result names the unit it read";
    EXPECT_GE(report.result.coveragePercent, 10.0);
    EXPECT_TRUE(w().statusLabel()->text().startsWith(QStringLiteral("Ended: another unit")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w().encoderLabel()->text().contains(QStringLiteral("SIM002")); }, 5000));
}

}  // namespace
}  // namespace ts::test
