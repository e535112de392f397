// The search at one fixed rate, and its end report.
#include <QSignalSpy>

#include "link/baud_rates.h"
#include "session_fixture.h"

namespace ts::test {
namespace {

using SearchRate = SessionFixture;

// Each case starts over with SetUp() and an empty FakeCatalog, so only that case's single port
// exists. A fixed rate of 0 lets the search walk the whole baud table in its order; any other
// fixed rate is the only one tried.
TEST_F(SearchRate, EveryRateInTheTablesOrderUnlessOneIsFixed) {
    struct Case {
        const char* name;
        std::uint32_t fixed;  ///< 0: every rate
        std::uint32_t encoderRate;
        std::vector<std::uint32_t> tried;
        bool found;
        int rateShown;  ///< last rateSelected(), the table index
    };
    // The table is copied into a vector so it compares directly with FakeLine::rates, the list of
    // rates the line was tried at.
    const std::vector<std::uint32_t> all(kBaudRates.begin(), kBaudRates.end());
    const Case cases[] = {
        {"every rate, encoder at the seventh", 0, 921600, all, true, 6},
        {"fixed at the encoder's rate", 921600, 921600, {921600}, true, 6},
        {"fixed at a middle rate", 256000, 256000, {256000}, true, 3},
        {"fixed at another rate", 115200, 921600, {115200}, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        catalog = FakeCatalog{};
        FakeLine& line = addEncoder("ttyUSB0", still(k.encoderRate));
        ASSERT_TRUE(session->setSearchRate(k.fixed));
        QSignalSpy rates(session.get(), &EncoderSession::rateSelected);
        QSignalSpy ended(session.get(), &EncoderSession::searchEnded);
        session->searchPorts();
        EXPECT_EQ(line.rates, k.tried);
        EXPECT_EQ(session->serialLine() != nullptr, k.found);
        EXPECT_EQ(session->readEncoder(), k.found);
        // When no encoder answers, the search timer is left enabled so the search can run again;
        // after a find it is off.
        EXPECT_EQ(session->searchTimer().enabled(), !k.found);
        ASSERT_FALSE(rates.isEmpty());
        // rateSelected carries a table index, not a baud value: 921600 is index 6 and 256000 is
        // index 3 in these cases.
        EXPECT_EQ(rates.last().at(0).toInt(), k.rateShown);
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.at(0).at(0).toBool(), k.found);
    }
}

TEST_F(SearchRate, AFixedRateAppliesToEveryPortAndARateOutsideTheTableIsRefused) {
    FakeLine& first = addEncoder("ttyUSB0", still(115200));
    FakeLine& second = addEncoder("ttyUSB1", still(500000));
    // 9600 is not in the baud table, so it is refused and the search rate stays 0, meaning every
    // rate.
    EXPECT_FALSE(session->setSearchRate(9600));
    EXPECT_EQ(session->searchRate(), 0u);
    ASSERT_TRUE(session->setSearchRate(500000));
    session->searchPorts();
    EXPECT_EQ(first.rates, std::vector<std::uint32_t>{500000});
    // The first port answers at another rate, so it is tried only at 500000 and closed before the
    // search moves to the second port.
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(second.rates, std::vector<std::uint32_t>{500000});
    EXPECT_NE(session->serialLine(), nullptr);
}

TEST_F(SearchRate, ASearchThatAStopCutsShortReportsNoEnd) {
    addEncoder("ttyUSB0", still(921600));
    QSignalSpy ended(session.get(), &EncoderSession::searchEnded);
    // The stop is raised before the search starts, so one attempt runs and searchEnded is never
    // emitted.
    session->stopSignal().raise();
    session->searchPorts();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(lines.front()->rates.size(), 1u);  // it stopped after the first attempt
}

}  // namespace
}  // namespace ts::test
