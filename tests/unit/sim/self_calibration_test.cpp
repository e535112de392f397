/*
 * Drives a DeviceModel through self-calibration frames at chosen millisecond times and reads the
 * 'i' status reply back with ask. A run begins only with the start frame, and the configured
 * selfCalMs decides when it completes. Arcs of 100, 179 and 361 are refused at once, while 180 and
 * 360 run. A time-out frame can end a run early, a power cycle loses a run under way, and a
 * factory reset forgets the result. The reply is eight bytes: the letter, a flag byte, then the
 * eccentricity, its angle and the radial shift, each as a big-endian pair.
 */
#include <gtest/gtest.h>

#include <optional>

#include "model_support.h"

namespace ts::sim {
namespace {

using test::ask;
using test::standing;

// Every value set here shows up in kDone: 500 is 0x01F4, the angle 0x0102 stays as given, and -200
// comes back as the two's-complement pair 0xFF 0x38.
SimConfig calibrating(std::optional<std::uint32_t> runMs) {
    SimConfig c = standing();
    c.selfCalMs = runMs;
    c.selfCalFlags = 0;
    c.eccentricityUm = 500;
    c.eccentricityAngleDeg = 0x0102;
    c.radialShiftUm = -200;
    return c;
}

// Until a run completes, every byte after the letter is zero.
const ByteString kIdle{'i', 0x00, 0, 0, 0, 0, 0, 0};
const ByteString kDone{'i', 0x01, 0x01, 0xF4, 0x01, 0x02, 0xFF, 0x38};

TEST(SimSelfCalibration, StatusChangesWhenTheRunCompletes) {
    DeviceModel model(calibrating(3000));
    EXPECT_EQ(ask(model, 'i', 0), kIdle);
    model.feed(protocol::partialArcFrame(360), 100);
    model.feed(protocol::startSelfCalFrame(), 1000);
    EXPECT_EQ(ask(model, 'i', 1000), kIdle);
    EXPECT_EQ(ask(model, 'i', 3999), kIdle);
    // A start at 1000 plus the 3000 ms run: the status changes at exactly 4000, is still idle at
    // 3999, and then holds.
    EXPECT_EQ(ask(model, 'i', 4000), kDone);
    EXPECT_EQ(ask(model, 'i', 90'000), kDone);
}

TEST(SimSelfCalibration, AnOffCentreRingIsWhatACompletedRunReports) {
    // The eccentricity and its angle in the status after a completed run: the ring's runout
    // and closest angle, rounded, unless given themselves; a centred ring reports the plain
    // defaults.
    struct Case {
        const char* what;
        double runoutUm, closestDeg;
        // An empty value means the ring's runout or closest angle is reported instead.
        std::optional<std::uint16_t> eccentricityUm, angleDeg;
        std::uint16_t reportedUm, reportedDeg;
    };
    // Rounding goes to the nearest value with halves to even, so 2.5 gives 2 and 10.5 gives 10. An
    // angle of 359.7 rounds to 360 and is reported as 0. A zero runout reports 12 µm, not 0.
    const Case cases[] = {
        {"the ring's", 25.0, 135.0, {}, {}, 25, 135},
        {"rounded", 12.4, 44.6, {}, {}, 12, 45},
        {"halves to even", 2.5, 10.5, {}, {}, 2, 10},
        {"the closest angle within a turn", 7.0, 359.7, {}, {}, 7, 0},
        {"given ones win", 25.0, 135.0, 40, 270, 40, 270},
        {"one given, the other the ring's", 25.0, 135.0, {}, 90, 25, 90},
        {"a centred ring", 0.0, 135.0, {}, {}, 12, 135},
        {"a centred ring, given ones", 0.0, 0.0, 3, 4, 3, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimConfig c = standing();
        c.selfCalMs = 1000;
        c.ringRunoutUm = k.runoutUm;
        c.ringClosestDeg = k.closestDeg;
        c.eccentricityUm = k.eccentricityUm;
        c.eccentricityAngleDeg = k.angleDeg;
        DeviceModel model(c);
        model.feed(protocol::startSelfCalFrame(), 0);
        // The run takes 1000 ms from a start at 0, so at 2000 it has completed.
        const ByteString status = ask(model, 'i', 2000);
        ASSERT_EQ(status.size(), 8u);
        EXPECT_EQ(status[1] & 0x03, 0x01) << "completed";
        EXPECT_EQ((status[2] << 8) | status[3], k.reportedUm);
        EXPECT_EQ((status[4] << 8) | status[5], k.reportedDeg);
    }
}

TEST(SimSelfCalibration, NeverCompletingRunNeverChangesTheStatus) {
    DeviceModel model(calibrating(std::nullopt));
    model.feed(protocol::timeoutFrame(1), 0);
    model.feed(protocol::startSelfCalFrame(), 10);
    // A 1 s time-out was sent, yet after an hour the status is still idle: with selfCalMs empty
    // the time-out does not end the run either.
    EXPECT_EQ(ask(model, 'i', 3'600'000), kIdle);
}

TEST(SimSelfCalibration, NothingHappensWithoutStart) {
    // A zero-length run is configured, but no start frame comes, so nothing changes.
    DeviceModel model(calibrating(0));
    model.feed(protocol::partialArcFrame(200), 0);
    EXPECT_EQ(ask(model, 'i', 60'000), kIdle);
}

TEST(SimSelfCalibration, ArcAndTimeOutDecideTheFlags) {
    struct Case {
        const char* what;
        std::optional<std::uint8_t> timeoutS;  ///< none: the time-out frame is not sent
        std::uint16_t arc;
        std::uint8_t configuredFlags;
        std::uint64_t doneAtMs;  ///< after start
        std::uint8_t byte2;
    };
    // calibrating(5000) runs for 5 s. A shorter time-out ends the run at its own length and adds
    // 0x04 to the flag byte. Under a time-out, configured flags of 0x60 come back as 0x45: 0x40
    // stays and 0x20 does not. Refused arcs give 0x11 at the moment of the start.
    const Case cases[] = {
        {"default time-out of 10 s is longer", std::nullopt, 360, 0, 5000, 0x01},
        {"time-out shorter than the run", 2, 360, 0, 2000, 0x05},
        {"time-out keeps the user map flag", 2, 360, 0x60, 2000, 0x45},
        {"run shorter than the time-out", 40, 180, 0x20, 5000, 0x21},
        {"arc too short is refused at once", 40, 179, 0, 0, 0x11},
        {"arc too long is refused at once", 40, 361, 0, 0, 0x11},
    };
    for (const auto& k : cases) {
        SimConfig c = calibrating(5000);
        c.selfCalFlags = k.configuredFlags;
        DeviceModel model(c);
        model.feed(protocol::partialArcFrame(k.arc), 0);
        if (k.timeoutS) model.feed(protocol::timeoutFrame(*k.timeoutS), 100);
        model.feed(protocol::startSelfCalFrame(), 1000);
        // Refused cases finish at the start itself, so there is no earlier moment to check.
        if (k.doneAtMs > 0) {
            EXPECT_EQ(byteAt(ask(model, 'i', 1000 + k.doneAtMs - 1), 2), 0x00) << k.what;
        }
        EXPECT_EQ(byteAt(ask(model, 'i', 1000 + k.doneAtMs), 2), k.byte2) << k.what;
    }
}

TEST(SimSelfCalibration, CounterWrapsAfterThree) {
    SimConfig c = calibrating(100);
    c.selfCalCounter = 2;
    DeviceModel model(c);
    std::uint64_t t = 0;
    // The counter starts at 2, and each 100 ms run, read exactly at its end, moves it on: 3, then
    // it wraps to 0, then 1.
    for (const std::uint8_t expected : {3, 0, 1}) {
        model.feed(protocol::startSelfCalFrame(), t);
        EXPECT_EQ(byteAt(ask(model, 'i', t + 100), 2), expected);
        t += 1000;
    }
}

TEST(SimSelfCalibration, PowerCycleLosesARunAndFactoryResetForgetsTheResult) {
    DeviceModel model(calibrating(1000));
    model.feed(protocol::startSelfCalFrame(), 0);
    // The power cycle at 500 comes before the run's end at 1000, so no completion is ever
    // reported.
    model.powerCycle(500);
    EXPECT_EQ(ask(model, 'i', 5000), kIdle);

    model.feed(protocol::partialArcFrame(100), 5000);
    model.feed(protocol::startSelfCalFrame(), 6000);
    // An arc of 100 is refused as soon as the run starts.
    EXPECT_EQ(byteAt(ask(model, 'i', 6000), 2), 0x11);
    model.feed(protocol::factoryResetFrame(), 7000);
    // The reset also forgets the refused result.
    EXPECT_EQ(ask(model, 'i', 7001), kIdle);
    // The factory arc is 360 again: a new run succeeds.
    model.feed(protocol::startSelfCalFrame(), 8000);
    EXPECT_EQ(ask(model, 'i', 9000), kDone);
}

}  // namespace
}  // namespace ts::sim
