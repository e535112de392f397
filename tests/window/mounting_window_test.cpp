// The mounting check's window with the session inline, fake time and the simulated encoder on
// a fake line: opened beside the main window, the check's plots, figures and verdict, the
// limits kept for each part number, Stop, and the files it saves.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/commission_window.h"
#include "app/mounting_window.h"
#include "app/user_settings.h"
#include "commission/profile.h"
#include "report/check_figures.h"
#include "report/report_file.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

// Every test gets its own temporary settings folder as a member, so limits stored by one test
// never reach another. Within one test the folder outlives any form that is re-created by calling
// SetUp again.
struct MountingWindowTest : WindowFixture {
    // It lives as long as the fixture object, not the form. That is why a form built by a second
    // SetUp call in the same test finds the limits the first form stored.
    QTemporaryDir settings;

    // The INI user-scope path is set before the base SetUp builds the form, so it is already in
    // force when the form first touches QSettings. A repeated SetUp call sets the same folder
    // again.
    void SetUp() override {
        // The limits go to a settings file of the test's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        WindowFixture::SetUp();
    }
    /// An encoder on a ring 200 µm off on average, closest (185 µm) at 135°, turning a turn
    /// a second: a third of a degree an exchange.
    static sim::SimConfig ring(const char* part = "KR106BAA19M00000") {
        // Only the part number changes from the shared turning-ring setup; geometry and speed stay
        // as that helper gives them.
        sim::SimConfig cfg = test::turningRing();
        cfg.partNumber = part;
        return cfg;
    }
    // The window is opened lazily, and repeated calls return the same object while the form lives.
    // After form.reset() and SetUp() this returns a new window belonging to the new form.
    MountingWindow& window() {
        if (form->mountingWindow() == nullptr) form->openMountingWindow();
        return *form->mountingWindow();
    }
    /// Runs the check's exchanges until it ends (or `rounds` have passed).
    void runCheck(int rounds = 100000) {
        for (int i = 0; i < rounds && session().mountCheckRunning(); ++i) {
            QCoreApplication::processEvents();
        }
        // One more pass delivers whatever was queued by the exchange that ended the check, so the
        // window has taken in the end before the test looks.
        QCoreApplication::processEvents();
    }
};

// No encoder is connected here, so the window opens with Start disabled. Closing only hides it:
// the Ctrl+M shortcut on the main window brings back the very same object.
TEST_F(MountingWindowTest, OpensFromItsButtonAndCtrlMBesideALiveMainWindow) {
    QPushButton* button = c().mountCheckButton;
    EXPECT_EQ(button->text(), QStringLiteral("Mounting\u2026"));
    EXPECT_EQ(button->geometry(), QRect(390, 387, 65, 23));
    EXPECT_EQ(form->mountingWindow(), nullptr);
    // The main window is shown first so the test opens the mounting window beside a visible main
    // window.
    form->show();
    button->click();
    ASSERT_NE(form->mountingWindow(), nullptr);
    MountingWindow& w = *form->mountingWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowModality(), Qt::NonModal);
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.encoderLabel()->text(), QStringLiteral("No encoder connected"));
    EXPECT_FALSE(w.startButton()->isEnabled());
    w.close();
    EXPECT_FALSE(w.isVisible());
    // The shortcut is sent to the main window, not to the mounting window, which is hidden at this
    // point.
    QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(form->mountingWindow(), &w) << "the same window, shown again";
}

