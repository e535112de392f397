// The encoder the user meant: commands bound to the connection and encoder on show, the
// controls that act on an encoder, another unit announced, a quiet encoder asked who it is.
#include <QDir>
#include <QTemporaryDir>

#include "protocol/frames.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

using namespace ts::protocol;

struct IdentityTest : WindowFixture {
    static sim::SimConfig unit(const char* serial, int minor = 9) {
        sim::SimConfig cfg = stillEncoderAt300(2, minor);
        cfg.serialNumber = serial;
        return cfg;
    }
    /// The controls that act on an encoder.
    std::vector<QWidget*> commandControls() const {
        return {c().multiturnZeroButton, c().zeroHereButton,   c().resetFactoryButton,
                c().startSelfCalButton,  c().selfCalArcSpin,   c().selfCalTimeoutSpin,
                c().unlockButton,        c().resetStatusButton};
    }
    std::size_t count(const FakeLine& l, const ByteString& command) const {
        return static_cast<std::size_t>(std::count(l.commands.begin(), l.commands.end(), command));
    }
};

TEST_F(IdentityTest, ControlsThatActOnAnEncoderWaitForOneToIdentifyItself) {
    struct Case {
        int minor;
        bool newFirmware;
    };
    for (const Case k : {Case{9, true}, Case{8, false}}) {
        SCOPED_TRACE(k.minor);
        form.reset();
        catalog = FakeCatalog{};
        WindowFixture::SetUp();
        for (QWidget* w : commandControls())
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        connectEncoder(unit("SIM001", k.minor));
        for (QWidget* w : commandControls()) {
            const bool firmwareOnly = w == c().selfCalTimeoutSpin || w == c().resetStatusButton;
            EXPECT_EQ(w->isEnabled(), !firmwareOnly || k.newFirmware)
                << w->objectName().toStdString();
        }
        // The encoder stops answering: "not connected" until one identifies itself again.
        session().closePort();
        EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
        for (QWidget* w : commandControls())
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        catalog.list.clear();
        addEncoder("ttyUSB1", unit("SIM001", k.minor));
        session().searchPorts();
        EXPECT_TRUE(c().zeroHereButton->isEnabled());
    }
}

TEST_F(IdentityTest, PersistentStatusBoxAgreesWithTheSessionAfterASearch) {
    // The user unticks "Persistent status" while a search runs: the command waits behind
    // the search, whose identification ticks the box. The box ends as the session acts.
    connectEncoder(unit("SIM001"));
    ASSERT_TRUE(c().persistentStatusCheck->isChecked());
    session().closePort();
    catalog.list.clear();
    addEncoder("ttyUSB1", unit("SIM001"));
    whenSent({'v'}, [&] { c().persistentStatusCheck->setChecked(false); });
    form->runner().post([](EncoderSession& s) { s.searchPorts(); });
    EXPECT_FALSE(session().persistentStatus());
    EXPECT_EQ(c().persistentStatusCheck->isChecked(), session().persistentStatus());
    c().persistentStatusCheck->setChecked(true);
    EXPECT_TRUE(session().persistentStatus());
}

TEST_F(IdentityTest, ClicksForOneEncoderSendNothingToTheNextOne) {
    // While a calibration of SIM001 runs, the user clicks "Set zero here" and "Reset to
    // Factory". Then the cable goes, and while its box is open the search finds SIM002 on
    // another port. The two clicks were for SIM001: SIM002 gets nothing but "v".
    sim::SimConfig cfg = unit("SIM001");
    cfg.selfCalMs.reset();
    connectEncoder(cfg, 3);
    auto first = line;
    c().selfCalTimeoutSpin->setValue(1);
    whenSent(startSelfCalFrame(), [&] {
        c().zeroHereButton->click();
        c().resetFactoryButton->click();
        first->writeOk = [](std::size_t, std::uint8_t) { return false; };
    });
    prompter.whileOpen = [&] {
        if (prompter.boxes.back().text != "Cable disconnected!") return;
        catalog.list.clear();
        addEncoder("ttyUSB1", unit("SIM002"));
        session().searchPorts();
    };
    c().startSelfCalButton->click();
    ASSERT_TRUE(line != first);
    EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
    EXPECT_EQ(count(*first, zeroOffsetFrame(2)), 0u);
    EXPECT_EQ(count(*first, factoryResetFrame()), 0u);
    const std::vector<std::string> texts = prompter.texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Cable disconnected!");
    EXPECT_EQ(texts[1],
              "Another encoder is connected: s/n SIM002 (p/n KR106BAA18X00000), not s/n SIM001 "
              "(p/n KR106BAA18X00000) as before. Nothing meant for the encoder before is sent "
              "to it.");
    EXPECT_EQ(texts[2], "Command \"i\" failed!");
    EXPECT_EQ(texts[3],
              "Set zero here: nothing was sent, it was meant for s/n SIM001 (p/n "
              "KR106BAA18X00000), and s/n SIM002 (p/n KR106BAA18X00000) is connected now.");
    EXPECT_EQ(texts[4].rfind("Reset to Factory: nothing was sent, it was meant for s/n SIM001", 0),
              0u);
    // The information line says so for as long as SIM002 is shown.
    EXPECT_TRUE(c().encoderInfoLabel->text().endsWith(
        QStringLiteral("s/n: SIM002   ver.: 2.9.1.300   (another unit, was SIM001)")))
        << c().encoderInfoLabel->text().toStdString();
}

