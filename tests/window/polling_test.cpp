// Polling: the cycle on the wire, the failure path, and what the window shows.
#include <QTest>

#include "window/window_fixture.h"

namespace ts::test {
namespace {

struct PollingTest : WindowFixture {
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
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "90.00 \u00B0");
    EXPECT_EQ(c().countsPanel->text().toStdString(), "65536");
    EXPECT_EQ(colourOf(c().degreesPanel), 0xFFFFFFu);
    EXPECT_EQ(c().speedLabel->text().toStdString(), "Speed: 0");
    EXPECT_EQ(c().temperatureLabel->text().toStdString(), "Temp: 35 \u00B0C");
    EXPECT_EQ(c().signalLevelLabel->text().toStdString(), "Signal level: 2000");
    EXPECT_EQ(c().airGapLabel->text().toStdString(), "Air gap: 204 (\u00B120) \u00B5m");
    EXPECT_EQ(s().singleTurnCounts, 65536);
    EXPECT_FLOAT_EQ(s().angleDegrees, 90.0f);
    EXPECT_EQ(s().temperature, 35);
    EXPECT_EQ(s().signalLevel, 2000);
    EXPECT_EQ(s().lastReplyHex.substr(0, 2), "61");        // the last reply was to "a"
    EXPECT_EQ(colourOf(c().at("errorPanel")), 0x808080u);  // status shown, no flag lit

    model->setErrorBit(true);
    tick(7);
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "-  -  -  -  -");
    EXPECT_EQ(c().countsPanel->text().toStdString(), "-  -  -  -  -");
    EXPECT_EQ(c().speedLabel->text().toStdString(), "Speed: - - - - -");
    EXPECT_EQ(colourOf(c().degreesPanel), 0xFF5B5Bu);
    EXPECT_TRUE(s().encoderError);

    model->setErrorBit(false);
    tick(1);
    EXPECT_EQ(colourOf(c().degreesPanel), 0xFFFFFFu);
}

TEST_F(PollingTest, CommIndicatorBlinksWithEveryDecodedReply) {
    connect(singleTurn18());
    const Rgb start = colourOf(c().commIndicator);
    EXPECT_EQ(start, 0x004400u);
    tick(1);
    EXPECT_EQ(colourOf(c().commIndicator), 0x00BB00u);
    tick(1);
    EXPECT_EQ(colourOf(c().commIndicator), 0x004400u);
}

TEST_F(PollingTest, RawReplyLabelsChangePlacesAfterEachCompleteCycle) {
    connect(singleTurn18());
    tick(7);
    EXPECT_TRUE(c().rawReplyLabel1->isHidden());
    EXPECT_EQ(c().rawReplyLabel2->text().toStdString(), "lblRxBuffer2");
    EXPECT_EQ(c().rawReplyLabel1->text().count(QStringLiteral("\r\n")), 7);
    tick(1);  // the eighth reply
    EXPECT_FALSE(c().rawReplyLabel1->isHidden());
    EXPECT_TRUE(c().rawReplyLabel2->isHidden());
    EXPECT_TRUE(c().rawReplyLabel1->text().startsWith(QStringLiteral("1 31 ")));
    EXPECT_EQ(c().rawReplyLabel2->text().count(QStringLiteral("\r\n")), 1);
    tick(7);  // the fifteenth
    EXPECT_FALSE(c().rawReplyLabel2->isHidden());
    EXPECT_EQ(c().rawReplyLabel2->text().count(QStringLiteral("\r\n")), 7);
}