// The ring's closest gap is 185 µm, so a 190 µm minimum must fail a complete check. Clearing or
// lowering the limit afterwards re-judges the same bins without a new run.
TEST_F(MountingWindowTest, ACheckPlotsTheRingAndGivesTheVerdictItsLimitsCallFor) {
    connectEncoder(ring(), 7);
    // The raw reply lines are captured before the check so the test can show later that the
    // check's replies did not overwrite them.
    const QString rawLines = c().rawReplyLabel1->text() + c().rawReplyLabel2->text();
    MountingWindow& w = window();
    EXPECT_EQ(w.encoderLabel()->text(),
              QStringLiteral("Encoder: s/n SIM001 (p/n KR106BAA19M00000)"));
    // 190 µm lies above the ring's closest 185 µm.
    w.gapMinField()->setValue(190.0);
    ASSERT_TRUE(w.startButton()->isEnabled());
    w.startButton()->click();
    EXPECT_TRUE(w.running());
    EXPECT_FALSE(w.startButton()->isEnabled());
    EXPECT_TRUE(w.stopButton()->isEnabled());
    // While the check runs, the limit fields are disabled along with Start, and only Stop is
    // enabled.
    EXPECT_FALSE(w.gapMinField()->isEnabled()) << "the limits stay while it runs";
    runCheck();
    ASSERT_FALSE(w.running());
    ASSERT_TRUE(w.shown().has_value());
    const mounting::CheckResult& r = w.shown()->result;
    EXPECT_EQ(r.ended, mounting::End::Complete);
    EXPECT_EQ(w.verdictLabel()->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(colourOf(w.verdictLabel()), 0xFF5B5Bu);
    // Only prefixes of the figure lines are matched, so the digits after "13" and "8" in the
    // angles may vary.
    const QString figures = w.figuresLabel()->text();
    EXPECT_TRUE(figures.contains(QStringLiteral("Air gap min: 185.0 \u00B5m at 13")))
        << figures.toStdString();
    EXPECT_TRUE(figures.contains(QStringLiteral("Failed: air gap below 190.0 \u00B5m at 8")))
        << figures.toStdString();
    EXPECT_TRUE(w.statusLabel()->text().startsWith(QStringLiteral("Ended: complete")));
    // The plots: every bin read, the band from 190 µm up, the last angle read.
    const AnglePlotData& gap = w.gapPlot()->data();
    for (const auto& bin : gap.bins) EXPECT_TRUE(bin.has_value());
    EXPECT_EQ(gap.bandLow, 190.0);
    EXPECT_FALSE(gap.bandHigh.has_value());
    ASSERT_TRUE(gap.presentAngle.has_value());
    EXPECT_NEAR(gap.bins[135]->min, 185.0, 0.2);
    EXPECT_NEAR(w.signalPlot()->data().bins[315]->min, r.figures.signalMin->value, 100.0);
    // The plot's painting count and the window's drawing count are added, so drawing through
    // either path satisfies the check.
    EXPECT_GT(w.gapPlot()->paintings() + w.drawings(), 0u);
    // The live display went on with the check's replies; its raw lines did not.
    EXPECT_EQ(c().rawReplyLabel1->text() + c().rawReplyLabel2->text(), rawLines);
    EXPECT_TRUE(c().airGapLabel->text().startsWith(QStringLiteral("Air gap: ")));
    // Limits edited afterwards judge the same bins again.
    w.gapMinField()->setValue(150.0);
    EXPECT_EQ(w.verdictLabel()->text(), QStringLiteral("PASS"));
    w.gapMinField()->setValue(std::nullopt);
    EXPECT_EQ(w.verdictLabel()->text(), QStringLiteral("none (no limit set)"));
    // The poll cycle has the line again.
    EXPECT_TRUE(session().pollTimer().enabled());
    EXPECT_TRUE(w.startButton()->isEnabled());
    EXPECT_TRUE(w.saveButton()->isEnabled());
}

// Stop ends the check with End::Stopped and the verdict INCOMPLETE. The bins read so far are kept.
TEST_F(MountingWindowTest, StopEndsTheCheckWithWhatItRead) {
    connectEncoder(ring(), 7);
    MountingWindow& w = window();
    w.startButton()->click();
    // If each round carries one exchange, 200 rounds at a third of a degree cover about 67°, some
    // 18% of a turn. That leaves margin above the 10% coverage bound checked below.
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(w.running());
    w.stopButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(session().mountCheckRunning());
    ASSERT_FALSE(w.running());
    EXPECT_EQ(w.shown()->result.ended, mounting::End::Stopped);
    EXPECT_EQ(w.verdictLabel()->text(), QStringLiteral("INCOMPLETE"));
    EXPECT_TRUE(w.statusLabel()->text().contains(QStringLiteral("Not read: ")));
    EXPECT_GT(w.shown()->result.coveragePercent, 10.0);
}

// Limits for the first part number are set, the form is rebuilt twice, and a second part number
// must start with none. The first part number's limits must come back intact; the second's 240 µm
// maximum must not show up among them.
TEST_F(MountingWindowTest, LimitsAreKeptForEachPartNumber) {
    connectEncoder(ring("KR106BAA19M00000"));
    window().gapMinField()->setValue(160.0);
    window().gapVariationField()->setValue(35.0);
    window().signalMinField()->setValue(900);
    // Destroying the form and replacing the fake catalog, then calling SetUp again, gives a fresh
    // window and session while the settings folder stays the same.
    form.reset();
    catalog = FakeCatalog{};
    SetUp();
    // The quote and newline in this part number must neither find the first part number's limits
    // nor disturb their storage.
    connectEncoder(ring("KR108BAA21M0000\"\n"));  // another ring, with a hostile part number
    EXPECT_FALSE(window().limits().any()) << "none set for this part number";
    window().gapMaxField()->setValue(240.0);
    form.reset();
    catalog = FakeCatalog{};
    SetUp();
    connectEncoder(ring("KR106BAA19M00000"));
    // The aggregate order is gap minimum, gap maximum, gap variation, signal minimum: 160 and 35
    // and 900 as set, and no maximum, because 240 belonged to the other part number.
    EXPECT_EQ(window().limits(), (mounting::Limits{160.0, {}, 35.0, 900}));
}

// A 250 µm maximum with no minimum lets this ring pass. The JSON must therefore carry PASS and
// echo the limit as gap_max_um.
TEST_F(MountingWindowTest, SavesTheBinsAsCsvAndTheResultAsJson) {
    connectEncoder(ring(), 7);
    MountingWindow& w = window();
    w.gapMaxField()->setValue(250.0);
    w.startButton()->click();
    runCheck();
    QTemporaryDir out;
    const QString csv = QDir(out.path()).filePath(QStringLiteral("bins.csv"));
    // The same saveTo call writes CSV or JSON; here the two outputs differ only by the file name's
    // suffix.
    ASSERT_TRUE(w.saveTo(csv));
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // trimmed() drops the final newline, so the split yields the header plus 360 rows, 361 in all.
    // Row 136 holds angle 135 because row 0 is the header.
    const QList<QByteArray> rows = csvFile.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 361);
    EXPECT_TRUE(rows[0].startsWith("angle_deg,count,gap_min_um"));
    EXPECT_TRUE(rows[136].startsWith("135,"));

    const QString json = QDir(out.path()).filePath(QStringLiteral("result.json"));
    ASSERT_TRUE(w.saveTo(json));
    QFile jsonFile(json);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(jsonFile.readAll()).object();
    EXPECT_EQ(doc.value("encoder").toObject().value("serial_number").toString(),
              QStringLiteral("SIM001"));
    const QJsonObject check = doc.value("check").toObject();
    EXPECT_EQ(check.value("verdict").toString(), QStringLiteral("PASS"));
    EXPECT_EQ(check.value("limits").toObject().value("gap_max_um").toDouble(), 250.0);
    // The once-per-turn closest angle should match the ring's 135° within one degree.
    EXPECT_NEAR(check.value("once_per_turn").toObject().value("closest_deg").toDouble(), 135.0,
                1.0);

    // A file in a folder that does not exist makes saveTo return false and report an error box
    // through the prompter.
    EXPECT_FALSE(w.saveTo(QDir(out.path()).filePath(QStringLiteral("no folder/x.csv"))));
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().kind, "error");
    EXPECT_NE(prompter.boxes.back().text.find("Cannot save the mounting check to "),
              std::string::npos);
}

