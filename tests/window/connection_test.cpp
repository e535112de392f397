// The port search and the identification, against fake lines and the simulated encoder.
#include "window/window_fixture.h"

namespace ts::test {
namespace {

// selectedRow returns the index of the first selected row in the port list, or −1 when no row is
// selected.
struct ConnectionTest : WindowFixture {
    int selectedRow() const {
        for (int i = 0; i < c().portList->count(); ++i) {
            if (c().portList->item(i)->isSelected()) return i;
        }
        return -1;
    }
};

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

    // With the fake clock, searchPorts runs the whole search inside this one call, so its results
    // can be checked straight afterwards.
    session().searchPorts();

    // The silent port is tried at all seven rates and then closed; the encoder answers at the
    // first rate, 115200.
    EXPECT_EQ(silent->rates.size(), 7u);
    EXPECT_TRUE(silent->closed);
    EXPECT_FALSE(encoder->closed);
    EXPECT_EQ(encoder->rates, (std::vector<std::uint32_t>{115200}));
    ASSERT_NE(session().serialLine(), nullptr);
    // Row 1 is the second port, the one where the encoder was found.
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 0);
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(session().pollTimer().enabled());
    EXPECT_FALSE(session().searchTimer().enabled());
    // After a find, polling runs and the search timer stops, keeping its 800 ms interval.
    EXPECT_EQ(session().searchTimer().interval(), 800);
    // Every attempt sent "v" and nothing else.
    for (const auto& cmd : silent->commands) EXPECT_EQ(cmd, ByteString{'v'});

    EXPECT_EQ(c().headerLabel->text().toStdString(), "Header: Vemra-2");
    EXPECT_EQ(colourOf(c().headerLabel), 0x00FF00u);
    EXPECT_EQ(c().encoderInfoLabel->text().toStdString(),
              "p/n: KR106BAA19M00000\r\ns/n: 123456   ver.: 2.9.7.300");
    EXPECT_EQ(c().resolutionLabel->text().toStdString(), "Resolution: 19 bit");
    // A 19-bit resolution gives 2^19 = 524 288 counts per revolution and a mask of the low 19
    // bits.
    EXPECT_EQ(s().model.countsPerRevolution, 524288);
    EXPECT_EQ(s().model.singleTurnMask, 0x7FFFFu);
    EXPECT_EQ(s().model.multiturn, 1);
    EXPECT_FALSE(c().multiturnPanel->isHidden());
    EXPECT_FALSE(c().multiturnZeroButton->isHidden());
    EXPECT_TRUE(c().persistentStatusCheck->isChecked());
    EXPECT_TRUE(c().persistentStatusCheck->isEnabled());
    EXPECT_TRUE(c().selfCalTimeoutSpin->isEnabled());
    EXPECT_TRUE(c().resetStatusButton->isEnabled());
    EXPECT_EQ(s().serialNumber, "123456");
    EXPECT_TRUE(s().lastReply.empty());
}

TEST_F(ConnectionTest, OlderFirmwareAndSingleTurnPartsSetTheirControls) {
    sim::SimConfig cfg;
    cfg.partNumber = "KR108BAA21X00000";
    cfg.firmwareMinor = 8;
    addEncoder("ttyUSB0", cfg);
    c().persistentStatusCheck->setChecked(true);
    session().searchPorts();
    ASSERT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_EQ(s().model.multiturn, 0);
    EXPECT_TRUE(c().multiturnPanel->isHidden());
    EXPECT_TRUE(c().multiturnZeroButton->isHidden());
    // On this older firmware, persistent status is unticked and disabled even though it was ticked
    // before the search.
    EXPECT_FALSE(c().persistentStatusCheck->isChecked());
    EXPECT_FALSE(c().persistentStatusCheck->isEnabled());
    EXPECT_FALSE(c().selfCalTimeoutSpin->isEnabled());
    EXPECT_EQ(s().model.codeLength, 9);
}

TEST_F(ConnectionTest, EncoderAt921600IsFoundOnTheSeventhAttempt) {
    sim::SimConfig cfg;
    cfg.baudRate = 921600;
    auto line = addEncoder("ttyUSB0", cfg);
    session().searchPorts();
    // The rates are tried in this order. 921600 comes seventh, so the rate group shows index 6.
    EXPECT_EQ(line->rates, (std::vector<std::uint32_t>{115200, 128000, 230400, 256000, 500000,
                                                       1000000, 921600}));
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 6);
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
}

