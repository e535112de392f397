// Zero setting, resets and self-calibration: frames and their spacing on the wire.
#include "protocol/frames.h"
#include "support/sequences.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

using namespace ts::protocol;

struct MaintenanceTest : WindowFixture {
    static sim::SimConfig encoder(int major, int minor) {
        return ts::test::stillEncoderAt300(major, minor);
    }
    void connect(sim::SimConfig cfg, int pollTicks = 3) { connectEncoder(cfg, pollTicks); }
    /// Milliseconds from the last byte of each command to the first byte of the next.
    std::vector<std::uint32_t> gaps() const {
        std::vector<std::uint32_t> out;
        std::size_t i = 0;
        for (std::size_t k = 0; k + 1 < line->commands.size(); ++k) {
            i += line->commands[k].size();
            out.push_back(line->log[i].at - line->log[i - 1].at);
        }
        return out;
    }
};

TEST_F(MaintenanceTest, SetZeroHereSendsItsEightStepsInOrder) {
    // The encoder adds each offset it is sent: after the first (2) it reads 300.
    sim::SimConfig cfg = encoder(2, 9);
    cfg.startPosition = 302;
    connect(cfg);
    ASSERT_EQ(s().singleTurnCounts, 302);
    c().zeroHereButton->click();
    const std::vector<ByteString> expected = setZeroHereCommandsAt302();
    EXPECT_EQ(line->commands, expected);
    for (std::uint32_t gap : gaps()) {
        EXPECT_GE(gap, 101u);  // 1 ms after the frame or the reply's arrival, then 100 ms
        EXPECT_LE(gap, 115u);
    }
    // Polling resumes with the first command of the cycle.
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_EQ(s().nextPollIndex, 1);
    EXPECT_TRUE(prompter.boxes.empty());
    // The encoder took the position as its zero.
    emit session().pollTimer().tick();
    EXPECT_EQ(s().singleTurnCounts, 0);
}

TEST_F(MaintenanceTest, SetZeroHereIsRefusedWhileTheEncoderReportsAnError) {
    connect(encoder(2, 9));
    s().encoderError = true;
    c().zeroHereButton->click();
    EXPECT_TRUE(line->commands.empty());
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(session().pollTimer().enabled());
}

TEST_F(MaintenanceTest, SetZeroHereSendsNothingWithoutAPortOrBeforeAnyPoll) {
    c().zeroHereButton->click();  // no port, never polled
    EXPECT_EQ(s().nextPollIndex, 0);
    connect(encoder(2, 9), 0);
    c().readEncoderCheck->setChecked(false);
    session().closePort();
    c().zeroHereButton->click();
    EXPECT_TRUE(line->commands.empty());
}

TEST_F(MaintenanceTest, SetZeroHereStopsAtOnceWhenAPollingStepFails) {
    connect(encoder(2, 9));
    sim::SimFault silentPolls;
    silentPolls.mode = sim::FaultMode::Silent;
    silentPolls.commands = "13";
    model->setFault(silentPolls, clock.tickCount());
    c().zeroHereButton->click();
    const std::vector<ByteString> expected = {zeroOffsetFrame(2), multiturnZeroFrame(), {'1'}};
    EXPECT_EQ(line->commands, expected);
    EXPECT_EQ(session().serialLine(), nullptr);
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(session().searchTimer().enabled());
}

TEST_F(MaintenanceTest, LostCableStopsSetZeroHereAndRestartsTheSearch) {
    connect(encoder(2, 9));
    // The cable goes while the first frame is written: its last byte fails.
    const std::size_t failAt = line->log.size() + 8;
    line->writeOk = [failAt](std::size_t i, std::uint8_t) { return i != failAt; };
    // The search runs in a later pause and finds the encoder again at once.
    session().searchTimer().setInterval(50);
    c().zeroHereButton->click();
    EXPECT_EQ(line->commands, std::vector<ByteString>{zeroOffsetFrame(2)});
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Cable disconnected!"});
    EXPECT_EQ(session().serialLine(), nullptr);
    EXPECT_TRUE(session().searchTimer().enabled());
}

TEST_F(MaintenanceTest, LostCableDuringSelfCalibrationRestartsTheSearch) {
    sim::SimConfig cfg = encoder(2, 9);
    cfg.selfCalMs.reset();
    connect(cfg);
    line->writeOk = [](std::size_t i, std::uint8_t) { return i < 20; };  // after a few frames
    c().selfCalTimeoutSpin->setValue(1);
    session().searchTimer().setEnabled(false);
    c().startSelfCalButton->click();
    EXPECT_EQ(session().serialLine(), nullptr);
    EXPECT_TRUE(session().searchTimer().enabled());
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{"Cable disconnected!", "Command \"i\" failed!"}));
}