// Each bad text must mark its field, give no value, block Start with a status that quotes the
// problem, and remain as typed. Inside the loop, `c` is the Case and hides the fixture's c().
TEST_F(MountingWindowTest, RefusesLimitsTheCommandLineRefusesAndNeverChangesWhatWasTyped) {
    connectEncoder(ring(), 7);
    MountingWindow& w = window();
    struct Case {
        const char* name;
        LimitField* field;
        const char* text;
    };
    const Case cases[] = {
        {"a negative gap", w.gapMinField(), "-10"},
        {"no number", w.gapMaxField(), "abc"},
        {"a number with more after it", w.gapVariationField(), "40um"},
        {"a signal level with decimals", w.signalMinField(), "400.5"},
        {"a gap beyond the largest", w.gapNominalField(), "20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setText(QString::fromLatin1(c.text));
        // Marking happens on setText, before any Start attempt.
        EXPECT_TRUE(c.field->marked());
        EXPECT_FALSE(c.field->value().has_value());
        w.startButton()->click();
        EXPECT_FALSE(session().mountCheckRunning()) << "it does not start";
        EXPECT_TRUE(
            w.statusLabel()->text().startsWith(QStringLiteral("The check did not start: \"")))
            << w.statusLabel()->text().toStdString();
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.text)) << "left as typed";
        // Clearing a marked field removes the mark, so the next case starts from a clean window.
        c.field->clear();
        EXPECT_FALSE(c.field->marked());
    }
    // An exponent is a number as the command line takes it: 1.5e3 is 1500, not 153.
    w.gapMaxField()->setText(QStringLiteral("1.5e3"));
    // The exponent form is read as a whole number: 1.5e3 gives 1500.0, not digits run together.
    EXPECT_EQ(w.limits().gapMaxUm, 1500.0);
    // Limits that cannot hold together: both marked, the check does not start.
    w.gapMinField()->setText(QStringLiteral("260"));
    w.gapMaxField()->setText(QStringLiteral("250"));
    EXPECT_TRUE(w.gapMinField()->marked());
    EXPECT_TRUE(w.gapMaxField()->marked());
    w.startButton()->click();
    EXPECT_FALSE(session().mountCheckRunning());
    EXPECT_EQ(w.statusLabel()->text(),
              QStringLiteral("The check did not start: the least air gap is above the largest."));
    // Nor does the gauge take them: no band, and no nominal gap in their middle.
    EXPECT_FALSE(w.gauge()->data().limits.gapMinUm || w.gauge()->data().limits.gapMaxUm);
    EXPECT_FALSE(w.gauge()->data().nominalUm);
    // Raising the maximum to 270 ends the conflict, so the minimum loses its mark. A nominal gap
    // of 280 lies outside 260..270 and is marked; 265 lies inside, so limitsProblem() is empty and
    // the check starts.
    w.gapMaxField()->setText(QStringLiteral("270"));
    w.gapNominalField()->setText(QStringLiteral("280"));
    EXPECT_FALSE(w.gapMinField()->marked());
    EXPECT_TRUE(w.gapNominalField()->marked());
    w.gapNominalField()->setText(QStringLiteral("265"));
    ASSERT_EQ(w.limitsProblem(), QString());
    w.startButton()->click();
    EXPECT_TRUE(session().mountCheckRunning());
}

