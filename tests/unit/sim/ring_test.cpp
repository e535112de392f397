// The off-centre ring and the shaft turned by hand: what the poll replies carry, read back as
// the host reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "model_support.h"
#include "protocol/decode.h"
#include "protocol/identification.h"

namespace ts::sim {
namespace {

using test::ask;
using test::decodePosition;
using test::partNumber;
using test::standing;

/// The air gap the host works out from the signal level of an "a" reply.
double hostGap(const ByteString& reply, const SimConfig& c) {
    const std::size_t at = isMultiturn(c) ? 7 : 5;
    const auto level = static_cast<std::uint16_t>(byteAt(reply, at) << 8 | byteAt(reply, at + 1));
    const protocol::AirGapCoefficients k = protocol::airGapCoefficients(
        protocol::codeLengthClass(c.partNumber), c.firmwareMajor, c.firmwareMinor);
    return protocol::airGapMicrometres(level, k.K, k.N);
}

TEST(SimRing, TheSignalLevelGivesTheHostTheRingsGapAllRound) {
    struct Case {
        const char* name;
        std::string part;
        std::string firmware;
        double meanUm;
        double runoutUm;
        double closestDeg;
    };
    const Case cases[] = {
        {"KR106 off centre", partNumber(19, true), "2.9.1.300", 200.0, 25.0, 135.0},
        {"KR108, closest near 0", partNumber(18, false, "KR108"), "2.9.1.300", 150.0, 10.0, 355.0},
        {"KR101, firmware 2.5", partNumber(16, false, "KR101"), "2.5.0.1", 300.0, 40.0, 90.0},
        {"KR106 with firmware 2.5's offset", partNumber(20, true), "2.5.0.1", 180.0, 5.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimConfig c;
        c.partNumber = k.part;
        c.firmwareMajor = static_cast<std::uint8_t>(k.firmware[0] - '0');
        c.firmwareMinor = static_cast<std::uint8_t>(k.firmware[2] - '0');
        c.speedRpm = 60.0;  // a turn a second: a degree every 1000/360 ms
        c.airGapUm = k.meanUm;
        c.ringRunoutUm = k.runoutUm;
        c.ringClosestDeg = k.closestDeg;
        DeviceModel model(c, 0);
        const int bits = effectiveResolutionBits(c);
        double smallest = 1e9;
        double smallestAt = -1;
        for (int t = 0; t < 1000; t += 2) {
            const ByteString reply = ask(model, 'a', static_cast<std::uint64_t>(t));
            const auto pos = decodePosition(reply, 2, bits, isMultiturn(c));
            const double angle = pos.singleTurn * 360.0 / (1u << bits);
            const double model_gap =
                k.meanUm - k.runoutUm * std::cos((angle - k.closestDeg) * std::acos(-1.0) / 180.0);
            // Within what one count of the level is worth, and the angle's rounding to counts.
            EXPECT_NEAR(hostGap(reply, c), model_gap, 0.05 + k.runoutUm * 0.002) << angle;
            if (hostGap(reply, c) < smallest) {
                smallest = hostGap(reply, c);
                smallestAt = angle;
            }
        }
        EXPECT_NEAR(smallest, k.meanUm - k.runoutUm, 0.05);
        // Near its smallest the gap changes by less than a level's worth over a few degrees.
        const double apart = std::fabs(std::remainder(smallestAt - k.closestDeg, 360.0));
        EXPECT_LT(apart, 4.0);
    }
}

TEST(SimRing, AGapAloneIsACentredRingAndNoRingKeepsTheSignalLevel) {
    SimConfig c;
    c.speedRpm = 60.0;
    c.airGapUm = 250.0;
    DeviceModel centred(c, 0);
    for (std::uint64_t t : {0u, 250u, 500u, 750u})
        EXPECT_NEAR(hostGap(ask(centred, 'a', t), c), 250.0, 0.05);
    SimConfig plain;
    plain.signalLevel = 1234;
    DeviceModel fixedLevel(plain, 0);
    const ByteString reply = ask(fixedLevel, 'a', 100);
    EXPECT_EQ(byteAt(reply, 7) << 8 | byteAt(reply, 8), 1234);
    // A runout about the gap the signal level stands for.
    plain.ringRunoutUm = 20.0;
    plain.speedRpm = 0.0;
    plain.ringClosestDeg = 180.0;  // the shaft stands at 0°: the gap is largest there
    DeviceModel runout(plain, 0);
    EXPECT_NEAR(hostGap(ask(runout, 'a', 100), plain),
                protocol::airGapMicrometres(1234, -71.61973f, 748.0f) + 20.0, 0.05);
}

TEST(SimRing, TheFitterMovesTheReadheadAndTheSignalLevelFollowsTheGap) {
    // From the gap the signal level stands for (or --air-gap) to the ramp's end, steadily,
    // from --step-after-ms on (at once without it), then held; a test sets it at will.
    struct Case {
        const char* what;
        std::optional<double> airGapUm;
        std::optional<std::uint64_t> stepAfterMs;
        std::uint32_t rampMs;
        std::vector<std::pair<std::uint64_t, double>> gapAt;  ///< ms after start, µm
    };
    const double fromLevel = protocol::airGapMicrometres(2000, -71.61973f, 748.0f);
    const Case cases[] = {
        {"from --air-gap at once",
         200.0,
         {},
         1000,
         {{0, 200}, {250, 225}, {1000, 300}, {9000, 300}}},
        {"after the step", 200.0, 2000, 1000, {{0, 200}, {2000, 200}, {2500, 250}, {3000, 300}}},
        {"from the signal level", {}, {}, 4000, {{0, fromLevel}, {2000, (fromLevel + 300) / 2}}},
        {"in no time", 200.0, 500, 0, {{499, 200}, {500, 300}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimConfig c = standing();
        c.airGapUm = k.airGapUm;
        c.stepAfterMs = k.stepAfterMs;
        c.gapRampToUm = 300.0;
        c.gapRampMs = k.rampMs;
        DeviceModel model(c, 1000);
        for (const auto& [ms, gap] : k.gapAt) {
            EXPECT_NEAR(hostGap(ask(model, 'a', 1000 + ms), c), gap, 0.05) << "at " << ms;
        }
    }
    // A test that serves the device sets the gap at any moment: a move under way ends there.
    SimConfig c = standing();
    c.airGapUm = 200.0;
    c.gapRampToUm = 300.0;
    c.gapRampMs = 1000;
    DeviceModel model(c, 0);
    model.setMeanGapUm(150.0);
    EXPECT_NEAR(hostGap(ask(model, 'a', 500), c), 150.0, 0.05);
    EXPECT_NEAR(hostGap(ask(model, 'a', 5000), c), 150.0, 0.05);
    // Also on a device with no ring at all.
    DeviceModel plain(standing(), 0);
    plain.setMeanGapUm(180.0);
    EXPECT_NEAR(hostGap(ask(plain, 'a', 100), standing()), 180.0, 0.05);
}

TEST(SimShaft, AShaftTurnedByHandSwingsAboutItsSpeed) {
    // 16 bits, a turn a second on average, the speed swinging by half once a second.
    Shaft shaft(16, 60.0, 0, 0, 0);
    shaft.setUnevenness(0.5, 1000, 0);
    auto turnsAt = [&](std::uint64_t t) { return shaft.turns(t) + shaft.singleTurn(t) / 65536.0; };
    // A whole period is a whole turn; a quarter of it goes further than a steady shaft's.
    EXPECT_NEAR(turnsAt(1000), 1.0, 1e-4);
    EXPECT_NEAR(turnsAt(250), 0.25 + 0.5 / (2 * std::acos(-1.0)), 1e-4);
    EXPECT_NEAR(shaft.shaftDegrees(250), 360.0 * turnsAt(250), 0.01);
    // Swinging by twice its speed, it turns back for a while: between 7/12 and 11/12 of the
    // period the speed is below zero.
    Shaft hand(16, 60.0, 0, 0, 0);
    hand.setUnevenness(2.0, 1200, 0);
    const double at700 = hand.turns(700) + hand.singleTurn(700) / 65536.0;
    const double at1100 = hand.turns(1100) + hand.singleTurn(1100) / 65536.0;
    EXPECT_LT(at1100, at700);
    EXPECT_NEAR(hand.turns(1200) + hand.singleTurn(1200) / 65536.0, 1.2, 1e-4);
    // Changing the speed keeps the position.
    const std::uint32_t before = hand.singleTurn(1300);
    hand.setSpeedRpm(0.0, 1300);
    EXPECT_EQ(hand.singleTurn(5000), before);
}

}  // namespace
}  // namespace ts::sim
