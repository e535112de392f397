// Polling: the cycle on the wire, the failure path, and what the window shows.
#include <QTest>

#include "form/form_fixture.h"

namespace ts::test {
namespace {

struct PollingTest : FormFixture {
    void connect(sim::SimConfig cfg) { connectEncoder(cfg); }
    std::string sentLetters() const {
        std::string out;
        for (const auto& cmd : line->commands) out += textOf(cmd);
        return out;
    }
    static sim::SimConfig singleTurn18() {
        sim::SimConfig cfg;
        cfg.partNumber = "KR106BAA18X00000";
        cfg.speedRpm = 0;
        cfg.startPosition = 65536;
        cfg.startupStatus = 0;
        return cfg;
    }
};

TEST_F(PollingTest, CycleOrderOnTheWireAndTheSkippedJ) {
    struct Case {
        int minor;
        int ticks;
        const char* letters;
    };
    const Case cases[] = {{9, 9, "13djsta13"}, {8, 9, "13dsta13"}, {12, 8, "13djsta1"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.minor);
        form.reset();
        catalog = FakeCatalog{};
        SetUp();
        sim::SimConfig cfg;
        cfg.firmwareMinor = static_cast<std::uint8_t>(k.minor);
        connect(cfg);
        tick(k.ticks);
        EXPECT_EQ(sentLetters(), k.letters);
        EXPECT_TRUE(prompter.boxes.empty());
    }
}

TEST_F(PollingTest, ShowsWhatTheEncoderReports) {
    connect(singleTurn18());
    tick(7);
    EXPECT_EQ(c().pnlAbsPosDeg->text().toStdString(), "90.00 \u00B0");
    EXPECT_EQ(c().pnlAbsPosCnt->text().toStdString(), "65536");
    EXPECT_EQ(colourOf(c().pnlAbsPosDeg), 0xFFFFFFu);
    EXPECT_EQ(c().lblSpeed->text().toStdString(), "Speed: 0");
    EXPECT_EQ(c().lblTempAsic_C->text().toStdString(), "Temp: 35 \u00B0C");
    EXPECT_EQ(c().lblSignalLevel->text().toStdString(), "Signal level: 2000");
    EXPECT_EQ(c().lblVemraairGap->text().toStdString(), "Air gap: 204 (\u00B120) \u00B5m");
    EXPECT_EQ(s().ST_value, 65536);
    EXPECT_FLOAT_EQ(s().kot, 90.0f);
    EXPECT_EQ(s().Temperatura, 35);
    EXPECT_EQ(s().SignalLevel, 2000);
    EXPECT_EQ(s().RxBufferHex.substr(0, 2), "61");        // the last reply was to "a"
    EXPECT_EQ(colourOf(c().at("pnlAError")), 0x808080u);  // status shown, no flag lit

    model->setErrorBit(true);
    tick(7);
    EXPECT_EQ(c().pnlAbsPosDeg->text().toStdString(), "-  -  -  -  -");
    EXPECT_EQ(c().pnlAbsPosCnt->text().toStdString(), "-  -  -  -  -");
    EXPECT_EQ(c().lblSpeed->text().toStdString(), "Speed: - - - - -");
    EXPECT_EQ(colourOf(c().pnlAbsPosDeg), 0xFF5B5Bu);
    EXPECT_TRUE(s().Encoder_Error);

    model->setErrorBit(false);
    tick(1);
    EXPECT_EQ(colourOf(c().pnlAbsPosDeg), 0xFFFFFFu);
}

TEST_F(PollingTest, CommIndicatorBlinksWithEveryDecodedReply) {
    connect(singleTurn18());
    const Rgb start = colourOf(c().pnlComm);
    EXPECT_EQ(start, 0x004400u);
    tick(1);
    EXPECT_EQ(colourOf(c().pnlComm), 0x00BB00u);
    tick(1);
    EXPECT_EQ(colourOf(c().pnlComm), 0x004400u);
}

TEST_F(PollingTest, RawReplyLabelsChangePlacesAfterEachCompleteCycle) {
    connect(singleTurn18());
    tick(7);
    EXPECT_TRUE(c().lblRxBuffer1->isHidden());
    EXPECT_EQ(c().lblRxBuffer2->text().toStdString(), "lblRxBuffer2");
    EXPECT_EQ(c().lblRxBuffer1->text().count(QStringLiteral("\r\n")), 7);
    tick(1);  // the eighth reply
    EXPECT_FALSE(c().lblRxBuffer1->isHidden());
    EXPECT_TRUE(c().lblRxBuffer2->isHidden());
    EXPECT_TRUE(c().lblRxBuffer1->text().startsWith(QStringLiteral("1 31 ")));
    EXPECT_EQ(c().lblRxBuffer2->text().count(QStringLiteral("\r\n")), 1);
    tick(7);  // the fifteenth
    EXPECT_FALSE(c().lblRxBuffer2->isHidden());
    EXPECT_EQ(c().lblRxBuffer2->text().count(QStringLiteral("\r\n")), 7);
}

TEST_F(PollingTest, RepliesFasterThanTheScreenAreDrawnOncePerRefreshWithTheLatestValues) {
    sim::SimConfig cfg = singleTurn18();
    cfg.speedRpm = 60;  // a turn a second: every position differs
    connect(cfg);
    session().TimerBeriEnkoder().setEnabled(false);  // replies come from the ticks below alone
    tick(1, 0);                                      // the first reply is drawn at once
    const QString first = c().pnlAbsPosCnt->text();
    const Rgb comm = colourOf(c().pnlComm);
    // Seven more, 2 ms apart: within one refresh, so they wait for the next drawing...
    step(7, 2);
    EXPECT_EQ(c().pnlAbsPosCnt->text(), first);
    EXPECT_EQ(colourOf(c().pnlComm), comm);
    // ...which shows the latest values, and the indicator as seven more flips leave it.
    const QString latest = QString::number(s().ST_value);
    ASSERT_NE(latest, first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c().pnlAbsPosCnt->text() == latest; }, 1000));
    EXPECT_EQ(colourOf(c().pnlComm), monitor::toggleCommColour(comm));
    EXPECT_FALSE(c().lblRxBuffer1->isHidden());  // the eighth reply began a new cycle
    EXPECT_EQ(c().lblRxBuffer2->text().count(QStringLiteral("\r\n")), 1);
    // Replies 20 ms apart, slower than the screen refreshes, still wait: ten drawings a
    // second are what a person follows.
    step(3, 20);
    EXPECT_EQ(c().pnlAbsPosCnt->text(), latest);
    EXPECT_NE(QString::number(s().ST_value), latest);
    // What waits is drawn before a closed port's texts, which it never hides.
    step(1, 2);
    session().CloseComPort();
    EXPECT_EQ(c().pnlAbsPosCnt->text().toStdString(), "- - - - -");
    QTest::qWait(40);
    EXPECT_EQ(c().pnlAbsPosDeg->text().toStdString(), "not connected");
    EXPECT_EQ(c().pnlAbsPosCnt->text().toStdString(), "- - - - -");
}