TEST_F(MaintenanceTest, EverySequenceEndsAtOnceWhenItsCableIsLost) {
    struct Case {
        const char* name;
        QPushButton* Controls::*button;
        ByteString firstFrame;
        std::vector<std::string> boxes;
    };
    const std::vector<std::string> lost = {"Cable disconnected!"};
    const std::vector<std::string> lostCalibration = {"Cable disconnected!",
                                                      "Command \"i\" failed!"};
    const Case cases[] = {
        {"factory reset", &Controls::resetFactoryButton, factoryResetFrame(), lost},
        {"persistent status reset", &Controls::resetStatusButton, persistentResetFrame(), lost},
        {"multiturn zero", &Controls::multiturnZeroButton, multiturnZeroFrame(), lost},
        {"self-calibration", &Controls::startSelfCalButton, partialArcFrame(360), lostCalibration},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        form.reset();
        catalog = FakeCatalog{};
        prompter.boxes.clear();
        WindowFixture::SetUp();
        connect(encoder(2, 9));
        // The cable goes while the sequence's first frame is written: its last byte fails.
        const std::size_t failAt = line->log.size() + k.firstFrame.size() - 1;
        line->writeOk = [failAt](std::size_t i, std::uint8_t) { return i < failAt; };
        const std::string panelBefore = c().selfCalResultLabel->text().toStdString();
        (c().*k.button)->click();
        // Nothing after the lost frame: no pause, no further frame, no result, no restart.
        EXPECT_EQ(line->commands, std::vector<ByteString>{k.firstFrame});
        EXPECT_EQ(prompter.texts(), k.boxes);
        EXPECT_EQ(session().serialLine(), nullptr);
        EXPECT_FALSE(c().readEncoderCheck->isChecked());
        EXPECT_TRUE(session().searchTimer().enabled());  // the search takes over
        EXPECT_EQ(colourOf(c().at("selfCalFinishedPanel")), kSilver);
    }
}

TEST_F(MaintenanceTest, TheSearchIsArmedOnlyOnceTheCableBoxIsClosed) {
    connect(encoder(2, 9));
    line->writeOk = [](std::size_t, std::uint8_t) { return false; };
    bool armedWhileOpen = true;
    prompter.whileOpen = [&] { armedWhileOpen = session().searchTimer().enabled(); };
    c().multiturnZeroButton->click();
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Cable disconnected!"});
    EXPECT_FALSE(armedWhileOpen);
    EXPECT_TRUE(session().searchTimer().enabled());
}

TEST_F(MaintenanceTest, APollStepLeavesAConnectionNewerThanItsOwnAlone) {
    // A poll's write fails; while its box is open the encoder is found again (as a search
    // running behind the box would). The step that failed must not close the new connection.
    connect(encoder(2, 9), 1);
    auto first = line;
    const std::size_t failAt = first->log.size();
    first->writeOk = [failAt](std::size_t i, std::uint8_t) { return i != failAt; };
    auto second = addEncoder("ttyUSB1", encoder(2, 9));
    catalog.list.erase(catalog.list.begin());  // the first port is gone
    prompter.whileOpen = [&] {
        prompter.whileOpen = nullptr;
        session().searchPorts();
    };
    tick();
    ASSERT_EQ(prompter.texts(), std::vector<std::string>{"Cable disconnected!"});
    EXPECT_NE(session().serialLine(), nullptr);
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_FALSE(second->closed);
    tick();
    EXPECT_NE(c().degreesPanel->text().toStdString(), "not connected");
}

TEST_F(MaintenanceTest, ClicksDuringASequenceWaitTheirTurn) {
    sim::SimConfig cfg = encoder(2, 9);
    cfg.selfCalMs = 1000;
    connect(cfg);
    // While the calibration runs, the user clicks "Set zero here" and "Reset": each runs
    // whole, in click order, after the calibration has ended; none interleaves with it.
    auto device = line->responder;
    bool clicked = false;
    line->responder = [&, device](const ByteString& cmd) {
        if (!clicked && cmd == startSelfCalFrame()) {
            clicked = true;
            c().zeroHereButton->click();
            c().resetStatusButton->click();
        }
        return device(cmd);
    };
    c().startSelfCalButton->click();
    ASSERT_TRUE(clicked);
    const auto& sent = line->commands;
    const auto at = [&](const ByteString& frame) {
        return std::find(sent.begin(), sent.end(), frame) - sent.begin();
    };
    const auto lastStatusRead =
        sent.rend() - std::find(sent.rbegin(), sent.rend(), ByteString{'i'}) - 1;
    EXPECT_LT(at(startSelfCalFrame()), lastStatusRead);
    EXPECT_EQ(at(zeroOffsetFrame(2)), lastStatusRead + 1);  // the zero right after it
    EXPECT_EQ(sent.back(), persistentResetFrame());         // the reset last
    EXPECT_EQ(std::count(sent.begin(), sent.end(), saveFrame()), 1);
    EXPECT_EQ(colourOf(c().at("selfCalFinishedPanel")), 0x008000u);
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
}

