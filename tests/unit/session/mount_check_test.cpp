// The mounting check in the session, inline with a fake clock and the simulated encoder on a
// fake line: what goes out on the line, what is reported and logged, and every way it ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "session_fixture.h"
#include "support/sequences.h"

namespace ts::test {
namespace {

// Tests the mounting check that EncoderSession runs on a fake line, with the simulated encoder and
// a fake clock. The fixture builds a session whose service log goes to a temporary directory and
// records every progress, ended and poll report it emits. connect() finds and reads an encoder and
// then clears the line's command record. Each test starts a check with startMountCheck, drives its
// queued exchanges through processEvents, and then checks the final report, the bytes written and
// the JSON log lines. A derived fixture adds two more owners to test who holds the line, refusals,
// waiting checks and shutdown.
struct MountCheck : SessionFixture {
    // A new fixture is made for each test, so each test logs to its own empty directory and
    // logLines() sees only that test's lines.
    QTemporaryDir logDir;
    /// Whose checks these are.
    const RequestOwner owner = RequestOwner::make("the test");
    // Filled by the signal handlers set up in SetUp. Tests index these by arrival order and clear
    // them between phases.
    std::vector<MountCheckReport> progress;
    std::vector<MountCheckReport> ended;
    std::vector<PollReport> polled;