// With a minimum of 180 and a maximum of 260, the nominal gap is their middle, (180 + 260) / 2 =
// 220. The advice compares the run against that.
TEST_F(MountingWindowTest, AdviceAfterACheckAndTheGaugeWhileNoneRuns) {
    connectEncoder(ring(), 7);
    MountingWindow& w = window();
    w.show();
    w.gapMinField()->setText(QStringLiteral("180"));
    w.gapMaxField()->setText(QStringLiteral("260"));  // the nominal gap: 220
    w.startButton()->click();
    runCheck();
    ASSERT_FALSE(w.running());
    const mounting::Advice& a = w.shown()->result.advice;
    // Both kinds of advice must exist before their distances are read.
    ASSERT_TRUE(a.ring && a.readhead);
    // The expected figures agree with the ring's 200 − 185 = 15 µm of runout and the 220 − 200 =
    // 20 µm between the nominal and the average gap.
    EXPECT_NEAR(a.ring->distanceUm, 15.0, 1.0);
    EXPECT_NEAR(a.readhead->distanceUm, 20.0, 1.0);
    const QString advice = w.adviceLabel()->text();
    EXPECT_TRUE(advice.startsWith(QStringLiteral("The ring runs 15."))) << advice.toStdString();
    EXPECT_TRUE(
        advice.contains(QStringLiteral("Readhead distance: at the nominal gap within the "
                                       "estimate")))
        << advice.toStdString();
    // The gap plot aims at the angle where the ring advice says to work.
    EXPECT_EQ(w.gapPlot()->data().targetAngle, a.ring->atDegrees);

    // No check runs: the session reads "a" for the gauge, which shows the present gap, the
    // distance advice and where the shaft is against the angle to work at.
    EXPECT_TRUE(session().gapWatch());
    // Each tick comes after the fake clock has advanced one watch period, so every tick is due.
    // The processEvents pass that follows hands the readings to the gauge.
    for (int i = 0; i < 10; ++i) {
        clock.advance(EncoderSession::kGapWatchPeriodMs);
        session().gapWatchTick();
    }
    QCoreApplication::processEvents();
    const GaugeData& g = w.gauge()->data();
    ASSERT_TRUE(g.gapUm && g.signalLevel && g.angle);
    EXPECT_EQ(g.nominalUm, 220.0);
    // The gauge keeps the check's ring advice after the check ends.
    EXPECT_EQ(g.ring, a.ring);
    // The plot marks where the shaft is now, not where the check left it.
    ASSERT_TRUE(w.gapPlot()->data().presentAngle);
    EXPECT_NEAR(*w.gapPlot()->data().presentAngle, *g.angle, 0.5);
    // The gauge shows four lines; only the first and the last are checked by their start.
    const QStringList lines = w.gauge()->lines();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Air gap now: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Shaft at "))) << lines[3].toStdString();
    // Hidden: the session stops reading for it.
    w.hide();
    EXPECT_FALSE(session().gapWatch());
}

