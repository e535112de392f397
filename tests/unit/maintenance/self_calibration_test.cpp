/*
 * Unit checks for the self-calibration helpers: decoding the eight-byte status reply, the
 * firmware-dependent change test between a reference reply and a live one, the wait's time-out and
 * progress arithmetic, and the result panels' colours, text and accuracy estimate. The flow they
 * mirror is a reference status, then a wait that polls live replies until a change or a time-out
 * ends it, then panels, text and a final progress position drawn from the last decoded status.
 * Every helper takes plain values, so no device or port is involved.
 */
#include "maintenance/self_calibration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "util/number_format.h"

namespace ts::maintenance {
namespace {

// Decimal separator first and grouping second, as the results below show: kComma turns 1.015 into
// "1,015".
const NumberFormat kPoint{".", ","};
const NumberFormat kComma{",", "."};

// The expected fields follow from the bytes. Counter is the low two bits of byte 2, so 0x7F gives
// 3. Flags are bits 2 to 5, so 0x7F gives 0x3C (60). E and A are the big-endian words in bytes 3-4
// and 5-6, so 0x01F4 is 500 and 0x010E is 270. S is the last word read as signed, so 0xFF38 is
// -200.
TEST(SelfCalStatus, DecodesCounterFlagsAndWords) {
    struct Case {
        ByteString reply;
        int counter;
        int flags;
        std::uint16_t e;
        std::uint16_t a;
        std::int16_t s;
    };
    // The second and third rows push each word to its limits (0xFFFF unsigned, 0x7FFF and 0x8000
    // signed) and set bit 7, which belongs to neither counter nor flags.
    const Case cases[] = {
        {{0x69, 0x7F, 0x01, 0xF4, 0x01, 0x0E, 0xFF, 0x38}, 3, 60, 500, 270, -200},
        {{0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x7F, 0xFF}, 0, 0, 0, 65535, 32767},
        {{0xAA, 0x26, 0xFF, 0xFF, 0x00, 0x5A, 0x80, 0x00}, 2, 36, 65535, 90, -32768},
        {{0xAA, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00, 0x05, 0xEE}, 1, 0, 100, 0, 5},  // 9th byte
                                                                                    // ignored
    };
    for (const Case& c : cases) {
        const SelfCalStatus st = decodeSelfCalStatus(c.reply);
        // byte2 keeps the whole byte, bits 6 and 7 included, unlike counter and flags.
        EXPECT_EQ(st.byte2, c.reply[1]);
        EXPECT_EQ(st.counter, c.counter);
        EXPECT_EQ(st.flags, c.flags);
        EXPECT_EQ(st.E, c.e);
        EXPECT_EQ(st.A, c.a);
        EXPECT_EQ(st.S, c.s);
    }
}

// Each of bits 2 to 6 answers exactly one query. 0x83 sets only the counter bits and bit 7, so
// every query must be false.
TEST(SelfCalStatus, EachBitOfByte2HasOneMeaning) {
    struct Case {
        std::uint8_t byte2;
        bool timeout, outOfRange, arc, noCorrection, userMap;
    };
    for (const Case& c : {Case{0x04, true, false, false, false, false},
                          Case{0x08, false, true, false, false, false},
                          Case{0x10, false, false, true, false, false},
                          Case{0x20, false, false, false, true, false},
                          Case{0x40, false, false, false, false, true},
                          Case{0x83, false, false, false, false, false}}) {
        // Only byte 2 varies; the other seven zero bytes just make the reply long enough to
        // decode.
        const auto st = decodeSelfCalStatus({0, c.byte2, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(st.timeoutExpired(), c.timeout) << int{c.byte2};
        EXPECT_EQ(st.outOfRange(), c.outOfRange) << int{c.byte2};
        EXPECT_EQ(st.arcOutOfRange(), c.arc) << int{c.byte2};
        EXPECT_EQ(st.noCorrection(), c.noCorrection) << int{c.byte2};
        EXPECT_EQ(st.userErrMap(), c.userMap) << int{c.byte2};
    }
}

// A reply of fewer than eight bytes is refused with std::out_of_range, and counterLine refuses a
// reply without byte 2 the same way.
TEST(SelfCalStatus, ShortReplyThrows) {
    EXPECT_THROW(decodeSelfCalStatus({}), std::out_of_range);
    EXPECT_THROW(decodeSelfCalStatus({0, 1, 2, 3, 4, 5, 6}), std::out_of_range);
    EXPECT_THROW(counterLine({0x69}), std::out_of_range);
}

/// The change test as the wait runs it: both replies treated for the firmware first.
bool changedAfterTreatment(int major, int minor, ByteString reference, ByteString live) {
    // Both replies arrive by value, so the in-place treatment never touches the caller's ref, and
    // every case starts from the same reference.
    treatReferenceStatus(reference, major, minor);
    treatLiveStatus(live, major, minor);
    return statusChanged(live, reference);
}

TEST(SelfCalStatus, ChangeTestWithFirmwareTreatment) {
    const ByteString ref{0x69, 0x03, 0x00, 0x10, 0x00, 0x20, 0x00, 0x30};
    // Builds a live reply equal to the reference except for one byte; at() throws if the index
    // passes the eighth byte.
    auto with = [&ref](std::size_t index, std::uint8_t value) {
        ByteString s = ref;
        s.at(index) = value;
        return s;
    };
    struct Case {
        int major;
        int minor;
        ByteString live;
        bool changed;
    };
    // For 2.5 the reference byte 2 is 0x03. So 0x00 and 0xC2 differ from it only in the counter
    // and bits 6 and 7, while 0x07 adds bit 2 and 0x23 adds bit 5. A different first or fifth byte
    // counts under every firmware.
    const Case cases[] = {
        // 2.5: the counter and bits 6 and 7 never count as a change.
        {2, 5, ref, false},
        {2, 5, with(1, 0x00), false},
        {2, 5, with(1, 0xC2), false},
        {2, 5, with(1, 0x07), true},
        {2, 5, with(1, 0x23), true},
        {2, 5, with(4, 0x01), true},
        {2, 5, with(0, 0x00), true},
        // Other firmware compares every byte as received.
        {2, 6, ref, false},
        {2, 6, with(1, 0x00), true},
        {2, 6, with(1, 0x43), true},
        {3, 5, with(1, 0x43), true},
        {2, 9, with(7, 0x31), true},
    };
    // The message names the firmware and the live byte 2, so a failing row can be told apart.
    for (const Case& c : cases) {
        EXPECT_EQ(changedAfterTreatment(c.major, c.minor, ref, c.live), c.changed)
            << c.major << "." << c.minor << " byte2 " << int{c.live[1]};
    }
}

// A reply one byte longer or shorter counts as a change even though every shared byte matches;
// only an identical reply counts as unchanged.
TEST(SelfCalStatus, ALengthDifferenceIsAChange) {
    const ByteString ref{0x69, 0x01, 0, 0, 0, 0, 0, 0};
    ByteString longer = ref;
    longer.push_back(0);
    EXPECT_TRUE(statusChanged(longer, ref));
    EXPECT_TRUE(statusChanged(ByteString(ref.begin(), ref.end() - 1), ref));
    EXPECT_FALSE(statusChanged(ref, ref));
}

// 0x07 holds counter 3. The 2.6 treatment leaves it alone, while the 2.5 treatment clears the
// reference's counter bits in place, so the line then reads 0.
TEST(SelfCalStatus, ReferenceCounterLine) {
    ByteString ref{0x69, 0x07, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(counterLine(ref), "Counter: 3");
    treatReferenceStatus(ref, 2, 6);
    EXPECT_EQ(counterLine(ref), "Counter: 3");
    treatReferenceStatus(ref, 2, 5);
    EXPECT_EQ(counterLine(ref), "Counter: 0");
}

// From the rows, only major 2 with minor 9 or above sends the time-out frame. There T is the spin
// value when it lies in 1..40, and 0, 41 or -5 fall back to 40 with resetSpin set. Every other
// firmware keeps T at 10 without a frame, whatever the spin. The progress maximum is always T * 10
// tenths of a second.
TEST(SelfCalTimeout, FrameAndTByFirmware) {
    struct Case {
        int major;
        int minor;
        int spin;
        bool send;
        int T;
        bool resetSpin;
    };
    for (const Case& c : {Case{2, 5, 25, false, 10, false}, Case{2, 8, 25, false, 10, false},
                          Case{2, 9, 25, true, 25, false}, Case{2, 9, 40, true, 40, false},
                          Case{2, 9, 1, true, 1, false}, Case{2, 12, 15, true, 15, false},
                          Case{2, 9, 0, true, 40, true}, Case{2, 9, 41, true, 40, true},
                          Case{2, 9, -5, true, 40, true}, Case{3, 9, 25, false, 10, false},
                          Case{1, 9, 25, false, 10, false}, Case{3, 9, 0, false, 10, false}}) {
        const SelfCalTimeout t = selfCalTimeout(c.major, c.minor, c.spin);
        EXPECT_EQ(t.sendTimeoutFrame, c.send) << c.major << "." << c.minor << " spin " << c.spin;
        EXPECT_EQ(t.T, c.T) << c.major << "." << c.minor << " spin " << c.spin;
        EXPECT_EQ(t.resetSpin, c.resetSpin) << c.major << "." << c.minor << " spin " << c.spin;
        EXPECT_EQ(t.progressMaximum(), c.T * 10);
    }
}

// Progress is elapsed milliseconds over 100, with halves rounded to even. 50 ms is 0.5 and gives
// 0, 150 gives 2, and 250 gives 2. From 5000 to 49050 is 44050 ms, which is 440.5 and gives 440.
TEST(SelfCalProgress, TenthsOfASecondHalfToEven) {
    struct Case {
        std::uint32_t start;
        std::uint32_t now;
        int progress;
    };
    for (const Case& c :
         {Case{1000, 1000, 0}, Case{0, 49, 0}, Case{0, 50, 0}, Case{0, 51, 1}, Case{0, 150, 2},
          Case{0, 250, 2}, Case{0, 44049, 440}, Case{5000, 49050, 440}, Case{0xFFFFFF9Cu, 400, 5},
          Case{0xFFFFFFFFu, 0xFFFFFFFFu, 0}}) {
        // 0xFFFFFF9C lies 100 ms below the 32-bit wrap, so a tick count that has wrapped to 400 is
        // 500 ms later, progress 5; the elapsed time is taken modulo 2^32.
        EXPECT_EQ(selfCalProgress(c.start, c.now), c.progress) << c.start << " -> " << c.now;
    }
}

// The wait ends at once on termination or a change, and otherwise only when progress exceeds
// eleven times T. With T 40, 440 stays and 441 leaves. With T 1, 12 is the first value past 11.
TEST(SelfCalProgress, WaitEndsPastElevenTimesT) {
    struct Case {
        bool terminating;
        bool changed;
        int progress;
        int T;
        bool leave;
    };
    for (const Case& c : {Case{false, false, 440, 40, false}, Case{false, false, 441, 40, true},
                          Case{false, false, 110, 10, false}, Case{false, false, 111, 10, true},
                          Case{false, true, 1, 10, true}, Case{true, false, 1, 10, true},
                          Case{false, false, 0, 1, false}, Case{false, false, 12, 1, true}}) {
        EXPECT_EQ(leaveSelfCalWait(c.terminating, c.changed, c.progress, c.T), c.leave)
            << c.progress << " T " << c.T;
    }
}

// Panel names in the order selfCalPanelColours must return them; the tests match panels to this
// array by position.
constexpr const char* kPanelNames[] = {"selfCalFinishedPanel",     "selfCalTimeoutPanel",
                                       "selfCalOutOfRangePanel",   "selfCalArcOutOfRangePanel",
                                       "selfCalNoCorrectionPanel", "selfCalUserErrorMapPanel",
                                       "selfCalSuccessPanel"};

// The rows show the rules. Finished is dark green on any change. Bits 2, 3 and 4 turn their panels
// red, bit 5 orange and bit 6 green. Success is green only with a change and none of bits 2 to 5.
// With no change and 0xFF, the flag panels still colour while finished and success stay grey.
TEST(SelfCalPanels, ColoursInTableOrder) {
    struct Case {
        bool changed;
        std::uint8_t byte2;
        std::array<std::uint32_t, 7> colours;
    };
    const Case cases[] = {
        // Change, no flag: finished and successful.
        {true, 0x00, {kDarkGreen, kGrey, kGrey, kGrey, kGrey, kGrey, kGreen}},
        // The counter is no flag.
        {true, 0x03, {kDarkGreen, kGrey, kGrey, kGrey, kGrey, kGrey, kGreen}},
        // No change: neither finished nor successful.
        {false, 0x00, {kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey}},
        // No correction necessary: orange, and not successful.
        {true, 0x20, {kDarkGreen, kGrey, kGrey, kGrey, kOrange, kGrey, kGrey}},
        // User error map is no flag: successful as well.
        {true, 0x40, {kDarkGreen, kGrey, kGrey, kGrey, kGrey, kGreen, kGreen}},
        {true, 0x04, {kDarkGreen, kRed, kGrey, kGrey, kGrey, kGrey, kGrey}},
        {true, 0x08, {kDarkGreen, kGrey, kRed, kGrey, kGrey, kGrey, kGrey}},
        {true, 0x10, {kDarkGreen, kGrey, kGrey, kRed, kGrey, kGrey, kGrey}},
        {false, 0xFF, {kGrey, kRed, kRed, kRed, kOrange, kGreen, kGrey}},
    };
    for (const Case& c : cases) {
        const auto panels =
            selfCalPanelColours(c.changed, decodeSelfCalStatus({0, c.byte2, 0, 0, 0, 0, 0, 0}));
        // Name and colour are both checked, so two panels in swapped order fail even when their
        // colours agree.
        for (std::size_t i = 0; i < panels.size(); ++i) {
            EXPECT_EQ(panels[i].name, kPanelNames[i]);
            EXPECT_EQ(panels[i].colour, c.colours[i])
                << panels[i].name << " changed " << c.changed << " byte2 " << int{c.byte2};
        }
    }
}

// Cleared panels carry the same names in the same order, each grey 0x808080.
TEST(SelfCalPanels, ClearedAreAllGrey) {
    const auto panels = selfCalPanelsCleared();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i], (PanelColour{kPanelNames[i], 0x808080}));
    }
}

// The rows show that after is before divided by six: 0.244 gives 0.041, and 1.015 gives 0.169.
// Neither value drops below 0.015, whether from zero eccentricity or a huge d. Flag 0x20 keeps
// after equal to before, while bits 2 to 4 (0x1C) leave the division in place.
TEST(AccuracyEstimate, BeforeAndAfterInDegrees) {
    struct Case {
        std::uint16_t e;
        float d;
        int flags;
        std::string before;
        std::string after;
    };
    for (const Case& c :
         {Case{100, 50.0f, 0, "0.244", "0.041"}, Case{0, 50.0f, 0, "0.015", "0.015"},
          Case{500, 1e9f, 0, "0.015", "0.015"}, Case{100, 50.0f, 0x20, "0.244", "0.244"},
          Case{100, 50.0f, 0x1C, "0.244", "0.041"}, Case{500, 57.3f, 0, "1.015", "0.169"},
          Case{65535, 18.3f, 0, "82.067", "13.678"}}) {
        const AccuracyEstimate est = accuracyEstimate(c.e, c.d, c.flags);
        EXPECT_EQ(formatFixed(est.before, 3, 5, kPoint), c.before) << c.e << " " << c.d;
        EXPECT_EQ(formatFixed(est.after, 3, 5, kPoint), c.after) << c.e << " " << c.d;
    }
}

TEST(AccuracyEstimate, FloorIsTheSinglePrecisionMinimum) {
    // Without eccentricity both estimates are exactly the float nearest 0.015.
    const AccuracyEstimate est = accuracyEstimate(0, 50.0f, 0);
    EXPECT_EQ(est.before, 0.015f);
    EXPECT_EQ(est.after, 0.015f);
    // Just above the floor: after = before / 6 itself.
    const AccuracyEstimate big = accuracyEstimate(1000, 50.0f, 0);
    // before / 6.0 is worked out in double and then narrowed, so after must equal that float
    // exactly, not merely come close.
    EXPECT_EQ(big.after, static_cast<float>(big.before / 6.0));
    EXPECT_GT(big.after, 0.015f);
}

// Byte 2 0x22 gives counter 2 and flag 0x20, so after stays equal to before and both estimate
// lines read 1,015. Lines are joined by CRLF with none after the last, and µ, ± and ° are written
// in UTF-8.
TEST(SelfCalResultText, SixLinesWithTheLocaleSeparator) {
    const SelfCalStatus st = decodeSelfCalStatus({0x69, 0x22, 0x01, 0xF4, 0x01, 0x0E, 0xFF, 0x38});
    const std::string text = selfCalResultText(st, accuracyEstimate(st.E, 57.3f, st.flags), kComma);
    EXPECT_EQ(text,
              "Counter: 2\r\n"
              "Ring eccentricity: 500 \xC2\xB5m\r\n"
              "Eccentricity angle: 270 deg\r\n"
              "Readhead radial shift: -200 \xC2\xB5m\r\n"
              "Est. accuracy before calib.: \xC2\xB1"
              "1,015\xC2\xB0\r\n"
              "Est. accuracy after calib.: \xC2\xB1"
              "1,015\xC2\xB0");
}

// 0x2710 is 10000 and shows without grouping. The estimate is passed in directly, so only its
// formatting is checked here.
TEST(SelfCalResultText, PointSeparatorAndLargeWords) {
    const SelfCalStatus st = decodeSelfCalStatus({0, 0x00, 0x27, 0x10, 0xFF, 0xFF, 0x7F, 0xFF});
    const std::string text = selfCalResultText(st, {0.244f, 0.041f}, kPoint);
    EXPECT_NE(text.find("Ring eccentricity: 10000 \xC2\xB5m\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Eccentricity angle: 65535 deg\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shift: 32767 \xC2\xB5m\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("before calib.: \xC2\xB1"
                        "0.244\xC2\xB0\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(
        text.ends_with("after calib.: \xC2\xB1"
                       "0.041\xC2\xB0"))
        << text;
}

// The final position is the full 400 only after a change with flags 0; flag 0x20 or 0x04, or no
// change, leaves it at 0.
TEST(SelfCalProgress, FinalPositionFullOnlyAfterACleanChange) {
    struct Case {
        bool changed;
        int flags;
        int position;
    };
    for (const Case& c :
         {Case{true, 0, 400}, Case{true, 0x20, 0}, Case{true, 0x04, 0}, Case{false, 0, 0}}) {
        EXPECT_EQ(selfCalFinalProgress(c.changed, c.flags, 400), c.position);
    }
}

}  // namespace
}  // namespace ts::maintenance