TEST_F(PollingTest, PersistentStatusBoxChoosesBetweenDAndJ) {
    sim::SimConfig cfg = singleTurn18();
    cfg.firmwareMinor = 9;
    cfg.liveStatus = 0x4000;  // external field now: latched in the persistent word
    connect(cfg);
    model->setLiveStatus(0, clock.tickCount());  // gone from the live word
    ASSERT_TRUE(c().cbPersistentStatus->isChecked());
    tick(7);
    EXPECT_EQ(colourOf(c().at("pnlClipADC")), 0xFF0000u);  // from "j"
    c().cbPersistentStatus->setChecked(false);
    tick(7);
    EXPECT_EQ(colourOf(c().at("pnlClipADC")), 0x808080u);  // from "d"
}

TEST_F(PollingTest, SilenceClosesThePortAndStartsTheSearchAgain) {
    connect(singleTurn18());
    tick(3);
    sim::SimFault silent;
    silent.mode = sim::FaultMode::Silent;
    model->setFault(silent, clock.tickCount());
    tick(1);
    EXPECT_EQ(c().pnlAbsPosDeg->text().toStdString(), "not connected");
    EXPECT_EQ(session().ComID(), nullptr);
    EXPECT_TRUE(line->closed);
    EXPECT_FALSE(c().cbBeriEnkoder->isChecked());
    EXPECT_FALSE(session().TimerBeriEnkoder().enabled());
    EXPECT_TRUE(session().InitTimer().enabled());
    EXPECT_TRUE(prompter.boxes.empty());

    // The encoder answers again: the next search finds it and polling restarts at "1".
    model->setFault(sim::SimFault{}, clock.tickCount());
    line->closed = false;
    line->commands.clear();
    session().InitTimerTimer();
    ASSERT_TRUE(c().cbBeriEnkoder->isChecked());
    tick(2);
    EXPECT_EQ(sentLetters(), "v13");
}

TEST_F(PollingTest, TickingReadEncoderWithoutAPortFailsAtOnceAndSearches) {
    const std::uint32_t t0 = clock.tickCount();
    c().cbBeriEnkoder->setChecked(true);
    emit session().TimerBeriEnkoder().tick();
    EXPECT_EQ(clock.tickCount(), t0);
    EXPECT_FALSE(c().cbBeriEnkoder->isChecked());
    EXPECT_TRUE(session().InitTimer().enabled());
    EXPECT_EQ(c().pnlAbsPosDeg->text().toStdString(), "not connected");
}

TEST_F(PollingTest, ReadConstStillReadsAfterAFailedStepAndIsUntickedByItsFailure) {
    connect(singleTurn18());
    c().cbBeriDebug->setChecked(true);
    sim::SimFault silent;
    silent.mode = sim::FaultMode::Silent;
    model->setFault(silent, clock.tickCount());
    tick(1);
    EXPECT_FALSE(c().cbBeriEnkoder->isChecked());
    EXPECT_FALSE(c().cbBeriDebug->isChecked());
}

}  // namespace
}  // namespace ts::test