TEST_F(MaintenanceTest, ResetsSendTheirFrameAndRestoreThePollState) {
    struct Case {
        const char* name;
        QPushButton* Controls::*button;
        ByteString frame;
        bool ticked;
    };
    const Case cases[] = {
        {"factory, polling", &Controls::resetFactoryButton, factoryResetFrame(), true},
        {"factory, not polling", &Controls::resetFactoryButton, factoryResetFrame(), false},
        {"persistent", &Controls::resetStatusButton, persistentResetFrame(), true},
        {"multiturn", &Controls::multiturnZeroButton, multiturnZeroFrame(), true},
    };
    connect(encoder(2, 9));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A poll answered just before: the identity stands on it (the resets before got no
        // answer, and their pauses may have made it more than a second old).
        c().readEncoderCheck->setChecked(true);
        tick(1, 0);
        c().readEncoderCheck->setChecked(k.ticked);
        s().nextPollIndex = 4;
        line->commands.clear();
        (c().*k.button)->click();
        EXPECT_EQ(line->commands, std::vector<ByteString>{k.frame});
        EXPECT_EQ(c().readEncoderCheck->isChecked(), k.ticked);
        EXPECT_EQ(session().pollTimer().enabled(), k.ticked);
        // Unticking a ticked box restarts the cycle; an unticked one is left alone.
        EXPECT_EQ(s().nextPollIndex, k.ticked ? 1 : 4);
    }
}

TEST_F(MaintenanceTest, FactoryResetWithoutAnEncoderSendsNothingAndSaysSo) {
    // The button waits for an encoder; a click that reaches the window all the same (one
    // given before the connection went) is bound to no encoder and changes nothing.
    EXPECT_FALSE(c().resetFactoryButton->isEnabled());
    form->resetFactory();
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Reset to Factory: nothing was sent, no encoder was "
                                       "connected when it was given."});
    EXPECT_EQ(c().selfCalResultLabel->text().toStdString(), "...");
    EXPECT_EQ(colourOf(c().at("selfCalFinishedPanel")), kSilver);
}

struct SelfCalTest : MaintenanceTest {
    std::vector<ByteString> programming() const {
        std::vector<ByteString> out;
        for (const auto& cmd : line->commands) {
            if (cmd != ByteString{'i'}) out.push_back(cmd);
        }
        return out;
    }
    int statusReads() const {
        return static_cast<int>(
            std::count(line->commands.begin(), line->commands.end(), ByteString{'i'}));
    }
    Rgb panel(const char* name) const { return colourOf(c().at(name)); }
};

TEST_F(SelfCalTest, FirmwareDecidesTheTimeoutFrameAndTheProgressMaximum) {
    struct Case {
        int major, minor, spin, arc;
        bool timeoutFrame;
        int maximum;
    };
    const Case cases[] = {{2, 9, 40, 360, true, 400},
                          {2, 8, 40, 180, false, 100},
                          {3, 9, 25, 200, false, 100},
                          {2, 12, 5, 300, true, 50}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.major) + "." + std::to_string(k.minor));
        form.reset();
        catalog = FakeCatalog{};
        WindowFixture::SetUp();
        sim::SimConfig cfg = encoder(k.major, k.minor);
        cfg.selfCalMs = 2000;
        connect(cfg);
        c().selfCalTimeoutSpin->setValue(k.spin);
        c().selfCalArcSpin->setValue(k.arc);
        c().startSelfCalButton->click();
        std::vector<ByteString> expected = {partialArcFrame(static_cast<std::uint16_t>(k.arc))};
        if (k.timeoutFrame) expected.push_back(timeoutFrame(static_cast<std::uint8_t>(k.spin)));
        expected.push_back(startSelfCalFrame());
        EXPECT_EQ(programming(), expected);
        EXPECT_EQ(line->commands.at(expected.size() - 1), ByteString{'i'});  // reference first
        EXPECT_EQ(c().selfCalProgressBar->maximum(), k.maximum);
        EXPECT_EQ(c().selfCalProgressBar->value(), k.maximum);  // changed, no flags
        EXPECT_EQ(panel("selfCalFinishedPanel"), 0x008000u);
        EXPECT_EQ(panel("selfCalSuccessPanel"), 0x00FF00u);
        EXPECT_TRUE(c().readEncoderCheck->isChecked());
        EXPECT_TRUE(prompter.boxes.empty());
    }
}