    // The log path must be set on the platform before the session is built. The signals are
    // connected before any check starts, so no report is lost.
    void SetUp() override {
        SessionPlatform platform{clock, catalog, folder};
        platform.serviceLogPath = logPath();
        session = std::make_unique<EncoderSession>(platform);
        QObject::connect(session.get(), &EncoderSession::mountCheckProgress,
                         [this](const MountCheckReport& r) { progress.push_back(r); });
        QObject::connect(session.get(), &EncoderSession::mountCheckEnded,
                         [this](const MountCheckReport& r) { ended.push_back(r); });
        QObject::connect(session.get(), &EncoderSession::polled,
                         [this](const PollReport& r) { polled.push_back(r); });
    }
    // This is the same path given to the platform and read back by logLines(), so both always
    // point at one file.
    std::string logPath() const {
        return QDir(logDir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    /// A ring 200 µm from the readhead on average, closest (185 µm) at 135°, on a shaft
    /// turning a turn a second: the check reads a third of a degree an exchange.
    static sim::SimConfig ring() { return test::turningRing(); }
    // The command record is cleared after the search and the first read. Tests can then compare
    // line.commands one for one with the check's exchanges, which they could not do if the
    // search's own commands were left in it.
    FakeLine& connect(sim::SimConfig cfg) {
        FakeLine& line = addEncoder("ttyUSB0", cfg);
        session->start();
        session->searchPorts();
        EXPECT_TRUE(session->readEncoder());
        line.commands.clear();
        return line;
    }
    /// Runs the check's queued exchanges until it ends or `limit` rounds have passed.
    void runCheck(int limit = 200000) {
        // The round limit keeps a check that never ends from hanging the test; it then fails at
        // the assertions that follow.
        for (int i = 0; i < limit && session->mountCheckRunning(); ++i) {
            QCoreApplication::processEvents();
        }
    }
    /// Starts a check, lets it read a third of the turn, silences the encoder until the
    /// session has given up the port, then lets a search run: on the same line another unit
    /// answers when `swapped`, nothing otherwise.
    void loseTheCableDuringACheck(bool swapped) {
        FakeLine& line = connect(ring());
        // The check sends its poll replies as polled reports, one per exchange. Waiting for 300 of
        // them at a third of a degree each reads about 100 degrees of the ring before the line
        // goes silent.
        session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
        while (polled.size() < 300) QCoreApplication::processEvents();
        // An empty reply list leaves every command unanswered, as if the cable were pulled.
        line.responder = [](const ByteString&) { return std::vector<Piece>{}; };
        // The loop is bounded at 50 rounds so the assertion below fails instead of spinning if the
        // session never gives up the port.
        for (int i = 0; i < 50 && session->serialLine() != nullptr; ++i) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(session->serialLine(), nullptr);
        EXPECT_TRUE(session->mountCheckRunning()) << "it waits for the search";
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(progress.back().connectionLost);
        EXPECT_TRUE(ended.empty());
        // The second model has a different serial number but is put on the same fake line. The
        // search then finds a unit that is not the one the check was reading.
        if (swapped) {
            sim::SimConfig other = ring();
            other.serialNumber = "SIM002";
            models.push_back(std::make_unique<sim::DeviceModel>(other, clock.tickCount()));
            attachModel(line, *models.back(), clock);
            line.closed = false;  // the port opens again
        }
        // The check's end (lost or swapped) is decided by this search, not by the loss itself.
        session->searchPorts();
    }
    // Blank lines are skipped. A log file that does not exist gives an empty list, which is how
    // tests show that nothing was logged.
    std::vector<QJsonObject> logLines() const {
        QFile f(QString::fromStdString(logPath()));
        std::vector<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
};

// remainder() folds the difference into [-180, 180], so angles on either side of 0 compare by
// their short way round: 359 and 1 give remainder(358, 360) = -2, so 2.
double apart(double a, double b) {
    const double d = std::fabs(std::remainder(a - b, 360.0));
    return d;
}

// The settings {1, 60.0, {}} ask for one revolution within a 60 s limit and set no limits, so the
// result has figures but no verdict.
TEST_F(MountCheck, ReadsTheRingWithAsBackToBackAndADEveryFiftieth) {
    FakeLine& line = connect(ring());
    session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
    ASSERT_TRUE(session->mountCheckRunning());
    EXPECT_FALSE(session->pollTimer().enabled()) << "the check has the line";
    runCheck();
    ASSERT_FALSE(session->mountCheckRunning());
    ASSERT_EQ(ended.size(), 1u);
    const mounting::CheckResult& r = ended[0].result;
    EXPECT_EQ(r.ended, mounting::End::Complete);
    EXPECT_FALSE(r.judgement.verdict.has_value()) << "no limit set: figures, no verdict";
    EXPECT_TRUE(r.missing.empty());
    ASSERT_TRUE(r.figures.gapMin && r.figures.gapMax && r.figures.oncePerTurn);
    // The ring is 200 µm on average with its closest point at 185, so min 185, max 215 and an
    // amplitude of 15 all follow from that one eccentricity.
    EXPECT_NEAR(r.figures.gapMin->value, 185.0, 0.2);
    EXPECT_NEAR(r.figures.gapMax->value, 215.0, 0.2);
    EXPECT_LT(apart(r.figures.oncePerTurn->closestDegrees, 135.0), 1.0);
    EXPECT_NEAR(r.figures.oncePerTurn->amplitudeUm, 15.0, 0.2);
    EXPECT_FALSE(r.turnSlower);

    // On the line: only "a", and every fiftieth a "d"; one exchange each, 1 ms apart.
    ASSERT_EQ(line.commands.size(), r.exchanges);
    for (std::size_t i = 0; i < line.commands.size(); ++i) {
        // The index starts at 0, so i = 49 is the fiftieth exchange and is the first "d".
        const ByteString expected{static_cast<std::uint8_t>((i + 1) % 50 == 0 ? 'd' : 'a')};
        ASSERT_EQ(line.commands[i], expected) << "exchange " << i + 1;
    }
    EXPECT_GT(r.exchanges, 900u);
    EXPECT_NEAR(r.exchangesPerSecond, 1000.0, 50.0);
    // Degrees per second divided by 6 gives rpm, so this figure equals the speed at which each
    // exchange moves the shaft one degree: 1000 exchanges a second gives about 166.7 rpm.
    EXPECT_NEAR(r.highestSpeedRpm, r.exchangesPerSecond / 6.0, 1e-9);
    // Every reply reported as a poll reply outside the cycle, for the live display.
    ASSERT_EQ(polled.size(), r.exchanges);
    // Replies to "a" and to "d" carry different values of k; index 49 is the reply to the first
    // "d".
    EXPECT_EQ(polled.front().k, 7);
    EXPECT_FALSE(polled.front().inCycle);
    EXPECT_EQ(polled[49].k, 3);
    // Progress at most 25 times a second.
    EXPECT_LE(static_cast<double>(progress.size()), r.durationSeconds * 25.0 + 2.0);
    EXPECT_GE(static_cast<double>(progress.size()), r.durationSeconds * 20.0);
    // Polling takes the line again, from its first command.
    EXPECT_TRUE(session->pollTimer().enabled());
    EXPECT_EQ(session->state().nextPollIndex, 1);
}

TEST_F(MountCheck, TheServiceLogGetsTheCheckWithItsEncoderFiguresAndLimits) {
    connect(ring());
    // A gap minimum of 190 is above the measured 185, so the check ends FAIL with exactly one
    // failure, gap_min. Limits left unset are logged as null.
    session->startMountCheck(session->target(), {1, 60.0, {190.0, 230.0, {}, {}}}, owner);
    runCheck();
    const std::vector<QJsonObject> lines = logLines();
    // Starting a check writes nothing to the log; only its end writes a line.
    ASSERT_EQ(lines.size(), 1u) << "one line for the check, none for its start";
    const QJsonObject& line = lines[0];
    EXPECT_EQ(line.value("kind").toString(), QStringLiteral("event"));
    EXPECT_EQ(line.value("action").toString(), QStringLiteral("mount-check"));
    EXPECT_EQ(line.value("encoder").toObject().value("serial_number").toString(),
              QStringLiteral("SIM001"));
    EXPECT_EQ(line.value("port").toString(), QStringLiteral("ttyUSB0"));
    const QJsonObject check = line.value("check").toObject();
    EXPECT_EQ(check.value("ended").toString(), QStringLiteral("complete"));
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(check.value("revolutions").toInt(), 1);
    EXPECT_NEAR(check.value("gap_um").toObject().value("min").toDouble(), 185.0, 0.2);
    EXPECT_LT(apart(check.value("once_per_turn").toObject().value("closest_deg").toDouble(), 135.0),
              1.0);
    EXPECT_EQ(check.value("limits").toObject().value("gap_min_um").toDouble(), 190.0);
    EXPECT_TRUE(check.value("limits").toObject().value("signal_min").isNull());
    const QJsonArray failures = check.value("failures").toArray();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].toObject().value("limit").toString(), QStringLiteral("gap_min"));
    EXPECT_EQ(check.value("bins").toObject().value("count").toArray().size(), 360);
    EXPECT_EQ(check.value("uncertainty_um").toInt(), 20);
}

TEST_F(MountCheck, AShaftTooFastEndsAtTheTimeOutIncompleteSayingTurnSlower) {
    sim::SimConfig cfg = ring();
    // The exchange rate stays near 1000 a second, so the highest readable speed stays near 166.7
    // rpm. The shaft is eighteen times faster than that, every bin stays missing, and the 2 s
    // limit ends the check.
    cfg.speedRpm = 3000.0;  // 18° an exchange
    connect(cfg);
    session->startMountCheck(session->target(), {1, 2.0, {}}, owner);
    runCheck();
    ASSERT_EQ(ended.size(), 1u);
    const mounting::CheckResult& r = ended[0].result;
    EXPECT_EQ(r.ended, mounting::End::Timeout);
    EXPECT_EQ(r.judgement.verdict, mounting::Verdict::Incomplete);
    EXPECT_TRUE(r.turnSlower);
    EXPECT_EQ(r.missing, (std::vector<mounting::Range>{{0, 359}}));
    EXPECT_NEAR(r.durationSeconds, 2.0, 0.01);
    EXPECT_NEAR(r.highestSpeedRpm, 1000.0 / 6.0, 10.0);
    EXPECT_TRUE(progress.back().turnSlowerNow);
}

TEST_F(MountCheck, ALostConnectionEndsItWithWhatItRead) {
    // Coverage lies between 20 and 100 percent because about 100 of the 360 degrees were read
    // before the loss, as set up in loseTheCableDuringACheck.
    loseTheCableDuringACheck(false);
    ASSERT_EQ(ended.size(), 1u);
    const mounting::CheckResult& r = ended[0].result;
    EXPECT_EQ(r.ended, mounting::End::ConnectionLost);
    EXPECT_EQ(r.judgement.verdict, mounting::Verdict::Incomplete);
    EXPECT_GT(r.coveragePercent, 20.0) << "the bins read are kept";
    EXPECT_LT(r.coveragePercent, 100.0);
    // A millisecond an exchange, and the 300 ms the last one waited in vain; not the search.
    EXPECT_NEAR(r.durationSeconds, r.exchanges / 1000.0 + 0.3, 0.01);
    EXPECT_FALSE(session->mountCheckRunning());
}

TEST_F(MountCheck, AnotherUnitFoundAfterTheLossEndsItAsASwap) {
    loseTheCableDuringACheck(true);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].result.ended, mounting::End::AnotherUnit);
    // The ended report names the unit the check was reading, not the one the search found.
    EXPECT_EQ(ended[0].encoder.serialNumber, "SIM001");
    EXPECT_GT(ended[0].result.coveragePercent, 20.0);
    EXPECT_TRUE(session->readEncoder()) << "the other unit is polled";
    EXPECT_TRUE(session->pollTimer().enabled());
}

TEST_F(MountCheck, StoppedBetweenTwoExchangesOrByAChange) {
    connect(ring());
    session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    // A stop by the owner with no reason given leaves the reason empty; the report still counts
    // the exchanges made so far.
    session->stopMountCheck(owner);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].result.ended, mounting::End::Stopped);
    EXPECT_TRUE(ended[0].reason.empty());
    EXPECT_EQ(ended[0].result.judgement.verdict, mounting::Verdict::Incomplete);
    EXPECT_GT(ended[0].result.exchanges, 0u);
    // The step queued before the stop does nothing.
    const std::size_t sent = lines.back()->commands.size();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(lines.back()->commands.size(), sent);

    // "Multiturn 0" during a check ends it first.
    session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // A change to the encoder stops a running check first and gives it this reason, so the check's
    // exchanges and the change never share the line.
    session->zeroMultiturn(session->target());
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1].result.ended, mounting::End::Stopped);
    EXPECT_EQ(ended[1].reason, "a change to the encoder was given");
}

