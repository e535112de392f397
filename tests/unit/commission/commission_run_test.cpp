// A commissioning driven through the session inline, with fake time and the simulated
// encoder on a fake line: every step's pass, fail and skip, a lost connection, and the line
// the service log gets.
#include "commission/commission_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <set>

#include "session/session_runner.h"
#include "support/sequences.h"
#include "unit/session/session_fixture.h"

namespace ts::test {
namespace {

using commission::CommissionRun;
using commission::Profile;
using commission::State;
using commission::Step;
using commission::Verdict;

// Each test gets a fresh temporary log directory and a session that runs inline on the fixture's
// fake clock and fake encoder line.
struct Commissioning : SessionFixture {
    QTemporaryDir logDir;
    std::unique_ptr<SessionRunner> runner;
    // Points into the fixture's models list, which owns the model. Set by connect.
    sim::DeviceModel* model = nullptr;
    FakeLine* line = nullptr;
    // Set by the finished signal, and ends run's loop.
    std::optional<commission::Outcome> outcome;
    /// The shaft's speed while the checks and the calibration run; still for the zero.
    double rpm = 60.0;
    // When false, the shaft is never stopped for the zero and keeps turning.
    bool stopForZero = true;

    std::string logPath() const {
        return QDir(logDir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    void SetUp() override {
        SessionPlatform platform{clock, catalog, folder};
        platform.serviceLogPath = logPath();
        runner = std::make_unique<SessionRunner>(std::make_unique<EncoderSession>(platform),
                                                 SessionRunner::Mode::Inline);
    }
    EncoderSession& s() { return runner->session(); }
    /// A ring the limits 170 to 230 µm accept: 200 µm, 15 off centre at 135°.
    static sim::SimConfig ring() { return test::turningRing(); }
    static Profile profile() {
        Profile p;
        p.name = "test";
        // The first two values are the gap minimum and maximum in µm, as the logged limits and the
        // failure case show. The ring's 185 to 215 µm falls inside them.
        p.limits = {170.0, 230.0, {}, {}};
        p.stillTimeoutSeconds = 5;
        return p;
    }
    void connect(sim::SimConfig cfg) {
        FakeLine& l = addEncoder("ttyUSB0", cfg);
        line = &l;
        model = models.back().get();
        s().start();
        s().searchPorts();
        ASSERT_TRUE(s().readEncoder());
    }
    /// A commissioning of the encoder found, its commands posted as the window posts them.
    std::unique_ptr<CommissionRun> commissioning(Profile p, commission::People people,
                                                 CommissionRun::Mode mode) {
        // Each command is handed to the runner's post, as the window does. The multiturn flag is
        // read from the encoder state read at connect.
        return std::make_unique<CommissionRun>(
            s(), [this](std::function<void(EncoderSession&)> c) { runner->post(std::move(c)); },
            s().target(), s().state().model.multiturn == 1, std::move(p), std::move(people), mode);
    }
    /// Runs a commissioning until it has ended and logged, polling as the poll timer would.
    void run(CommissionRun& r, const std::function<void(CommissionRun&)>& whenChanged = {}) {
        QObject::connect(&r, &CommissionRun::finished,
                         [this](const commission::Outcome& o) { outcome = o; });
        // The handler runs on every change, so the speed follows the current step: still while the
        // zero waits for the fitter, at rpm otherwise.
        QObject::connect(&r, &CommissionRun::changed, [&r, this, whenChanged] {
            // The fitter stops the shaft for the zero and turns it again for the check after.
            const bool zero = r.procedure().current() == Step::Zero &&
                              r.waiting() != CommissionRun::Waiting::Proceed;
            if (stopForZero) model->setSpeedRpm(zero ? 0.0 : rpm, clock.tickCount());
            if (whenChanged) whenChanged(r);
        });
        r.start();
        // Each polling pass advances 20 ms of fake time. The bound therefore allows at most 8000 s
        // of fake time before the assertion below reports the step summary.
        for (int i = 0; i < 400000 && !outcome; ++i) {
            QCoreApplication::processEvents();
            // Polling stops while a mounting check is running and once the line is gone, leaving
            // only event processing.
            if (!s().mountCheckRunning() && s().serialLine() != nullptr) {
                s().pollTick();
                clock.advance(20);
            }
        }
        ASSERT_TRUE(outcome.has_value()) << commission::stepsSummary(r.procedure());
    }
    std::vector<QJsonObject> logLines() const {
        QFile f(QString::fromStdString(logPath()));
        std::vector<QJsonObject> out;
        // A missing log gives an empty list. Blank lines, such as the one after the final newline,
        // are dropped.
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& l : f.readAll().split('\n')) {
            if (!l.isEmpty()) out.push_back(QJsonDocument::fromJson(l).object());
        }
        return out;
    }
    /// The log's commission line.
    QJsonObject commissionLine() const {
        for (const QJsonObject& o : logLines()) {
            // Returns the first commission line. An empty object means none was logged.
            if (o.value("action").toString() == QStringLiteral("commission")) return o;
        }
        return {};
    }
};

// Checks that a full automatic run passes every step and that the log ties together. Every id
// named in the commission line's steps must be the id of a line in the same log.
TEST_F(Commissioning, EveryStepPassesAndTheLogNamesEachStepsLines) {
    connect(ring());
    auto owned = commissioning(profile(), {"Acme <b>Ltd</b>", "Press 4", "X", "Ana", "first fit"},
                               CommissionRun::Mode::Automatic);
    CommissionRun& r = *owned;
    run(r);
    EXPECT_EQ(outcome->verdict, Verdict::Pass) << commission::stepsSummary(r.procedure());
    for (const auto& step : r.procedure().steps()) {
        EXPECT_EQ(step.state, State::Pass)
            << commission::stepName(step.step) << ": " << step.reason;
    }
    EXPECT_FALSE(outcome->logId.empty());

    const QJsonObject line = commissionLine();
    EXPECT_EQ(line.value("id").toString().toStdString(), outcome->logId);
    EXPECT_EQ(line.value("encoder").toObject().value("serial_number").toString(),
              QStringLiteral("SIM001"));
    const QJsonObject c = line.value("commission").toObject();
    EXPECT_EQ(c.value("verdict").toString(), QStringLiteral("PASS"));
    // Text with markup is logged exactly as it was given.
    EXPECT_EQ(c.value("customer").toString(), QStringLiteral("Acme <b>Ltd</b>"));
    EXPECT_EQ(c.value("operator").toString(), QStringLiteral("Ana"));
    EXPECT_EQ(c.value("limits").toObject().value("gap_min_um").toDouble(), 170.0);
    const QJsonArray steps = c.value("steps").toArray();
    ASSERT_EQ(steps.size(), 5);
    // Each step names the lines of its check or change, which the log holds.
    std::set<QString> ids;
    for (const QJsonObject& o : logLines()) ids.insert(o.value("id").toString());
    for (const auto& v : steps) {
        const QJsonObject step = v.toObject();
        EXPECT_EQ(step.value("result").toString(), QStringLiteral("PASS"));
        for (const auto& attempt : step.value("attempts").toArray()) {
            EXPECT_TRUE(ids.count(attempt.toString()) == 1) << attempt.toString().toStdString();
        }
        if (step.contains("change")) {
            EXPECT_EQ(ids.count(step.value("change").toString()), 1u);
        }
    }
    EXPECT_EQ(steps[1].toObject().value("attempts").toArray().size(), 1);
    EXPECT_FALSE(steps[2].toObject().value("change").toString().isEmpty());
    EXPECT_FALSE(steps[3].toObject().value("change").toString().isEmpty());
    // The zero left the reference at 0, as the poll cycle after it read.
    EXPECT_EQ(r.procedure().record(Step::Zero).reason.rfind("zero stored: ", 0), 0u)
        << r.procedure().record(Step::Zero).reason;
}

TEST_F(Commissioning, AFailedStepEndsItAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(sim::SimConfig&, Profile&, Commissioning&)> arrange;
        Step failed;
        const char* reason;
    };
    // The ring comes no closer than 185 µm, so a 190 µm minimum fails it. The third case keeps the
    // shaft turning past a one-second still timeout.
    const Case cases[] = {
        {"the ring comes too close",
         [](sim::SimConfig&, Profile& p, Commissioning&) { p.limits.gapMinUm = 190.0; },
         Step::Check, "FAIL: air gap below 190.0 \u00B5m at "},
        {"the calibration is out of range",
         [](sim::SimConfig& c, Profile&, Commissioning&) { c.selfCalFlags = 0x08; }, Step::SelfCal,
         "Calibration out of range"},
        {"the shaft never stands still",
         [](sim::SimConfig&, Profile& p, Commissioning& f) {
             p.stillTimeoutSeconds = 1;
             f.stopForZero = false;
         },
         Step::Zero, "the shaft did not stand still within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is rebuilt for each case: the old session goes first, then the fake
        // encoders, lines and catalog, so connect finds only this case's encoder.
        TearDown();
        models.clear();
        lines.clear();
        catalog = FakeCatalog{};
        outcome.reset();
        stopForZero = true;
        SetUp();
        sim::SimConfig cfg = ring();
        Profile p = profile();
        c.arrange(cfg, p, *this);
        connect(cfg);
        auto owned = commissioning(p, {}, CommissionRun::Mode::Automatic);
        CommissionRun& r = *owned;
        run(r);
        EXPECT_EQ(outcome->verdict, Verdict::Fail);
        const auto& failed = r.procedure().record(c.failed);
        EXPECT_EQ(failed.state, State::Fail);
        EXPECT_EQ(failed.reason.rfind(c.reason, 0), 0u) << failed.reason;
        // A failed step ends the procedure, so Verify never runs.
        EXPECT_EQ(r.procedure().record(Step::Verify).state, State::NotRun);
        EXPECT_EQ(commissionLine().value("commission").toObject().value("verdict").toString(),
                  QStringLiteral("FAIL"));
    }
}

TEST_F(Commissioning, TheFitterChecksAgainAndSkipsAStepWithAReason) {
    connect(ring());
    Profile p = profile();
    p.checkTimeoutSeconds = 3;
    // The first attempt reads nothing it can trust: INCOMPLETE.
    model->setErrorBit(true);
    auto owned = commissioning(p, {}, CommissionRun::Mode::Interactive);
    CommissionRun& r = *owned;
    int retries = 0;
    run(r, [&](CommissionRun& run) {
        using W = CommissionRun::Waiting;
        const auto step = run.procedure().current();
        if (run.waiting() == W::Retry) {
            // The fitter mends what was wrong: the next attempt reads the ring.
            ++retries;
            EXPECT_NE(run.instructionNow().find("Follow the advice"), std::string::npos);
            EXPECT_NE(run.instructionNow().find("INCOMPLETE"), std::string::npos);
            model->setErrorBit(false);
            // The proceed is queued, so it runs after the changed handler returns rather than
            // inside the signal.
            QMetaObject::invokeMethod(
                qApp, [&run] { run.proceed(); }, Qt::QueuedConnection);
        } else if (run.waiting() == W::Proceed && step == Step::Zero) {
            QMetaObject::invokeMethod(
                qApp, [&run] { run.skip("the machine keeps its own reference"); },
                Qt::QueuedConnection);
        } else if (run.waiting() == W::Proceed) {
            QMetaObject::invokeMethod(
                qApp, [&run] { run.proceed(); }, Qt::QueuedConnection);
        }
    });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(outcome->verdict, Verdict::Pass) << commission::stepsSummary(r.procedure());
    // Two attempts: the INCOMPLETE one and the one after the retry, which passes.
    EXPECT_EQ(r.procedure().record(Step::Check).attempts.size(), 2u);
    EXPECT_EQ(r.procedure().record(Step::Zero).state, State::Skipped);
    const QJsonArray steps =
        commissionLine().value("commission").toObject().value("steps").toArray();
    EXPECT_EQ(steps[3].toObject().value("result").toString(), QStringLiteral("skipped"));
    EXPECT_EQ(steps[3].toObject().value("reason").toString(),
              QStringLiteral("the machine keeps its own reference"));
    // A skipped zero leaves no zero position to log.
    EXPECT_TRUE(
        commissionLine().value("commission").toObject().value("zero_position_counts").isNull());
}

TEST_F(Commissioning, AnotherFrontEndsCheckOnTheLineMakesItWaitAndNeverFailsIt) {
    connect(ring());
    // The mounting window's check, by limits the ring fails.
    const RequestOwner window = RequestOwner::make("the mounting window");
    std::vector<MountCheckReport> windowChecks;
    QObject::connect(&s(), &EncoderSession::mountCheckEnded, [&](const MountCheckReport& rep) {
        if (rep.owner.is(window)) windowChecks.push_back(rep);
    });
    auto owned = commissioning(profile(), {}, CommissionRun::Mode::Interactive);
    CommissionRun& r = *owned;
    bool windowStarted = false;
    std::vector<std::string> said;
    run(r, [&](CommissionRun& run) {
        using W = CommissionRun::Waiting;
        const auto step = run.procedure().current();
        // The text is captured only while the commissioning waits because another check holds the
        // line.
        if (run.waiting() == W::Session && run.lastCheck() && run.lastCheck()->waitingForLine) {
            said.push_back(run.instructionNow());
        }
        if (run.waiting() != W::Proceed) return;
        if (step == Step::Check && !windowStarted) {
            // The fitter starts a check in the mounting window first, then the
            // commissioning's.
            windowStarted = true;
            const CommandTarget target = s().target();
            runner->post([target, window](EncoderSession& es) {
                // A gap minimum of 250 µm lies above the ring's largest gap of about 215 µm, so
                // the window's check fails.
                es.startMountCheck(target, {1, 60.0, {250.0, {}, {}, {}}}, window);
            });
            ASSERT_TRUE(s().mountCheckRunning());
        }
        if (step == Step::Zero) {
            QMetaObject::invokeMethod(
                qApp, [&run] { run.skip("the machine keeps its own reference"); },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            qApp, [&run] { run.proceed(); }, Qt::QueuedConnection);
    });
    // It waited for the line, saying whose check had it, and then ran its own.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(),
              "Waiting for the line: the mounting window's mounting check is running. The "
              "commissioning's check starts when it ends.");
    EXPECT_EQ(outcome->verdict, Verdict::Pass) << commission::stepsSummary(r.procedure());
    EXPECT_EQ(r.procedure().record(Step::Check).state, State::Pass);
    // The window's check (a FAIL) is the window's: no attempt of the commissioning's.
    ASSERT_EQ(windowChecks.size(), 1u);
    EXPECT_TRUE(windowChecks[0].started);
    EXPECT_EQ(windowChecks[0].result.judgement.verdict, mounting::Verdict::Fail);
    const std::vector<std::string>& attempts = r.procedure().record(Step::Check).attempts;
    // The commissioning records only its own check, whose log id differs from the window's.
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_NE(attempts[0], windowChecks[0].logId);
}

TEST_F(Commissioning, ALostEncoderEndsItIncomplete) {
    connect(ring());
    Profile p = profile();
    auto owned = commissioning(p, {}, CommissionRun::Mode::Automatic);
    CommissionRun& r = *owned;
    // The cable goes as the calibration starts.
    auto device = line->responder;
    // Once a five-byte command ending in 'A' is sent, the line is marked closed and nothing more
    // is answered, including that command.
    line->responder = [device, this](const ByteString& cmd) {
        if (cmd.size() == 5 && cmd[4] == 'A') line->closed = true;
        if (line->closed) return std::vector<Piece>{};
        return device(cmd);
    };
    run(r);
    EXPECT_EQ(outcome->verdict, Verdict::Incomplete);
    EXPECT_TRUE(outcome->connectionLost);
    EXPECT_EQ(r.procedure().record(Step::Check).state, State::Pass);
    // The check before the loss passed; the calibration, cut off at its start, is left not run.
    EXPECT_EQ(r.procedure().record(Step::SelfCal).state, State::NotRun);
    EXPECT_NE(outcome->cut.find("connection"), std::string::npos) << outcome->cut;
}

}  // namespace
}  // namespace ts::test
