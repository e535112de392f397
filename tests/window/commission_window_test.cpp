// The commissioning window with the session inline, fake time and the simulated encoder on a
// fake line: opened beside the main window, a whole commissioning led step by step, a step
// skipped with its reason, the profile kept for the part number and loaded from a file.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/commission_window.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

using commission::State;
using commission::Step;

// This fixture points user-scope QSettings at a temporary folder and builds the main window with
// its service log in another temporary folder. Both folders live as long as the fixture, so a test
// can rebuild the window and still find what was saved.
struct CommissionWindowTest : WindowFixture {
    QTemporaryDir settings;
    QTemporaryDir logDir;

    void SetUp() override {
        // Redirecting the INI path keeps the remembered operator and profiles out of the real user
        // settings and lets the test read them back.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        Platform platform{clock, prompter, catalog, logDir.path().toStdString(), "3.1.0.12"};
        platform.serviceLogPath =
            QDir(logDir.path()).filePath(QStringLiteral("service-log.jsonl")).toStdString();
        form = std::make_unique<MainWindow>(platform);
        // With the search timer off the session never searches ports by itself; tests connect
        // through connectEncoder.
        session().searchTimer().setEnabled(false);
    }
    static sim::SimConfig ring() { return test::turningRing(); }
    // Opens the commission window on first use, so callers get the existing window or a newly
    // opened one.
    CommissionWindow& window() {
        if (form->commissionWindow() == nullptr) form->openCommissionWindow();
        return *form->commissionWindow();
    }
    /// Lets the session run (checks, poll steps) until `done` holds.
    void runUntil(const std::function<bool()>& done, int rounds = 400000) {
        // Each round processes queued events. While no mounting check is running and a line is
        // open, it also fires one poll tick and advances fake time by 20 ms. The round cap ends
        // the loop even if `done` never holds.
        for (int i = 0; i < rounds && !done(); ++i) {
            QCoreApplication::processEvents();
            if (!session().mountCheckRunning() && session().serialLine() != nullptr) {
                emit session().pollTimer().tick();
                clock.advance(20);
            }
        }
    }
    // Returns false when no run exists yet, so it is safe to call before Begin.
    bool waiting(CommissionWindow& w, commission::CommissionRun::Waiting what) {
        return w.run() != nullptr && w.run()->waiting() == what;
    }
};

TEST_F(CommissionWindowTest, OpensFromItsButtonAndCtrlKBesideALiveMainWindow) {
    QPushButton* button = c().commissionButton;
    EXPECT_EQ(button->text(), QStringLiteral("Commission\u2026"));
    EXPECT_EQ(button->geometry(), QRect(390, 465, 65, 23));
    form->show();
    button->click();
    ASSERT_NE(form->commissionWindow(), nullptr);
    CommissionWindow& w = *form->commissionWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowModality(), Qt::NonModal);
    // Begin stays disabled because no encoder was connected.
    EXPECT_FALSE(w.beginButton()->isEnabled()) << "no encoder connected";
    w.close();
    QTest::keyClick(form.get(), Qt::Key_K, Qt::ControlModifier);
    // The reference `w` is still valid and visible, so Ctrl+K reopened the same window.
    EXPECT_TRUE(w.isVisible());
}

