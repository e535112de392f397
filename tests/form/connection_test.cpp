// The port search and the identification, against fake lines and the simulated encoder.
#include "form/form_fixture.h"

namespace ts::test {
namespace {

// Fixture for the port search: each test lists fake ports or simulated encoders, then calls
// InitTimerTimer once to run a whole search synchronously.
struct ConnectionTest : FormFixture {
    // Index of the first selected row in the port list, or -1 when none is selected.
    int selectedRow() const {
        for (int i = 0; i < c().listCom->count(); ++i) {
            if (c().listCom->item(i)->isSelected()) return i;
        }
        return -1;
    }
};

// A silent port listed before the encoder shows that the search finishes every rate on one port
// before it moves to the next.
TEST_F(ConnectionTest, FindsTheEncoderOnTheFirstRateOfTheSecondPort) {
    auto silent = addPort("ttyS0");
    sim::SimConfig cfg;
    cfg.partNumber = "KR106BAA19M00000";
    cfg.serialNumber = "123456";
    cfg.firmwareMajor = 2;
    cfg.firmwareMinor = 9;
    cfg.protocolVersion = 7;
    cfg.firmwareRevision = 300;
    auto encoder = addEncoder("ttyUSB0", cfg);

    // One search: it tries the ports in list order and, for each port, the rates in list order.
    session().InitTimerTimer();

    // The silent port gets all seven rates and is then closed, while the encoder answers at the
    // first rate and its port stays open.
    EXPECT_EQ(silent->rates.size(), 7u);
    EXPECT_TRUE(silent->closed);
    EXPECT_FALSE(encoder->closed);
    EXPECT_EQ(encoder->rates, (std::vector<std::uint32_t>{115200}));
    // Once the encoder is found, the polling timer runs and the search timer stops, with its
    // interval set to 800 ms for the next search.
    ASSERT_NE(session().ComID(), nullptr);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(c().rgBaudrate->itemIndex(), 0);
    EXPECT_TRUE(c().cbBeriEnkoder->isChecked());
    EXPECT_TRUE(session().TimerBeriEnkoder().enabled());
    EXPECT_FALSE(session().InitTimer().enabled());
    EXPECT_EQ(session().InitTimer().interval(), 800);
    // Every attempt sent "v" and nothing else.
    for (const auto& cmd : silent->commands) EXPECT_EQ(cmd, ByteString{'v'});

    EXPECT_EQ(c().lblHeader->text().toStdString(), "Header: Vemra-2");
    EXPECT_EQ(colourOf(c().lblHeader), 0x00FF00u);
    EXPECT_EQ(c().lblEncoderInfo->text().toStdString(),
              "p/n: KR106BAA19M00000\r\ns/n: 123456   ver.: 2.9.7.300");
    EXPECT_EQ(c().lblResolucija->text().toStdString(), "Resolution: 19 bit");
    // 19 bits give 2^19 = 524288 counts per turn and a mask with the low 19 bits set, 0x7FFFF.
    EXPECT_EQ(s().model.Enkoder_CPR, 524288);
    EXPECT_EQ(s().model.Singleturn_maska, 0x7FFFFu);
    EXPECT_EQ(s().model.Multiturn, 1);
    EXPECT_FALSE(c().pnlAbsPosMT->isHidden());
    EXPECT_FALSE(c().btnMTzero->isHidden());
    EXPECT_TRUE(c().cbPersistentStatus->isChecked());
    EXPECT_TRUE(c().cbPersistentStatus->isEnabled());
    EXPECT_TRUE(c().seSelfCalTimeout->isEnabled());
    EXPECT_TRUE(c().btnResetPersistentStatus->isEnabled());
    EXPECT_EQ(s().prebrana_serijska, "123456");
    EXPECT_TRUE(s().RxBuffer.empty());
}

// The box is ticked before the search, so the unticked, disabled result comes from this encoder's
// identification and not from its default.
TEST_F(ConnectionTest, OlderFirmwareAndSingleTurnPartsSetTheirControls) {
    sim::SimConfig cfg;
    cfg.partNumber = "KR108BAA21X00000";
    cfg.firmwareMinor = 8;
    addEncoder("ttyUSB0", cfg);
    c().cbPersistentStatus->setChecked(true);
    session().InitTimerTimer();
    ASSERT_TRUE(c().cbBeriEnkoder->isChecked());
    EXPECT_EQ(s().model.Multiturn, 0);
    EXPECT_TRUE(c().pnlAbsPosMT->isHidden());
    EXPECT_TRUE(c().btnMTzero->isHidden());
    EXPECT_FALSE(c().cbPersistentStatus->isChecked());
    EXPECT_FALSE(c().cbPersistentStatus->isEnabled());
    EXPECT_FALSE(c().seSelfCalTimeout->isEnabled());
    EXPECT_EQ(s().model.EncDolzinaKode, 9);
}

// 921600 comes after 1000000 in the rate order, so it is the seventh attempt and selects rate
// index 6.
TEST_F(ConnectionTest, EncoderAt921600IsFoundOnTheSeventhAttempt) {
    sim::SimConfig cfg;
    cfg.baudRate = 921600;
    auto line = addEncoder("ttyUSB0", cfg);
    session().InitTimerTimer();
    EXPECT_EQ(line->rates, (std::vector<std::uint32_t>{115200, 128000, 230400, 256000, 500000,
                                                       1000000, 921600}));
    EXPECT_EQ(c().rgBaudrate->itemIndex(), 6);
    EXPECT_TRUE(c().cbBeriEnkoder->isChecked());
}

// With nothing found, the rate selector is left on the last rate tried and the search timer is
// armed again.
TEST_F(ConnectionTest, NothingFoundLeavesTheLastRateAndReArmsAtEightHundred) {
    auto a = addPort("ttyS0");
    auto b = addPort("ttyS1");
    const std::uint32_t t0 = clock.tickCount();
    session().InitTimerTimer();
    EXPECT_TRUE(a->closed);
    EXPECT_TRUE(b->closed);
    EXPECT_EQ(session().ComID(), nullptr);
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(c().rgBaudrate->itemIndex(), 6);
    EXPECT_FALSE(c().cbBeriEnkoder->isChecked());
    EXPECT_TRUE(session().InitTimer().enabled());
    EXPECT_EQ(session().InitTimer().interval(), 800);
    EXPECT_EQ(c().listCom->count(), 2);
    EXPECT_EQ(c().listCom->item(0)->text().toStdString(), "ttyS0  fake");
    // Seven silent attempts per port, each a little over 300 ms.
    const std::uint32_t spent = clock.tickCount() - t0;
    EXPECT_GT(spent, 2 * 7 * 300u);
    EXPECT_LT(spent, 2 * 7 * 310u);
}

// The catalog opens a port by the part of the entry before the double space. A port that cannot be
// opened is skipped without trying any rate.
TEST_F(ConnectionTest, PortThatFailsToOpenIsSkippedAndStaysSelectedWhenLast) {
    catalog.list.push_back("ttyGone  x");
    sim::SimConfig cfg;
    session().InitTimerTimer();
    EXPECT_EQ(catalog.opened, (std::vector<std::string>{"ttyGone"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(c().rgBaudrate->itemIndex(), 0);  // no rate was tried
    EXPECT_TRUE(session().InitTimer().enabled());

    // The next search lists the new port after the broken one and finds the encoder there, on row
    // 1.
    addEncoder("ttyUSB1", cfg);
    session().InitTimerTimer();
    EXPECT_TRUE(c().cbBeriEnkoder->isChecked());
    EXPECT_EQ(selectedRow(), 1);
}

TEST_F(ConnectionTest, WriteFailureInTheMiddleOfASearchMovesOnToTheNextPort) {
    auto broken = addPort("ttyUSB0");
    // Writes 0 and 1 succeed and write 2 fails, so the port logs three writes and is closed, and
    // its remaining rates fail without writing.
    broken->writeOk = [](std::size_t index, std::uint8_t) { return index < 2; };
    sim::SimConfig cfg;
    auto good = addEncoder("ttyUSB1", cfg);
    session().InitTimerTimer();
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"Cable disconnected!"}));
    // Two answered-less attempts, then the failed write closed the port: the other
    // rates of that port failed at once without writing.
    EXPECT_EQ(broken->log.size(), 3u);
    EXPECT_TRUE(broken->closed);
    EXPECT_TRUE(c().cbBeriEnkoder->isChecked());
    EXPECT_FALSE(good->closed);
}

// The reply begins like an identification but is padded with 'x' to 42 bytes. It is rejected, so
// no serial number is taken and the header label keeps its default text.
TEST_F(ConnectionTest, RepliesThatAreNotAnIdentificationCountAsNoAnswer) {
    auto line = addPort("ttyUSB0");
    line->responder = [](const ByteString&) {
        ByteString r = bytesOf("vVemra-2X");
        r.resize(42, 'x');
        return std::vector<Piece>{{r, 5}};
    };
    session().InitTimerTimer();
    EXPECT_FALSE(c().cbBeriEnkoder->isChecked());
    EXPECT_TRUE(s().prebrana_serijska.empty());
    EXPECT_EQ(c().lblHeader->text().toStdString(), "Header");
}

// Markup in the part number must show as literal characters, so the label stays in plain-text
// format.
TEST_F(ConnectionTest, EncoderTextIsShownAsPlainText) {
    sim::SimConfig cfg;
    cfg.partNumber = "<b>KR101</b>19M0";
    addEncoder("ttyUSB0", cfg);
    session().InitTimerTimer();
    ASSERT_TRUE(c().cbBeriEnkoder->isChecked());
    EXPECT_EQ(c().lblEncoderInfo->textFormat(), Qt::PlainText);
    EXPECT_TRUE(c().lblEncoderInfo->text().contains(QStringLiteral("<b>KR101</b>")));
}

}  // namespace
}  // namespace ts::test