TEST_F(MountCheck, NothingIsReadForAnotherConnectionOrEncoder) {
    FakeLine& line = connect(ring());
    // The same target, but naming another serial number, is refused: the reason names that serial,
    // nothing is sent and nothing is logged.
    CommandTarget stale = session->target();
    stale.encoder.serialNumber = "SIM009";
    session->startMountCheck(stale, {1, 60.0, {}}, owner);
    // A default target is refused the same way, so neither request ever reports started.
    session->startMountCheck(CommandTarget{}, {1, 60.0, {}}, owner);
    EXPECT_FALSE(session->mountCheckRunning());
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_FALSE(ended[0].started);
    EXPECT_NE(ended[0].reason.find("SIM009"), std::string::npos) << ended[0].reason;
    EXPECT_FALSE(ended[1].started);
    EXPECT_TRUE(line.commands.empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(MountCheck, ErrorFlagsAndErrorRepliesAreReported) {
    sim::SimConfig cfg = ring();
    // Status flags in the replies are collected in statusSeen. They are not error replies, so
    // errorReplies stays 0.
    cfg.liveStatus = 0x0240;  // "Error", "Signal Low"
    connect(cfg);
    session->startMountCheck(session->target(), {1, 0.5, {}}, owner);
    runCheck();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].result.statusSeen, 0x0240);
    EXPECT_EQ(ended[0].result.errorReplies, 0u);

    ended.clear();
    // With the error bit set, every reply counts as an error reply and no bin is filled.
    models.back()->setErrorBit(true);
    session->startMountCheck(session->target(), {1, 0.5, {}}, owner);
    runCheck();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].result.errorReplies, ended[0].result.exchanges);
    EXPECT_EQ(ended[0].result.coveragePercent, 0.0)
        << "positions with the error bit count for none";
}