TEST_F(SelfCalTest, StatusThatNeverChangesRunsToTheLimit) {
    sim::SimConfig cfg = encoder(2, 9);
    cfg.selfCalMs.reset();
    connect(cfg);
    c().selfCalTimeoutSpin->setValue(10);
    const std::uint32_t t0 = clock.tickCount();
    c().startSelfCalButton->click();
    const std::uint32_t spent = clock.tickCount() - t0;
    EXPECT_GT(spent, 11000u);
    EXPECT_LT(spent, 12000u);
    EXPECT_EQ(panel("selfCalFinishedPanel"), 0x808080u);
    EXPECT_EQ(panel("selfCalSuccessPanel"), 0x808080u);
    EXPECT_EQ(c().selfCalProgressBar->value(), 0);
    EXPECT_TRUE(c().selfCalResultLabel->text().startsWith(QStringLiteral("Counter: ")));
    EXPECT_EQ(c().selfCalResultLabel->text().count(QStringLiteral("\r\n")), 5);
}

TEST_F(SelfCalTest, FlagsLightTheirPanels) {
    struct Case {
        std::uint8_t flags;
        const char* lit;
        Rgb colour;
        bool success;
    };
    const Case cases[] = {{0x20, "selfCalNoCorrectionPanel", 0xFFAA00, false},
                          {0x08, "selfCalOutOfRangePanel", 0xFF0000, false},
                          {0x40, "selfCalUserErrorMapPanel", 0x00FF00, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lit);
        form.reset();
        catalog = FakeCatalog{};
        WindowFixture::SetUp();
        sim::SimConfig cfg = encoder(2, 9);
        cfg.selfCalMs = 1000;
        cfg.selfCalFlags = k.flags;
        connect(cfg);
        c().startSelfCalButton->click();
        EXPECT_EQ(panel(k.lit), k.colour);
        EXPECT_EQ(panel("selfCalFinishedPanel"), 0x008000u);
        EXPECT_EQ(panel("selfCalSuccessPanel"), k.success ? 0x00FF00u : 0x808080u);
        EXPECT_EQ(c().selfCalProgressBar->value(),
                  k.success ? c().selfCalProgressBar->maximum() : 0);
    }
}

TEST_F(SelfCalTest, Firmware25IgnoresTheCounterAndSendsNoTimeout) {
    sim::SimConfig cfg = encoder(2, 5);
    cfg.selfCalCounter = 2;
    cfg.selfCalMs = 1500;
    connect(cfg);
    c().startSelfCalButton->click();
    EXPECT_EQ(programming(), (std::vector<ByteString>{partialArcFrame(360), startSelfCalFrame()}));
    EXPECT_EQ(panel("selfCalFinishedPanel"), 0x008000u);
    // The wait ended at the change, well before its 11 s limit.
    EXPECT_LT(statusReads(), 30);
}

TEST_F(SelfCalTest, FailedStatusReadsShowTheErrorAndLeavePollingOff) {
    // No encoder at all: nothing is sent, and the box says why.
    c().readEncoderCheck->setChecked(false);
    form->startSelfCalibration();
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Start Self-Cal: nothing was sent, no encoder was "
                                       "connected when it was given."});
    EXPECT_FALSE(c().readEncoderCheck->isChecked());

    // The encoder stops answering "i" during the wait: the final read fails.
    prompter.boxes.clear();
    sim::SimConfig cfg = encoder(2, 9);
    cfg.selfCalMs.reset();
    connect(cfg);
    sim::SimFault mute;
    mute.mode = sim::FaultMode::Silent;
    mute.commands = "i";
    mute.afterMs = 500;
    model->setFault(mute, clock.tickCount());
    c().selfCalTimeoutSpin->setValue(1);
    c().startSelfCalButton->click();
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Command \"i\" failed!"});
    EXPECT_TRUE(c().selfCalResultLabel->text().startsWith(QStringLiteral("Counter: ")));
    EXPECT_EQ(c().selfCalResultLabel->text().count(QStringLiteral("\r\n")), 0);
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
}

}  // namespace
}  // namespace ts::test