TEST_F(IdentityTest, ACommandGivenWhileNotConnectedSendsNothingToTheEncoderFoundNext) {
    // A click that reaches the window while it shows "not connected" (its buttons are
    // disabled; a click queued before the connection went, or given by a shortcut) is bound
    // to no connection: the encoder found next gets nothing.
    form->zeroHere();
    form->zeroMultiturn();
    form->resetFactory();
    form->resetPersistentStatus();
    form->startSelfCalibration();
    form->unlockDebug();
    ASSERT_EQ(prompter.boxes.size(), 6u);
    for (const auto& box : prompter.boxes) {
        EXPECT_EQ(box.kind, "warning");
        EXPECT_NE(box.text.find(": nothing was sent, no encoder was connected when it was given."),
                  std::string::npos)
            << box.text;
    }
    EXPECT_EQ(prompter.boxes[2].text.rfind("Reset to Factory: ", 0), 0u);
    EXPECT_TRUE(c().debugChart->isHidden());
    connectEncoder(unit("SIM001"));
    tick(7);
    for (const ByteString& cmd : line->commands) EXPECT_EQ(cmd.size(), 1u);
}

TEST_F(IdentityTest, ADoubleClickRunsItsSequenceOnce) {
    sim::SimConfig cfg = unit("SIM001");
    cfg.selfCalMs = 1000;
    connectEncoder(cfg, 3);
    // Both clicks come while a calibration runs; the second of each pair is dropped.
    whenSent(startSelfCalFrame(), [&] {
        c().resetFactoryButton->click();
        c().resetFactoryButton->click();
        c().zeroHereButton->click();
        c().zeroHereButton->click();
    });
    c().startSelfCalButton->click();
    EXPECT_EQ(count(*line, factoryResetFrame()), 1u);
    EXPECT_EQ(count(*line, saveFrame()), 1u);
    // Once run, a click is taken again.
    line->commands.clear();
    c().resetFactoryButton->click();
    EXPECT_EQ(count(*line, factoryResetFrame()), 1u);
}

TEST_F(IdentityTest, AQuietEncoderIsAskedWhoItIsBeforeItIsChanged) {
    connectEncoder(unit("SIM001"), 3);
    c().readEncoderCheck->setChecked(false);  // polling off, as after a failed calibration
    clock.advance(1500);
    c().resetStatusButton->click();
    EXPECT_EQ(line->commands, (std::vector<ByteString>{{'v'}, persistentResetFrame()}));

    // Another unit on the same line (swapped behind a converter that stayed open): only "v".
    line->commands.clear();
    sim::DeviceModel other(unit("SIM009"), clock.tickCount());
    attachModel(*line, other, clock);
    clock.advance(1500);
    c().resetFactoryButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().text,
              "Reset to Factory: nothing was sent, another encoder answered, s/n SIM009 (p/n "
              "KR106BAA18X00000).");
    // The search takes over: it identifies the other unit and announces it.
    EXPECT_EQ(session().serialLine(), nullptr);
    EXPECT_TRUE(session().searchTimer().enabled());
    line->closed = false;  // the converter stays, the port opens again
    session().searchPorts();
    EXPECT_TRUE(
        c().encoderInfoLabel->text().endsWith(QStringLiteral("(another unit, was SIM001)")));
    c().readEncoderCheck->setChecked(false);

    // A silent one: only "v" again.
    line->commands.clear();
    line->responder = [](const ByteString&) { return std::vector<Piece>{}; };
    clock.advance(1500);
    c().zeroHereButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
    EXPECT_NE(prompter.boxes.back().text.find("did not answer"), std::string::npos);
}