TEST_F(MountCheck, AProgramHeldUpIsAPauseOfTheReadingsNotAFastShaft) {
    FakeLine& line = connect(ring());
    // The program stops for 400 ms before its 300th "a" (the shaft turns on, 144°); the
    // readings go on after it.
    int as = 0;
    // The fake clock jumps 400 ms as the 300th "a" is written. At one turn a second the shaft
    // turns 0.4 × 360 = 144 degrees in that time, and the check must see this as one pause rather
    // than as a fast shaft.
    line.writeOk = [&](std::size_t, std::uint8_t byte) {
        if (byte == 'a' && ++as == 300) clock.advance(400);
        return true;
    };
    session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
    runCheck();
    ASSERT_EQ(ended.size(), 1u);
    const mounting::CheckResult& r = ended[0].result;
    // The 60 s limit lets the check go on past one turn, so the bins skipped by the pause are read
    // on the next pass and it still ends Complete.
    EXPECT_EQ(r.ended, mounting::End::Complete) << "the bins passed were read on the next pass";
    EXPECT_FALSE(r.turnSlower);
    EXPECT_NEAR(r.longestPauseMs, 400.0, 5.0);
    ASSERT_EQ(r.pauses.size(), 1u);
    EXPECT_NEAR(std::fabs(r.pauses[0].stepDegrees), 144.0, 3.0);
    for (const MountCheckReport& p : progress) EXPECT_FALSE(p.turnSlowerNow);
    const std::vector<QJsonObject> lines = logLines();
    ASSERT_FALSE(lines.empty());
    const QJsonObject check = lines.back().value("check").toObject();
    EXPECT_EQ(check.value("turn_slower"), QJsonValue(false));
    EXPECT_NEAR(check.value("longest_pause_ms").toDouble(), 400.0, 5.0);
    const QString note = check.value("notes").toArray().first().toString();
    EXPECT_TRUE(note.startsWith(QStringLiteral("readings paused for 40"))) << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral("the bins there were read on the next pass")))
        << note.toStdString();
    // The ended report carries the id of its log line; logJudgement later uses this id to refer to
    // the check.
    EXPECT_FALSE(ended[0].logId.empty());
    EXPECT_EQ(lines.back().value("id").toString().toStdString(), ended[0].logId);
}