// A turning shaft brings up a question before zeroing, and declining sends nothing. A still shaft
// is zeroed without the question.
TEST_F(MountingWindowTest, AShaftThatTurnsIsZeroedOnlyWhenTheUserSaysSo) {
    sim::SimConfig turning = ring();
    turning.speedRpm = 30.0;
    connectEncoder(turning, 7);  // a whole poll cycle: the speed reply came
    // This answer declines, so the first click must send no zero command.
    prompter.answer = [](const std::string&) { return false; };
    c().zeroHereButton->click();
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().kind, "question");
    EXPECT_EQ(prompter.boxes.back().text, "The shaft turns at 30 rpm: zero here anyway?");
    // The log may be empty, or it may hold only other commands. The zero command is recognised by
    // its size of 9 and the letter 'Z' at index 4, the same test used below.
    EXPECT_TRUE(line->commands.empty() ||
                std::none_of(line->commands.begin(), line->commands.end(),
                             [](const ByteString& f) { return f.size() == 9 && f[4] == 'Z'; }))
        << "nothing sent";
    prompter.answer = [](const std::string&) { return true; };
    c().zeroHereButton->click();
    EXPECT_TRUE(std::any_of(line->commands.begin(), line->commands.end(),
                            [](const ByteString& f) { return f.size() == 9 && f[4] == 'Z'; }));

    // A still shaft zeroes at once, as before.
    form.reset();
    catalog = FakeCatalog{};
    prompter.boxes.clear();
    SetUp();
    sim::SimConfig still = ring();
    still.speedRpm = 0.0;
    connectEncoder(still, 7);
    c().zeroHereButton->click();
    // Either no box came at all, or the last one was not a question.
    EXPECT_TRUE(prompter.boxes.empty() || prompter.boxes.back().kind != "question");
    EXPECT_TRUE(std::any_of(line->commands.begin(), line->commands.end(),
                            [](const ByteString& f) { return f.size() == 9 && f[4] == 'Z'; }));
}

/// With a service log, and the commissioning window beside the mounting check's.
struct MountingWindowBeside : MountingWindowTest {
    // This folder holds the service log and lives for the whole test.
    QTemporaryDir logDir;

    // The main window is built here rather than in the base SetUp, so that the Platform carries a
    // service log path. The settings path is set first for the same reason as in the base class.
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        Platform platform{clock, prompter, catalog, logDir.path().toStdString(), "3.1.0.12"};
        platform.serviceLogPath = logPath();
        form = std::make_unique<MainWindow>(platform);
        // The search timer is switched off right after the form is built, before any test code
        // runs.
        session().searchTimer().setEnabled(false);
    }
    // The service log is JSON lines in the test's log folder.
    std::string logPath() const {
        return QDir(logDir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
    }
    CommissionWindow& commissioning() {
        if (form->commissionWindow() == nullptr) form->openCommissionWindow();
        return *form->commissionWindow();
    }
    /// Lets the session run (checks, poll steps) until `done` holds.
    void runUntil(const std::function<bool()>& done, int rounds = 400000) {
        for (int i = 0; i < rounds && !done(); ++i) {
            QCoreApplication::processEvents();
            if (!session().mountCheckRunning() && session().serialLine() != nullptr) {
                emit session().pollTimer().tick();
                clock.advance(20);
            }
        }
    }
    // This is false when no commissioning run exists yet.
    bool commissioningWaits(commission::CommissionRun::Waiting what) {
        return commissioning().run() != nullptr && commissioning().run()->waiting() == what;
    }
    // A log not yet written gives an empty vector. Blank lines, such as after the last newline,
    // are skipped, and each remaining line is parsed as its own JSON object.
    std::vector<QJsonObject> logLines() const {
        QFile f(QString::fromStdString(logPath()));
        std::vector<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& l : f.readAll().split('\n')) {
            if (!l.isEmpty()) out.push_back(QJsonDocument::fromJson(l).object());
        }
        return out;
    }
};

using Waiting = commission::CommissionRun::Waiting;
using commission::Step;

