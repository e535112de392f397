// turnscope-cli mount-check as a user runs it: the program against turnscope-sim's off-centre
// ring over a pseudo-terminal, with real time; every way a check ends, and its exit code.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <csignal>
#include <memory>

#include "sim_behind_link.h"

namespace ts::cli {
namespace {

/// The ring: 200 µm on average, closest (180 µm) at 60°, farthest (220 µm) at 240°.
const QStringList kRing{"--air-gap", "200", "--ring-runout", "20", "--ring-closest", "60"};

// Angular distance between two bearings in degrees, with wrap-around: std::remainder maps the
// difference into -180..180 before fabs, so apart(359, 1) is 2, not 358.
double apart(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

using Sim = SimBehindLink;

// What one finished run of the program left behind. exit stays -1 unless the process exited
// normally, so a crash can never match an expected exit code.
struct Ran {
    int exit = -1;
    std::string out;
    std::string err;
};

// Each test gets its own temporary directory holding the pseudo-terminal link to the simulator and
// the service log. Every run in a test writes to the same log, which lets a later history command
// see the checks run earlier in that test, while tests stay apart.
struct MountCheckProgram : ::testing::Test {
    QTemporaryDir dir;
    QString link = QDir(dir.path()).filePath(QStringLiteral("the encoder"));
    QString log = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    std::unique_ptr<Sim> sim;

    // Puts a new simulator behind the link path the program is told to use, replacing any
    // simulator the test started there before.
    void startSim(const QStringList& options) {
        sim = std::make_unique<Sim>(link);
        ASSERT_TRUE(sim->start(options));
    }
    // Runs the program to completion with --log appended, so every command writes into the
    // fixture's log. It allows 10 s to start and 120 s to finish, then reads both streams once the
    // process has ended.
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
    // Pulls the "check" object out of the program's JSON output. Output that does not parse yields
    // an empty object, so the lookups that follow fail their expectations instead of throwing.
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

// The ring runs from 180 to 220 µm, inside the 170..230 window, and its 40 µm spread is under the
// 50 µm variation limit, so the verdict is PASS with exit code 0.
TEST_F(MountCheckProgram, ReportsTheRingAndTheVerdictsItsLimitsCallFor) {
    startSim(QStringList{"--rpm", "10", "--uneven", "0.3"} + kRing);
    const Ran pass = run({"mount-check", "--port", link, "--format", "json", "--gap-min", "170",
                          "--gap-max", "230", "--gap-variation-max", "50", "--signal-min", "500"});
    ASSERT_EQ(pass.exit, 0) << pass.err;
    const QJsonObject check = checkOf(pass.out);
    EXPECT_EQ(check.value("ended").toString(), QStringLiteral("complete"));
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("PASS"));
    const QJsonObject gap = check.value("gap_um").toObject();
    // The 2 µm and 3° tolerances leave room for spread in the measured figures around the ring's
    // 180/220 µm and 60°.
    EXPECT_NEAR(gap.value("min").toDouble(), 180.0, 2.0);
    EXPECT_NEAR(gap.value("max").toDouble(), 220.0, 2.0);
    EXPECT_LT(apart(check.value("once_per_turn").toObject().value("closest_deg").toDouble(), 60.0),
              3.0);
    // Progress lines go to standard error and the report to standard output, so each stream is
    // checked on its own.
    EXPECT_TRUE(has(pass.err, "mount-check: coverage ")) << pass.err;

    // Closer than the ring comes: FAIL, named with the angles where, also when the check
    // ends before it has read every bin.
    const Ran fail = run({"mount-check", "--port", link, "--gap-min", "190", "--timeout", "15"});
    // Exit code 1 is a FAIL. The 15 s timeout may end the check before every bin is read, but the
    // gap had already dropped below 190 µm, so the verdict is still FAIL rather than INCOMPLETE.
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
    // The log holds the three mount-checks run above in this test (PASS, FAIL and the one with no
    // limits), so both verdicts must appear among the history rows.
    EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 4) << history.out;
    EXPECT_TRUE(has(history.out, ",PASS,")) << history.out;
    EXPECT_TRUE(has(history.out, ",FAIL,")) << history.out;
}

// At 3000 rpm with a 3 s timeout no bin gets read, so even with a --gap-min limit there is no
// verdict. Exit code 6 is INCOMPLETE on timeout, and standard error names the missing angles and
// asks for a slower turn.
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
    // Exit code 4 marks a lost connection. Coverage above 5 % shows that the bins read before the
    // cable went are kept in the report, not thrown away.
    EXPECT_EQ(lost.exit, 4) << lost.err;
    const QJsonObject check = checkOf(lost.out);
    EXPECT_EQ(check.value("ended").toString(), QStringLiteral("connection lost"));
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("INCOMPLETE"));
    EXPECT_GT(check.value("coverage_pct").toDouble(), 5.0) << "the bins read are kept";
    EXPECT_TRUE(has(lost.err, "the connection to the encoder was lost")) << lost.err;