TEST_F(MountCheck, TheGapWatchReadsTheSignalLevelWhereTheCycleLeavesItTooLong) {
    FakeLine& line = connect(ring());
    auto signalReads = [&] {
        return std::count(line.commands.begin(), line.commands.end(), ByteString{'a'});
    };
    // With the gap watch off, ticks send nothing.
    session->gapWatchTick();
    EXPECT_EQ(signalReads(), 0) << "off until a front end asks for it";
    session->setGapWatch(true);
    session->gapWatchTick();
    EXPECT_EQ(signalReads(), 1);
    // A second tick within kGapWatchPeriodMs of the last read sends nothing; only after the fake
    // clock moves a whole period does a tick read again.
    session->gapWatchTick();
    EXPECT_EQ(signalReads(), 1) << "one was read just now";
    clock.advance(EncoderSession::kGapWatchPeriodMs);
    session->gapWatchTick();
    EXPECT_EQ(signalReads(), 2);
    // The poll cycle's own "a" counts.
    clock.advance(EncoderSession::kGapWatchPeriodMs);
    // Seven poll steps run one poll cycle, whose "a" counts as a fresh signal read, so the next
    // tick sends nothing.
    for (int i = 0; i < 7; ++i) session->pollStep();
    const auto afterCycle = signalReads();
    session->gapWatchTick();
    EXPECT_EQ(signalReads(), afterCycle);
    // "Read encoder" off keeps the line quiet; a check has the line to itself.
    clock.advance(EncoderSession::kGapWatchPeriodMs);
    // With reading switched off, the tick sends nothing even though a period has passed.
    session->setReadEncoder(false);
    session->gapWatchTick();
    EXPECT_EQ(signalReads(), afterCycle);
    session->setReadEncoder(true);
    session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
    // The count is taken after the check starts, so only the tick's own commands would change it.
    const std::size_t commands = line.commands.size();
    session->gapWatchTick();
    EXPECT_EQ(line.commands.size(), commands);
    session->stopMountCheck(owner);
    // Stopping a check leaves the gap watch setting as it was.
    EXPECT_TRUE(session->gapWatch());
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

/// Another front end's checks beside the fixture's own.
struct MountCheckOwners : MountCheck {
    // Each owner is a separate RequestOwner, and reports are matched to owners with is().
    const RequestOwner window = RequestOwner::make("the mounting window");
    const RequestOwner commissioning = RequestOwner::make("the commissioning");
};

TEST_F(MountCheckOwners, ACheckIsItsOwnersAndAnotherOwnersRequestIsRefusedOrWaitsForTheLine) {
    FakeLine& line = connect(ring());
    session->startMountCheck(session->target(), {1, 60.0, {}}, window);
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(session->mountCheckRunning());
    ASSERT_FALSE(progress.empty());
    for (const MountCheckReport& p : progress) EXPECT_TRUE(p.owner.is(window));

    // Another owner that will not wait: a busy line, said as such; the check runs on.
    session->startMountCheck(session->target(), {1, 60.0, {}}, owner);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].started);
    EXPECT_TRUE(ended[0].owner.is(owner));
    EXPECT_TRUE(ended[0].lineHolder.is(window));
    EXPECT_EQ(ended[0].reason, "the mounting window's mounting check is running");
    // Its stop is no stop of another's check; the owner's own second request is refused.
    session->stopMountCheck(owner);
    EXPECT_TRUE(session->mountCheckRunning());
    session->startMountCheck(session->target(), {1, 60.0, {}}, window);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1].reason, "a mounting check is running already");
    // A refusal because the caller's own check is running leaves lineHolder unset to that owner.
    EXPECT_FALSE(ended[1].lineHolder.is(window)) << "its own check is no other's line";
    EXPECT_TRUE(session->mountCheckRunning());

    // One that waits says so, and starts once the line is free.
    progress.clear();
    // A request that waits gets one progress report saying it waits and why, and no ended report
    // until it starts and finishes.
    session->startMountCheck(session->target(), {1, 60.0, {}}, commissioning,
                             EncoderSession::LineBusy::Wait);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_TRUE(progress[0].waitingForLine);
    EXPECT_FALSE(progress[0].started);
    EXPECT_TRUE(progress[0].owner.is(commissioning));
    EXPECT_EQ(progress[0].reason, "the mounting window's mounting check is running");
    EXPECT_EQ(ended.size(), 2u) << "not ended: it waits";
    session->stopMountCheck(window);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_TRUE(ended[2].owner.is(window));
    EXPECT_EQ(ended[2].result.ended, mounting::End::Stopped);
    // A single round of events after the stop is enough for the waiting check to take the line.
    QCoreApplication::processEvents();
    ASSERT_TRUE(session->mountCheckRunning()) << "the waiting check has the line now";
    // The command record is cleared so that the count below holds only the commissioning check's
    // exchanges.
    line.commands.clear();
    runCheck();
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_TRUE(ended[3].started);
    EXPECT_TRUE(ended[3].owner.is(commissioning));
    EXPECT_EQ(ended[3].result.ended, mounting::End::Complete);
    EXPECT_EQ(line.commands.size(), ended[3].result.exchanges);
    for (const MountCheckReport& p : progress) EXPECT_TRUE(p.owner.is(commissioning));
    // Two checks ran, and the log has a line for each.
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(MountCheckOwners, ACheckThatWaitsForTheLineEndsUnstartedWhenStoppedOrWhenTheProgramCloses) {
    FakeLine& line = connect(ring());
    session->startMountCheck(session->target(), {1, 60.0, {}}, window);
    session->startMountCheck(session->target(), {1, 60.0, {}}, commissioning,
                             EncoderSession::LineBusy::Wait);
    // A waiting check can be stopped by its owner with a reason of the caller's choice. It ends
    // unstarted, and the running check is untouched.
    session->stopMountCheck(commissioning, "the commissioning was stopped");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].owner.is(commissioning));
    EXPECT_FALSE(ended[0].started);
    EXPECT_EQ(ended[0].reason, "the commissioning was stopped");
    EXPECT_TRUE(session->mountCheckRunning()) << "the window's check runs on";
    session->stopMountCheck(window);
    // Once the window's check is stopped nothing waits, so no check takes the line afterwards.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(session->mountCheckRunning()) << "nothing waits any more";

    // A change given ends the running check only: the one that waits starts after it.
    ended.clear();
    session->startMountCheck(session->target(), {1, 60.0, {}}, window);
    session->startMountCheck(session->target(), {1, 60.0, {}}, commissioning,
                             EncoderSession::LineBusy::Wait);
    // zeroMultiturn ends only the running window check; the waiting commissioning check then
    // starts after one round of events.
    session->zeroMultiturn(session->target());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].owner.is(window));
    EXPECT_EQ(ended[0].reason, "a change to the encoder was given");
    QCoreApplication::processEvents();
    ASSERT_TRUE(session->mountCheckRunning());

    // The program closes: the check that runs and every one that waits end.
    session->startMountCheck(session->target(), {1, 60.0, {}}, window,
                             EncoderSession::LineBusy::Wait);
    ended.clear();
    // On shutdown the waiting window check ends first, unstarted, and then the running
    // commissioning check ends. Nothing is sent after that.
    session->shutdown();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(ended[0].owner.is(window));
    EXPECT_FALSE(ended[0].started);
    EXPECT_EQ(ended[0].reason, "the program is closing");
    EXPECT_TRUE(ended[1].owner.is(commissioning));
    EXPECT_TRUE(ended[1].started);
    const std::size_t sent = line.commands.size();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(line.commands.size(), sent) << "nothing starts after the close";
    EXPECT_FALSE(session->mountCheckRunning());
}