TEST_F(CommissionWindowTest, LeadsTheFitterThroughEveryStepToTheCertificate) {
    connectEncoder(ring(), 7);
    CommissionWindow& w = window();
    w.show();
    w.gapMinField()->setText(QStringLiteral("170"));
    w.gapMaxField()->setText(QStringLiteral("230"));
    w.customerField()->setText(QStringLiteral("ACME <i>Presses</i>"));
    w.operatorField()->setText(QStringLiteral("Ana"));
    // Before it begins, the column shows what the profile will run.
    w.stepBox(Step::Verify)->setChecked(false);
    EXPECT_EQ(w.stepLabel(Step::Zero)->text(), QStringLiteral("Zero at the reference: to do"));
    EXPECT_EQ(
        w.stepLabel(Step::Verify)->text(),
        QStringLiteral("Verifying mounting check: skipped\nnot chosen for this commissioning"));
    w.stepBox(Step::Verify)->setChecked(true);
    ASSERT_TRUE(w.beginButton()->isEnabled());
    w.beginButton()->click();
    using W = commission::CommissionRun::Waiting;
    // Identify passes as soon as the run begins, without a go from the fitter.
    EXPECT_EQ(w.stepLabel(Step::Identify)->text().left(14), QStringLiteral("Identify: PASS"));
    // Each step waits for the fitter's go, its button named for what it does.
    EXPECT_EQ(w.goButton()->text(), QStringLiteral("Start &check"));
    EXPECT_TRUE(w.instructionLabel()->text().contains(QStringLiteral("one full turn")));
    w.goButton()->click();
    // Runs the session until the run stops waiting on it, meaning the check has finished.
    runUntil([&] { return !waiting(w, W::Session); });
    EXPECT_EQ(w.stepLabel(Step::Check)->text().left(20), QStringLiteral("Mounting check: PASS"));
    // A passed check names its key figures, not its verdict again.
    EXPECT_TRUE(w.stepLabel(Step::Check)->text().contains(QStringLiteral("\nair gap ")))
        << w.stepLabel(Step::Check)->text().toStdString();
    EXPECT_TRUE(w.adviceLabel()->text().startsWith(QStringLiteral("The ring runs 15.")))
        << w.adviceLabel()->text().toStdString();
    EXPECT_EQ(w.goButton()->text(), QStringLiteral("Start self-&calibration"));
    w.goButton()->click();
    runUntil([&] { return !waiting(w, W::Session); });
    EXPECT_EQ(w.stepLabel(Step::SelfCal)->text().left(22),
              QStringLiteral("Self-calibration: PASS"));
    // The zero is skipped, with the fitter's reason.
    EXPECT_EQ(w.goButton()->text(), QStringLiteral("&Zero"));
    w.skipReasonField()->setText(QStringLiteral("the machine keeps its own reference"));
    // The typed reason becomes the second line of the Zero step's label.
    w.skipButton()->click();
    EXPECT_EQ(
        w.stepLabel(Step::Zero)->text(),
        QStringLiteral("Zero at the reference: skipped\nthe machine keeps its own reference"));
    w.goButton()->click();
    // The run is complete once an outcome exists with a log id, meaning its line has been written
    // to the service log.
    runUntil([&] { return w.run()->outcome() && !w.run()->outcome()->logId.empty(); });
    EXPECT_EQ(w.verdictLabel()->text(), QStringLiteral("PASS"));
    EXPECT_EQ(colourOf(w.verdictLabel()), 0x40C040u);
    EXPECT_TRUE(w.certificateButton()->isEnabled());
    EXPECT_FALSE(w.goButton()->isEnabled());
    // The commission line in the log names the people as typed.
    QFile log(QDir(logDir.path()).filePath(QStringLiteral("service-log.jsonl")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray all = log.readAll();
    // The customer text, markup included, is logged exactly as typed.
    EXPECT_TRUE(all.contains("\"customer\":\"ACME <i>Presses</i>\"")) << all.toStdString();
    EXPECT_TRUE(all.contains("\"operator\":\"Ana\""));
    // The operator is remembered for the next commissioning.
    EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, "Turnscope", "Turnscope")
                  .value("Commission/operator")
                  .toString(),
              QStringLiteral("Ana"));
}

TEST_F(CommissionWindowTest, TheProfileIsKeptForThePartNumberAndLoadedFromAFile) {
    connectEncoder(ring(), 7);
    CommissionWindow& w = window();
    w.gapNominalField()->setText(QStringLiteral("210"));
    w.stepBox(Step::Verify)->setChecked(false);
    // Dropping the window and catalog and calling SetUp again acts like a restart with the same
    // settings folder.
    form.reset();
    catalog = FakeCatalog{};
    SetUp();
    connectEncoder(ring(), 7);
    std::optional<commission::Profile> kept = window().profile();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->gapNominalUm, 210.0);
    // The kept step list leaves out Verify, which was unticked before the restart.
    EXPECT_EQ(kept->steps, (std::vector<Step>{Step::Check, Step::SelfCal, Step::Zero}));

    QTemporaryDir files;
    const QString good = QDir(files.path()).filePath(QStringLiteral("line3.ini"));
    ASSERT_TRUE(window().saveProfileTo(good));
    // Clearing the field first shows that the value after loading comes from the file.
    window().gapNominalField()->clear();
    ASSERT_TRUE(window().loadProfileFrom(good));
    EXPECT_EQ(window().profile()->gapNominalUm, 210.0);

    const QString bad = QDir(files.path()).filePath(QStringLiteral("bad.ini"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second line of the file holds a non-numeric gap minimum; the error names that line, its
    // section and its key.
    f.write("[limits]\ngap_min_um = abc\n");
    f.close();
    EXPECT_FALSE(window().loadProfileFrom(bad));
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_NE(prompter.boxes.back().text.find(
                  "line 2: [limits] gap_min_um: expects micrometres from 0 to 10000, not 'abc'"),
              std::string::npos)
        << prompter.boxes.back().text;
    // The failed load left the profile as it was.
    EXPECT_EQ(window().profile()->gapNominalUm, 210.0) << "nothing was taken from it";
}

}  // namespace
}  // namespace ts::test