TEST_F(ConnectionTest, NothingFoundLeavesTheLastRateAndReArmsAtEightHundred) {
    auto a = addPort("ttyS0");
    auto b = addPort("ttyS1");
    const std::uint32_t t0 = clock.tickCount();
    session().searchPorts();
    EXPECT_TRUE(a->closed);
    EXPECT_TRUE(b->closed);
    EXPECT_EQ(session().serialLine(), nullptr);
    EXPECT_EQ(selectedRow(), -1);
    // When nothing is found, the rate group keeps the last rate tried.
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 6);
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(session().searchTimer().enabled());
    EXPECT_EQ(session().searchTimer().interval(), 800);
    EXPECT_EQ(c().portList->count(), 2);
    EXPECT_EQ(c().portList->item(0)->text().toStdString(), "ttyS0  fake");
    // Seven silent attempts per port, each a little over 300 ms.
    const std::uint32_t spent = clock.tickCount() - t0;
    // Two ports times seven attempts of a little over 300 ms each means the fake time spent lies
    // between 4 200 and 4 340 ms.
    EXPECT_GT(spent, 2 * 7 * 300u);
    EXPECT_LT(spent, 2 * 7 * 310u);
}

TEST_F(ConnectionTest, PortThatFailsToOpenIsSkippedAndStaysSelectedWhenLast) {
    catalog.list.push_back("ttyGone  x");
    sim::SimConfig cfg;
    session().searchPorts();
    // Only ttyGone was opened, and the open failed; as the last port it stays selected.
    EXPECT_EQ(catalog.opened, (std::vector<std::string>{"ttyGone"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 0);  // no rate was tried
    EXPECT_TRUE(session().searchTimer().enabled());

    addEncoder("ttyUSB1", cfg);
    session().searchPorts();
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_EQ(selectedRow(), 1);
}

TEST_F(ConnectionTest, WriteFailureInTheMiddleOfASearchMovesOnToTheNextPort) {
    auto broken = addPort("ttyUSB0");
    // Writes succeed for byte indices 0 and 1 and fail from index 2 on. With one byte per attempt,
    // the third attempt is the one whose write fails.
    broken->writeOk = [](std::size_t index, std::uint8_t) { return index < 2; };
    sim::SimConfig cfg;
    auto good = addEncoder("ttyUSB1", cfg);
    session().searchPorts();
    // The failed write raises exactly one box.
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"Cable disconnected!"}));
    // Two answered-less attempts, then the failed write closed the port: the other
    // rates of that port failed at once without writing.
    EXPECT_EQ(broken->log.size(), 3u);
    EXPECT_TRUE(broken->closed);
    EXPECT_TRUE(c().readEncoderCheck->isChecked());
    EXPECT_FALSE(good->closed);
}

TEST_F(ConnectionTest, RepliesThatAreNotAnIdentificationCountAsNoAnswer) {
    auto line = addPort("ttyUSB0");
    line->responder = [](const ByteString&) {
        // The reply starts like an identification but is padded to 42 bytes, and the search does
        // not accept it.
        ByteString r = bytesOf("vVemra-2X");
        r.resize(42, 'x');
        return std::vector<Piece>{{r, 5}};
    };
    session().searchPorts();
    EXPECT_FALSE(c().readEncoderCheck->isChecked());
    EXPECT_TRUE(s().serialNumber.empty());
    EXPECT_EQ(c().headerLabel->text().toStdString(), "Header");
}

TEST_F(ConnectionTest, EncoderTextIsShownAsPlainText) {
    sim::SimConfig cfg;
    cfg.partNumber = "<b>KR101</b>19M0";
    addEncoder("ttyUSB0", cfg);
    session().searchPorts();
    ASSERT_TRUE(c().readEncoderCheck->isChecked());
    // PlainText keeps the markup in the part number from being rendered.
    EXPECT_EQ(c().encoderInfoLabel->textFormat(), Qt::PlainText);
    EXPECT_TRUE(c().encoderInfoLabel->text().contains(QStringLiteral("<b>KR101</b>")));
}

}  // namespace
}  // namespace ts::test