TEST_F(MountCheck, ACheckJudgedAgainIsLoggedAsAJudgementOfThatCheckNotAsACheck) {
    connect(ring());
    session->startMountCheck(session->target(), {1, 60.0, {190.0, 230.0, {}, {}}}, owner);
    runCheck();
    ASSERT_EQ(ended.size(), 1u);
    const MountCheckReport& check = ended[0];
    ASSERT_EQ(check.result.judgement.verdict, mounting::Verdict::Fail);
    // The result is judged again with a nominal gap of 200 and a gap minimum of 100, so the
    // measured 185 now passes.
    mounting::CheckResult judged = check.result;
    judged.settings.gapNominalUm = 200.0;
    judged = mounting::judgedBy(judged, {100.0, 230.0, {}, {}});
    ASSERT_EQ(judged.judgement.verdict, mounting::Verdict::Pass);
    // This writes a judgement line that refers to the check's log id, and it carries the old
    // verdict and limits under "was".
    session->logJudgement(check, judged);
    // A check whose line was never written has nothing a judgement could name.
    MountCheckReport unlogged = check;
    unlogged.logId.clear();
    // A report with no log id has nothing to refer to, so this call writes nothing and the log
    // keeps exactly two lines.
    session->logJudgement(unlogged, judged);

    const std::vector<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 2u) << "the check, and one judgement of it";
    const QJsonObject& line = lines[1];
    EXPECT_EQ(line.value("kind").toString(), QStringLiteral("event"));
    EXPECT_EQ(line.value("action").toString(), QStringLiteral("judgement"));
    EXPECT_FALSE(line.contains("check")) << "no check of its own";
    EXPECT_EQ(line.value("encoder").toObject().value("serial_number").toString(),
              QStringLiteral("SIM001"));
    EXPECT_FALSE(line.value("user").toString().isEmpty());
    EXPECT_EQ(line.value("front_end").toString(), QStringLiteral("window"));
    const QJsonObject j = line.value("judgement").toObject();
    EXPECT_EQ(j.value("of").toString().toStdString(), check.logId);
    EXPECT_EQ(j.value("verdict").toString(), QStringLiteral("PASS"));
    EXPECT_EQ(j.value("limits").toObject().value("gap_min_um").toDouble(), 100.0);
    EXPECT_EQ(j.value("limits").toObject().value("gap_nominal_um").toDouble(), 200.0);
    EXPECT_TRUE(j.value("failures").toArray().isEmpty());
    const QJsonObject was = j.value("was").toObject();
    EXPECT_EQ(was.value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(was.value("limits").toObject().value("gap_min_um").toDouble(), 190.0);
    EXPECT_TRUE(was.value("limits").toObject().value("gap_nominal_um").isNull());
}

}  // namespace
}  // namespace ts::test