// A check started by the commissioning is not shown as the window's own. The window says who is
// reading, refuses its own Start, and closing it does not stop that check.
TEST_F(MountingWindowBeside, TakesOnlyItsOwnChecksAndItsStartSaysWhoHasTheLine) {
    connectEncoder(ring(), 7);
    MountingWindow& m = window();
    m.show();
    // This local `c` is the commissioning window and hides the fixture's c().
    CommissionWindow& c = commissioning();
    c.show();
    c.gapMinField()->setText(QStringLiteral("170"));
    c.gapMaxField()->setText(QStringLiteral("230"));
    c.beginButton()->click();
    c.goButton()->click();
    ASSERT_TRUE(session().mountCheckRunning());
    // The check is still running after 200 event passes, so the window's state is read mid-check.
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(session().mountCheckRunning());
    // The commissioning's check is not the window's: it shows none, and says who reads.
    EXPECT_FALSE(m.running());
    EXPECT_FALSE(m.shown().has_value());
    EXPECT_EQ(m.gauge()->data().quiet,
              QStringLiteral("The commissioning's mounting check reads the encoder."));
    m.startButton()->click();
    EXPECT_EQ(
        m.statusLabel()->text(),
        QStringLiteral("The check did not start: the commissioning's mounting check is running."));
    EXPECT_FALSE(m.running());
    // Closing the window stops no check of another's.
    m.close();
    EXPECT_TRUE(session().mountCheckRunning());
    // runUntil drives the commissioning until it no longer waits on the session.
    runUntil([&] { return !commissioningWaits(Waiting::Session); });
    // "Mounting check: PASS" is exactly 20 characters, so left(20) cuts off anything the label
    // adds after the verdict.
    EXPECT_EQ(c.stepLabel(Step::Check)->text().left(20), QStringLiteral("Mounting check: PASS"));
    EXPECT_FALSE(m.shown().has_value());
    m.show();
    // With no check running, the gauge has no quiet message once the window is shown again.
    EXPECT_TRUE(m.gauge()->data().quiet.isEmpty()) << m.gauge()->data().quiet.toStdString();
}

// The window's check holds the line first. The commissioning waits for it instead of failing, then
// runs its own check, which is the only attempt it records.
TEST_F(MountingWindowBeside, ACheckInTheWindowMakesTheCommissioningWaitForTheLineNotFail) {
    connectEncoder(ring(), 7);
    CommissionWindow& c = commissioning();
    c.gapMinField()->setText(QStringLiteral("170"));
    c.gapMaxField()->setText(QStringLiteral("230"));
    MountingWindow& m = window();
    m.show();
    c.beginButton()->click();
    m.startButton()->click();
    ASSERT_TRUE(m.running());
    c.goButton()->click();
    // Pressing Go while the window's check runs leaves the run waiting on the session, not failed.
    EXPECT_TRUE(commissioningWaits(Waiting::Session));
    EXPECT_EQ(c.instructionLabel()->text(),
              QStringLiteral("Waiting for the line: the mounting window's mounting check is "
                             "running. The commissioning's check starts when it ends."));
    EXPECT_FALSE(c.stepLabel(Step::Check)->text().contains(QStringLiteral("FAIL")));
    // The window's check ends as its own; the commissioning's runs after it and passes.
    runUntil([&] { return !m.running(); });
    ASSERT_TRUE(m.shown().has_value());
    EXPECT_EQ(m.shown()->result.ended, mounting::End::Complete);
    // The window's log id is kept to show later that the commissioning did not take that check as
    // its attempt.
    const std::string windowCheck = m.shown()->logId;
    runUntil([&] { return !commissioningWaits(Waiting::Session); });
    EXPECT_EQ(c.stepLabel(Step::Check)->text().left(20), QStringLiteral("Mounting check: PASS"));
    // Exactly one attempt is recorded, and it is not the window's check.
    const std::vector<std::string>& attempts = c.run()->procedure().record(Step::Check).attempts;
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_NE(attempts[0], windowCheck);
    EXPECT_EQ(m.shown()->logId, windowCheck) << "the window still shows its own";
}

