// turnscope-cli mount-check as a user runs it: the program against turnscope-sim's off-centre
// ring over a pseudo-terminal, with real time; every way a check ends, and its exit code.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace ts::cli {
namespace {

/// The ring: 200 µm on average, closest (180 µm) at 60°, farthest (220 µm) at 240°.
const QStringList kRing{"--air-gap", "200", "--ring-runout", "20", "--ring-closest", "60"};

double apart(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

/// turnscope-sim behind a link; stopped (SIGTERM) when it goes.
class Sim {
  public:
    explicit Sim(QString link) : link_(std::move(link)) {}
    ~Sim() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    bool start(const QStringList& options) {
        process_.start(QStringLiteral(TURNSCOPE_SIM), QStringList{"--link", link_} + options);
        if (!process_.waitForStarted(10000)) return false;
        // Its first line is the device: the link is in place by then.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) return false;
        }
        return true;
    }

  private:
    QString link_;
    QProcess process_;
};

struct Ran {
    int exit = -1;
    std::string out;
    std::string err;
};

struct MountCheckProgram : ::testing::Test {
    QTemporaryDir dir;
    QString link = QDir(dir.path()).filePath(QStringLiteral("the encoder"));
    QString log = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    std::unique_ptr<Sim> sim;

    void startSim(const QStringList& options) {
        sim = std::make_unique<Sim>(link);
        ASSERT_TRUE(sim->start(options));
    }
    Ran run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TURNSCOPE_CLI), args + QStringList{"--log", log});
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(p.waitForFinished(120000));
        Ran r;
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    static QJsonObject checkOf(const std::string& json) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(json))
            .object()
            .value("check")
            .toObject();
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(MountCheckProgram, ReportsTheRingAndTheVerdictsItsLimitsCallFor) {
    startSim(QStringList{"--rpm", "10", "--uneven", "0.3"} + kRing);
    const Ran pass = run({"mount-check", "--port", link, "--format", "json", "--gap-min", "170",
                          "--gap-max", "230", "--gap-variation-max", "50", "--signal-min", "500"});
    ASSERT_EQ(pass.exit, 0) << pass.err;
    const QJsonObject check = checkOf(pass.out);
    EXPECT_EQ(check.value("ended").toString(), QStringLiteral("complete"));
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("PASS"));
    const QJsonObject gap = check.value("gap_um").toObject();
    EXPECT_NEAR(gap.value("min").toDouble(), 180.0, 2.0);
    EXPECT_NEAR(gap.value("max").toDouble(), 220.0, 2.0);
    EXPECT_LT(apart(check.value("once_per_turn").toObject().value("closest_deg").toDouble(), 60.0),
              3.0);
    EXPECT_TRUE(has(pass.err, "mount-check: coverage ")) << pass.err;

    // Closer than the ring comes: FAIL, named with the angles where, also when the check
    // ends before it has read every bin.
    const Ran fail = run({"mount-check", "--port", link, "--gap-min", "190", "--timeout", "15"});
    EXPECT_EQ(fail.exit, 1) << fail.err;
    EXPECT_TRUE(has(fail.out, "Verdict: FAIL\n")) << fail.out;
    EXPECT_TRUE(has(fail.out, "Failed: air gap below 190.0 \u00B5m at ")) << fail.out;
    EXPECT_TRUE(has(fail.out, "Serial number: SIM001\n")) << fail.out;

    // No limit: figures, no verdict, exit code 0; the bins as CSV.
    const Ran csv = run({"mount-check", "--port", link, "--format", "csv"});
    EXPECT_EQ(csv.exit, 0) << csv.err;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 361);

    // Each check is in the log; history lists them with their verdicts.
    const Ran history = run({"history", "--action", "mount-check", "--format", "csv"});
    ASSERT_EQ(history.exit, 0) << history.err;
    EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 4) << history.out;
    EXPECT_TRUE(has(history.out, ",PASS,")) << history.out;
    EXPECT_TRUE(has(history.out, ",FAIL,")) << history.out;
}

TEST_F(MountCheckProgram, AShaftTooFastIsIncompleteWithTheMissingAnglesAndTurnSlower) {
    startSim(QStringList{"--rpm", "3000"} + kRing);
    const Ran r = run({"mount-check", "--port", link, "--timeout", "3", "--gap-min", "100"});
    EXPECT_EQ(r.exit, 6) << r.err;
    EXPECT_TRUE(has(r.out, "Verdict: INCOMPLETE\nEnded: timeout\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Coverage: 0.0 % (not read: 0-359\u00B0)")) << r.out;
    EXPECT_TRUE(has(r.err, "turnscope-cli: Turn slower: at most ")) << r.err;
    EXPECT_TRUE(has(r.err, "turnscope-cli: not read: 0-359\u00B0")) << r.err;
}

TEST_F(MountCheckProgram, APulledCableEndsItWithWhatItReadAndASwapAsAnotherUnit) {
    // The cable goes four seconds after the simulator's start, a second or more into the check.
    startSim(QStringList{"--rpm", "10", "--fault", "unplugged", "--fault-after-ms", "4000"} +
             kRing);
    const Ran lost = run({"mount-check", "--port", link, "--format", "json"});
    EXPECT_EQ(lost.exit, 4) << lost.err;
    const QJsonObject check = checkOf(lost.out);
    EXPECT_EQ(check.value("ended").toString(), QStringLiteral("connection lost"));
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("INCOMPLETE"));
    EXPECT_GT(check.value("coverage_pct").toDouble(), 5.0) << "the bins read are kept";
    EXPECT_TRUE(has(lost.err, "the connection to the encoder was lost")) << lost.err;

    // Another unit on the port searched second: found once the first has gone.
    const QString second = QDir(dir.path()).filePath(QStringLiteral("the other encoder"));
    Sim other(second);
    ASSERT_TRUE(other.start(QStringList{"--serial", "SIM002", "--rpm", "10"} + kRing));
    startSim(QStringList{"--rpm", "10", "--fault", "unplugged", "--fault-after-ms", "4000"} +
             kRing);
    const Ran swapped = run({"mount-check", "--port", link, "--port", second});
    EXPECT_EQ(swapped.exit, 4) << swapped.err;
    EXPECT_TRUE(has(swapped.out, "Ended: another unit\n")) << swapped.out;
    EXPECT_TRUE(has(swapped.out, "Serial number: SIM001\n")) << swapped.out;
    EXPECT_TRUE(has(swapped.err, "the encoder found again is s/n SIM002")) << swapped.err;
}

}  // namespace
}  // namespace ts::cli