TEST_F(IdentityTest, AQuietSecondLeavesTheIdentityToAVHoweverManyPollsAnswerAfterIt) {
    // "Read encoder" unticked, the unit swapped behind a converter that stayed open, ticked
    // again: the polls answer, from the other unit, and every change and unlock asks "v"
    // first. The other unit gets nothing more; the search identifies it with its own model.
    struct Case {
        const char* name;
        std::function<void()> click;
        std::string refused;
    };
    QTemporaryDir recordings;
    const Case cases[] = {
        {"set zero here", [&] { c().zeroHereButton->click(); }, "Set zero here"},
        {"unlock", [&] { c().unlockButton->click(); }, "Unlock"},
        {"recording", [&] { c().recordDebugCheck->setChecked(true); }, "Record debug data to file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        form.reset();
        catalog = FakeCatalog{};
        prompter.boxes.clear();
        form = std::make_unique<MainWindow>(
            Platform{clock, prompter, catalog, recordings.path().toStdString(), "3.1.0.12"});
        session().searchTimer().setEnabled(false);
        connectEncoder(unit("SIM001"), 3);
        ASSERT_EQ(s().model.resolutionBits, 18);
        c().readEncoderCheck->setChecked(false);
        sim::SimConfig other = unit("SIM009");
        other.partNumber = "KR106BAA19M00000";  // another resolution, multiturn
        models.push_back(std::make_unique<sim::DeviceModel>(other, clock.tickCount()));
        attachModel(*line, *models.back(), clock);
        clock.advance(2000);
        c().readEncoderCheck->setChecked(true);
        tick(7, 30);
        ASSERT_TRUE(c().encoderInfoLabel->text().contains(QStringLiteral("SIM001")));
        line->commands.clear();
        k.click();
        EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
        ASSERT_FALSE(prompter.boxes.empty());
        EXPECT_EQ(prompter.boxes.back().text,
                  k.refused +
                      ": nothing was sent, another encoder answered, s/n SIM009 (p/n "
                      "KR106BAA19M00000).");
        EXPECT_FALSE(c().recordDebugCheck->isChecked());
        EXPECT_TRUE(QDir(recordings.path()).entryList({QStringLiteral("*.csv")}).isEmpty());
        // The port is closed, and the search takes over.
        EXPECT_EQ(session().serialLine(), nullptr);
        EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
        ASSERT_TRUE(session().searchTimer().enabled());
        line->closed = false;  // the converter stays, the port opens again
        session().searchPorts();
        EXPECT_EQ(s().model.resolutionBits, 19);
        EXPECT_EQ(s().model.multiturn, 1);
        EXPECT_TRUE(
            c().encoderInfoLabel->text().endsWith(QStringLiteral("(another unit, was SIM001)")));
        EXPECT_EQ(prompter.boxes.back().text.rfind("Another encoder is connected: s/n SIM009", 0),
                  0u);
        for (const ByteString& cmd : line->commands) EXPECT_EQ(cmd, ByteString{'v'});
        c().readEncoderCheck->setChecked(false);
    }
}

TEST_F(IdentityTest, LessThanAQuietSecondNeedsNoV) {
    connectEncoder(unit("SIM001"), 3);
    c().readEncoderCheck->setChecked(false);
    clock.advance(900);
    c().readEncoderCheck->setChecked(true);
    tick(3, 30);
    line->commands.clear();
    c().resetStatusButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{persistentResetFrame()});
    // Polling paused by a box the user leaves open, then on again: the time counts.
    line->commands.clear();
    prompter.whileOpen = [&] { clock.advance(5000); };
    c().resetFactoryButton->click();
    prompter.whileOpen = nullptr;
    tick(3, 30);
    line->commands.clear();
    c().resetStatusButton->click();
    EXPECT_EQ(line->commands, (std::vector<ByteString>{{'v'}, persistentResetFrame()}));
}

TEST_F(IdentityTest, AFrameThatGetsNoAnswerKeepsNoIdentityConfirmed) {
    // A change's frames get no answer: they show nothing of who is on the line. A quiet
    // second since the last answer asks "v", however recent the last frame sent.
    connectEncoder(unit("SIM001"), 3);
    c().readEncoderCheck->setChecked(false);
    clock.advance(600);
    c().resetStatusButton->click();  // its frame, then half a second's pause
    EXPECT_EQ(line->commands, std::vector<ByteString>{persistentResetFrame()});
    // Meanwhile another unit took its place behind a converter that stayed open.
    sim::DeviceModel other(unit("SIM009"), clock.tickCount());
    attachModel(*line, other, clock);
    line->commands.clear();
    c().resetStatusButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().text,
              "Reset of the persistent status: nothing was sent, another encoder answered, s/n "
              "SIM009 (p/n KR106BAA18X00000).");
}

TEST_F(IdentityTest, ABlankSerialNumberIsNoUnitsToRecognise) {
    connectEncoder(unit("      "), 3);
    EXPECT_TRUE(c().encoderInfoLabel->text().contains(QStringLiteral("s/n:       ")));
    // Polled all along: its identity from the search stands, and the change goes.
    c().resetStatusButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{persistentResetFrame()});
    // After a quiet second no "v" can tell it from another unit: refused, and said why.
    c().readEncoderCheck->setChecked(false);
    clock.advance(1500);
    line->commands.clear();
    c().resetStatusButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{{'v'}});
    EXPECT_EQ(prompter.boxes.back().text,
              "Reset of the persistent status: nothing was sent, its serial number is blank, so "
              "after a quiet second it cannot be told from another unit.");
    EXPECT_NE(session().serialLine(), nullptr);
    // Found again after a lost connection: announced as another unit, as it may be one.
    prompter.boxes.clear();
    session().closePort();
    line->closed = false;
    session().searchPorts();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text,
              "Another encoder is connected: s/n (blank) (p/n KR106BAA18X00000), not s/n (blank) "
              "(p/n KR106BAA18X00000) as before. Nothing meant for the encoder before is sent to "
              "it.");
    EXPECT_TRUE(
        c().encoderInfoLabel->text().endsWith(QStringLiteral("(another unit, was (blank))")));
}

}  // namespace
}  // namespace ts::test