// A check that failed is judged again under a looser minimum. That logs one judgement tied to the
// check's id, not a new check, and saving or re-committing adds nothing further.
TEST_F(MountingWindowBeside, ALimitLoosenedAfterAFailIsLoggedAsAJudgementOfThatCheck) {
    connectEncoder(ring(), 7);
    MountingWindow& m = window();
    m.gapMinField()->setValue(190.0);
    m.startButton()->click();
    runCheck();
    ASSERT_EQ(m.verdictLabel()->text(), QStringLiteral("FAIL"));
    m.gapMinField()->setValue(100.0);
    EXPECT_EQ(m.verdictLabel()->text(), QStringLiteral("PASS"));
    m.commitJudgement();
    // The second commit finds the verdict unchanged since the first and logs nothing, so the log
    // holds two lines.
    m.commitJudgement();  // nothing new to log
    std::vector<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value("action").toString(), QStringLiteral("mount-check"));
    EXPECT_EQ(lines[0].value("check").toObject().value("verdict").toString(),
              QStringLiteral("FAIL"));
    EXPECT_EQ(lines[1].value("action").toString(), QStringLiteral("judgement"));
    // The judgement refers to the check by its log id.
    EXPECT_EQ(lines[1].value("judgement").toObject().value("of"), lines[0].value("id"));

    // Saved as the log holds it: the check as it ran, and its judgement.
    QTemporaryDir out;
    const QString saved = QDir(out.path()).filePath(QStringLiteral("judged.json"));
    ASSERT_TRUE(m.saveTo(saved));
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(savedFile.readAll()).object();
    EXPECT_EQ(document.value("check").toObject().value("verdict").toString(),
              QStringLiteral("FAIL"));
    EXPECT_EQ(document.value("judgement").toObject().value("verdict").toString(),
              QStringLiteral("PASS"));
    EXPECT_EQ(document.value("judgement").toObject().value("of"), lines[0].value("id"));
    // saveTo writes only the chosen file, so the log still has two lines.
    EXPECT_EQ(logLines().size(), 2u) << "saving logs nothing more";

    // The report's latest check is that check, judged again; no new check.
    const report::LogFile log =
        report::scanLogFile(QString::fromStdString(logPath()), QStringLiteral("SIM001"));
    ASSERT_EQ(log.scan.checks.size(), 1u);
    ASSERT_TRUE(log.scan.check && log.scan.check->judged());
    EXPECT_EQ(report::judgementText(log.scan.check->judged()->judgement, QLocale::c()),
              QStringLiteral("judged again under gap min 100 \u00B5m (was 190): PASS"));

    // Another encoder of another part number comes: its limits judge nothing of this check.
    session().closePort();
    catalog = FakeCatalog{};
    connectEncoder(ring("KR108BAA21M00000"), 7);
    ASSERT_EQ(m.encoderLabel()->text(),
              QStringLiteral("Encoder: s/n SIM001 (p/n KR108BAA21M00000)"));
    EXPECT_FALSE(m.limits().gapMinUm.has_value()) << "none set for this part number";
    // A limit set for the new part number, followed by a commit, must not judge the earlier check
    // again, so the judgement count stays at 1.
    m.gapMinField()->setValue(300.0);
    m.commitJudgement();
    lines = logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QJsonObject& l) {
                                return l.value("action").toString() == QStringLiteral("judgement");
                            }),
              1);
}

// Limits stored under the old hex-of-part-number key are read once into the profile that both
// windows share. Edits then flow between the windows, and the old keys are removed.
TEST_F(MountingWindowBeside, TheLimitsAreThePartNumbersProfileWhichTheCommissioningShares) {
    // An earlier version kept this part number's limits in the window's own settings, among
    // them 40 µm peak to peak and a text it never took.
    {
        UserSettings old;
        old.beginGroup(QStringLiteral("MountingCheck/limits/") +
                       QString::fromLatin1(QByteArray("KR106BAA19M00000").toHex()));
        old.setValue(QStringLiteral("gap_min_text"), QStringLiteral("160"));
        old.setValue(QStringLiteral("gap_max_text"), QStringLiteral("abc"));
        old.setValue(QStringLiteral("gap_variation_max_text"), QStringLiteral("40"));
    }
    connectEncoder(ring(), 7);
    MountingWindow& m = window();
    // "160" and "40" are taken; "abc" is not, so the maximum stays empty.
    EXPECT_EQ(m.limits(), (mounting::Limits{160.0, {}, 40.0, {}}));
    CommissionWindow& c = commissioning();
    ASSERT_TRUE(c.profile().has_value());
    EXPECT_EQ(c.profile()->limits, m.limits()) << "one set of limits";
    // An edit in either window is the other's.
    m.gapVariationField()->setValue(60.0);
    EXPECT_EQ(c.profile()->limits.gapVariationMaxUm, 60.0);
    c.gapNominalField()->setText(QStringLiteral("200"));
    EXPECT_EQ(m.nominal(), 200.0);
    // A text the limit does not take stays in its field; the profile keeps what could be used.
    m.gapMaxField()->setText(QStringLiteral("150"));  // below the least gap
    EXPECT_TRUE(m.gapMaxField()->marked());
    EXPECT_FALSE(c.profile()->limits.gapMaxUm.has_value());
    m.gapMaxField()->clear();

    // Once: the old settings do not come back.
    form.reset();
    catalog = FakeCatalog{};
    SetUp();
    connectEncoder(ring(), 7);
    EXPECT_EQ(window().limits(), (mounting::Limits{160.0, {}, 60.0, {}}));
    EXPECT_EQ(window().nominal(), 200.0);
    UserSettings stored;
    // Other groups remain in settings, but the old limits group has no children left.
    EXPECT_FALSE(stored.childGroups().isEmpty());
    stored.beginGroup(QStringLiteral("MountingCheck/limits"));
    EXPECT_TRUE(stored.childGroups().isEmpty()) << "the old keys are gone";
}