TEST_F(PollingTest, RepliesFasterThanTheScreenAreDrawnOncePerRefreshWithTheLatestValues) {
    sim::SimConfig cfg = singleTurn18();
    cfg.speedRpm = 60;  // a turn a second: every position differs
    connect(cfg);
    session().pollTimer().setEnabled(false);  // replies come from the ticks below alone
    tick(1, 0);                               // the first reply is drawn at once
    const QString first = c().countsPanel->text();
    const Rgb comm = colourOf(c().commIndicator);
    // Seven more, 2 ms apart: within one refresh, so they wait for the next drawing...
    step(7, 2);
    EXPECT_EQ(c().countsPanel->text(), first);
    EXPECT_EQ(colourOf(c().commIndicator), comm);
    // ...which shows the latest values, and the indicator as seven more flips leave it.
    const QString latest = QString::number(s().singleTurnCounts);
    ASSERT_NE(latest, first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c().countsPanel->text() == latest; }, 1000));
    EXPECT_EQ(colourOf(c().commIndicator), monitor::toggleCommColour(comm));
    EXPECT_FALSE(c().rawReplyLabel1->isHidden());  // the eighth reply began a new cycle
    EXPECT_EQ(c().rawReplyLabel2->text().count(QStringLiteral("\r\n")), 1);
    // Replies 20 ms apart, slower than the screen refreshes, still wait: ten drawings a
    // second are what a person follows.
    step(3, 20);
    EXPECT_EQ(c().countsPanel->text(), latest);
    EXPECT_NE(QString::number(s().singleTurnCounts), latest);
    // What waits is drawn before a closed port's texts, which it never hides.
    step(1, 2);
    session().closePort();
    EXPECT_EQ(c().countsPanel->text().toStdString(), "- - - - -");
    QTest::qWait(40);
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
    EXPECT_EQ(c().countsPanel->text().toStdString(), "- - - - -");
}

TEST_F(PollingTest, PersistentStatusBoxChoosesBetweenDAndJ) {
    sim::SimConfig cfg = singleTurn18();
    cfg.firmwareMinor = 9;
    cfg.liveStatus = 0x4000;  // external field now: latched in the persistent word
    connect(cfg);
    model->setLiveStatus(0, clock.tickCount());  // gone from the live word
    ASSERT_TRUE(c().persistentStatusCheck->isChecked());
    tick(7);
    EXPECT_EQ(colourOf(c().at("magneticFieldPanel")), 0xFF0000u);  // from "j"
    c().persistentStatusCheck->setChecked(false);
    tick(7);
    EXPECT_EQ(colourOf(c().at("magneticFieldPanel")), 0x808080u);  // from "d"
}

TEST_F(PollingTest, SilenceClosesThePortAndStartsTheSearchAgain) {
    connect(singleTurn18());
    tick(3);
    sim::SimFault silent;
    silent.mode = sim::FaultMode::Silent;
    model->setFault(silent, clock.tickCount());
    tick(1);
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
    EXPECT_EQ(session().serialLine(), nullptr);
    EXPECT_TRUE(line->closed);
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_FALSE(session().pollTimer().enabled());
    EXPECT_TRUE(session().searchTimer().enabled());
    EXPECT_TRUE(prompter.boxes.empty());

    // The encoder answers again: the next search finds it and polling restarts at "1".
    model->setFault(sim::SimFault{}, clock.tickCount());
    line->closed = false;
    line->commands.clear();
    session().searchPorts();
    ASSERT_TRUE(c().readEncoderCheck->isChecked());
    tick(2);
    EXPECT_EQ(sentLetters(), "v13");
}

TEST_F(PollingTest, TickingReadEncoderWithoutAPortFailsAtOnceAndSearches) {
    const std::uint32_t t0 = clock.tickCount();
    c().readEncoderCheck->setChecked(true);
    emit session().pollTimer().tick();
    EXPECT_EQ(clock.tickCount(), t0);
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(session().searchTimer().enabled());
    EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
}

TEST_F(PollingTest, ReadConstStillReadsAfterAFailedStepAndIsUntickedByItsFailure) {
    connect(singleTurn18());
    c().readConstCheck->setChecked(true);
    sim::SimFault silent;
    silent.mode = sim::FaultMode::Silent;
    model->setFault(silent, clock.tickCount());
    tick(1);
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_FALSE(c().readConstCheck->isChecked());
}

}  // namespace
}  // namespace ts::test