    // Another unit on the port searched second: found once the first has gone.
    const QString second = QDir(dir.path()).filePath(QStringLiteral("the other encoder"));
    // The second unit starts first and is given as the second --port. The first simulator is
    // restarted with the same fault, so it goes away after 4 s. The program's search then finds
    // SIM002 on the other port, which ends the check as "another unit" with exit code 4, while the
    // report still names SIM001, the unit the check began on.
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

// The mean gap is 200 µm against a nominal 230, so the readhead should move away by 30 µm. The
// ring's 20 µm runout gives the ring advice of 20 µm at its closest point, 60°.
TEST_F(MountCheckProgram, AdvisesWhereToMoveTheRingAndWhichWayTheReadhead) {
    startSim(QStringList{"--rpm", "10", "--uneven", "0.3"} + kRing);
    // The mean gap is 200 µm; the readhead belongs at 230.
    const Ran r = run({"mount-check", "--port", link, "--format", "json", "--gap-nominal", "230"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const QJsonObject advice = checkOf(r.out).value("advice").toObject();
    const QJsonObject readhead = advice.value("readhead").toObject();
    EXPECT_EQ(readhead.value("direction").toString(), QStringLiteral("away"));
    EXPECT_NEAR(readhead.value("distance_um").toDouble(), 30.0, 2.0);
    EXPECT_EQ(readhead.value("nominal_um").toDouble(), 230.0);
    const QJsonObject ring = advice.value("ring").toObject();
    EXPECT_NEAR(ring.value("distance_um").toDouble(), 20.0, 2.0);
    EXPECT_LT(apart(ring.value("at_deg").toDouble(), 60.0), 3.0);
    // With no roundness fault, the roundness advice is null while the list of advice lines still
    // has three entries.
    EXPECT_TRUE(advice.value("roundness").isNull()) << "a round ring";
    EXPECT_EQ(advice.value("lines").toArray().size(), 3);

    // In words, and the limits' middle as the nominal gap.
    const Ran text = run({"mount-check", "--port", link, "--gap-min", "160", "--gap-max", "230"});
    // With no --gap-nominal, the nominal is the middle of the limits: (160 + 230) / 2 = 195, only
    // 5 µm from the 200 µm mean, so the advice keeps the readhead where it is.
    ASSERT_EQ(text.exit, 0) << text.err;  // a nominal gap of 195 µm, 5 from the mean
    EXPECT_TRUE(has(text.out, "Advice: The ring runs ")) << text.out;
    EXPECT_TRUE(has(text.out,
                    "Advice: Readhead distance: at the nominal gap within the "
                    "estimate: mean gap "))
        << text.out;
    EXPECT_TRUE(has(text.out, "Advice: Roundness: none found")) << text.out;

    // Refused as the window refuses it.
    const Ran outside = run({"mount-check", "--port", link, "--gap-min", "150", "--gap-max", "210",
                             "--gap-nominal", "300"});
    // Exit code 2 is a usage error: 300 lies outside 150..210. The negative nominal on the next
    // line is refused the same way.
    EXPECT_EQ(outside.exit, 2);
    EXPECT_TRUE(has(outside.err, "--gap-nominal is outside --gap-min to --gap-max")) << outside.err;
    const Ran negative = run({"mount-check", "--port", link, "--gap-nominal", "-5"});
    EXPECT_EQ(negative.exit, 2);
}

// At 8 rpm the shaft turns 48° a second, so a 1 s timeout reads roughly that arc, between 10 and
// 60 degrees. That is too little of the turn for a once-per-turn figure, so the amplitude and the
// closest angle are null and there is neither ring nor readhead advice, while the minimum, maximum
// and mean still come from the bins that were read.
TEST_F(MountCheckProgram, FromAFiftiethOfTheTurnNoOncePerTurnFigureAndNoRingAdvice) {
    startSim(QStringList{"--rpm", "8"} + kRing);  // 48 degrees a second
    const Ran r = run({"mount-check", "--port", link, "--format", "json", "--timeout", "1",
                       "--gap-nominal", "200"});
    ASSERT_EQ(r.exit, 6) << r.err;
    const QJsonObject check = checkOf(r.out);
    EXPECT_LE(check.value("read_deg").toInt(), 60);
    EXPECT_GT(check.value("read_deg").toInt(), 10);
    const QJsonObject once = check.value("once_per_turn").toObject();
    EXPECT_TRUE(once.value("amplitude_um").isNull());
    EXPECT_TRUE(once.value("closest_deg").isNull());
    EXPECT_EQ(once.value("needs_more_of_turn"), QJsonValue(true));
    const QJsonObject advice = check.value("advice").toObject();
    EXPECT_TRUE(advice.value("ring").isNull());
    EXPECT_TRUE(advice.value("readhead").isNull());
    const QString note = check.value("notes").toArray().first().toString();
    EXPECT_TRUE(note.startsWith(QStringLiteral("needs more of the turn ("))) << note.toStdString();
    // Minimum, maximum and mean are there, from what was read.
    EXPECT_TRUE(check.value("gap_um").toObject().value("min").isDouble());
}

// At 6 rpm one turn takes 10 s, well inside the 40 s timeout. A 400 ms stop of the program must
// then show up as a pause, not as angles missed because the shaft turned too fast.
TEST_F(MountCheckProgram, AProgramStoppedForAMomentReportsThePauseNotTurnSlower) {
    startSim(QStringList{"--rpm", "6"} + kRing);  // a turn in ten seconds
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TURNSCOPE_CLI),
            {"mount-check", "--port", link, "--format", "json", "--timeout", "40", "--log", log});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Progress lines come on standard error, so that channel is the one waitForReadyRead watches.
    p.setReadChannel(QProcess::StandardError);
    // Its first progress line says the check runs; a moment later it is stopped for 400 ms
    // while the shaft turns on, as a busy computer or a debugger would stop it.
    std::string err;
    // Reading until the first progress line makes sure the stop lands while readings are flowing,
    // not during start-up or the port search.
    while (err.find("mount-check: coverage") == std::string::npos) {
        ASSERT_TRUE(p.waitForReadyRead(30000)) << err;
        err += p.readAllStandardError().toStdString();
    }
    QThread::msleep(1000);
    ::kill(static_cast<pid_t>(p.processId()), SIGSTOP);
    QThread::msleep(400);
    ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
    ASSERT_TRUE(p.waitForFinished(60000));
    // Exit code 0 and "complete" show that the frozen interval was not counted as missing
    // coverage.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject check = checkOf(p.readAllStandardOutput().toStdString());
    EXPECT_EQ(check.value("ended").toString(), QStringLiteral("complete"));
    EXPECT_EQ(check.value("turn_slower"), QJsonValue(false));
    // The lower bound of 350 ms, not 400, leaves slack for timing between the kill calls and the
    // readings.
    EXPECT_GE(check.value("longest_pause_ms").toDouble(), 350.0);
    bool paused = false;
    // Any one note beginning "readings paused for " is enough; other notes may come before or
    // after it.
    for (const QJsonValue& note : check.value("notes").toArray()) {
        paused = paused || note.toString().startsWith(QStringLiteral("readings paused for "));
    }
    EXPECT_TRUE(paused) << QJsonDocument(check.value("notes").toArray()).toJson().toStdString();
}

}  // namespace
}  // namespace ts::cli