// The stored profile text contains one value this version refuses. The whole profile is refused,
// yet its readable limits 160 and 35 are still used.
TEST_F(MountingWindowBeside, AStoredProfileRefusedAsAWholeKeepsTheLimitsItHolds) {
    // Stored by another version, whose rules took what this one refuses.
    UserSettings().setValue(
        QStringLiteral("Commission/profiles/") +
            QString::fromLatin1(QByteArray("KR106BAA19M00000").toHex()),
        QStringLiteral("[profile]\nsteps = check,spin\n[limits]\ngap_min_um = 160\n"
                       "gap_max_um = abc\ngap_variation_max_um = 35\n"));
    connectEncoder(ring(), 7);
    EXPECT_EQ(window().limits(), (mounting::Limits{160.0, {}, 35.0, {}}));
}

// Each text is given to both field kinds and to setProfileKey with the matching key. Acceptance
// and the resulting value must agree every time.
TEST(LimitFieldTest, TakesALimitExactlyAsTheProfileDoes) {
    const char* const texts[] = {"150", "150.5", "1.5e3", " 150 ", "0",   "10000", "10000.1",
                                 "-1",  "abc",   "",      "nan",   "inf", "40um",  "900.0",
                                 "900", "65535", "65536", "1",     "0x10"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        for (const auto& [kind, key] :
             {std::pair{LimitField::Kind::Micrometres, "limits/gap_min_um"},
              std::pair{LimitField::Kind::SignalLevel, "limits/signal_min"}}) {
            LimitField field(kind);
            field.setText(QString::fromLatin1(text));
            // A fresh profile for each pass means no value from an earlier text can remain.
            commission::Profile p;
            std::string error;
            const bool taken = commission::setProfileKey(p, key, text, error);
            EXPECT_EQ(field.acceptable(), taken) << key;
            // The signal minimum is held in another type in the profile and is turned into a
            // double so both sides compare alike.
            const std::optional<double> profileValue =
                kind == LimitField::Kind::Micrometres
                    ? p.limits.gapMinUm
                    : (p.limits.signalMin ? std::optional<double>(*p.limits.signalMin)
                                          : std::nullopt);
            EXPECT_EQ(field.value(), profileValue) << key;
        }
    }
}

}  // namespace
}  // namespace ts::test

// Bins 0 to 179 are filled and the rest are left unread. Every previous mean is 200, so the
// earlier check's line should show across the unread half.
TEST(AnglePlotTest, TheCheckBeforeShowsWhereThePresentOneHasReadNothing) {
    // The present check has read only its first half; the one before read the whole turn.
    // Its line must be seen in the half that is shaded as not read, not hidden under it.
    ts::AnglePlot plot(QStringLiteral("Air gap"), QStringLiteral("\u00B5m"), 0);
    // At 720 by 300 the plot has a fixed size in pixels, which the column scan below relies on.
    plot.resize(720, 300);
    ts::AnglePlotData data;
    for (int b = 0; b < 180; ++b) data.bins[static_cast<std::size_t>(b)] = {{190.0, 200.0, 210.0}};
    for (auto& mean : data.previous) mean = 200.0;
    plot.setData(data);
    // The widget is rendered offscreen with grab(), so the test needs no visible window.
    const QImage image = plot.grab().toImage();
    const QColor before(0xB8, 0xB8, 0xB8);
    int seen = 0;
    // For 720 pixels this scans x from 520 to 559, 40 columns around three quarters of the width.
    // A column counts once if any of its pixels matches the colour exactly.
    for (int x = image.width() * 3 / 4 - 20; x < image.width() * 3 / 4 + 20; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == before) {
                ++seen;
                break;
            }
        }
    }
    // At least 35 of the 40 scanned columns must show that colour.
    EXPECT_GE(seen, 35) << "columns of the unread half where the check before shows";
}
