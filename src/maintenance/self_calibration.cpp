/*
 * Turns the encoder's self-calibration status reply and its timing into what the maintenance
 * screen shows. During the wait, firmware 2.5 replies are first normalised by
 * treatReferenceStatus() and treatLiveStatus() so that statusChanged() can compare them, and
 * selfCalProgress() and leaveSelfCalWait() decide when the wait ends. Afterwards
 * decodeSelfCalStatus() feeds the panel colours, the accuracy estimate, the result text and the
 * final progress. Every function here is free and keeps no state between calls.
 */
#include "maintenance/self_calibration.h"

#include <cmath>
#include <numbers>

#include "util/ticks.h"

namespace ts::maintenance {

namespace {

// Big-endian: bytes 0x01 and 0xF4 give 500, and the int16 cast in decodeSelfCalStatus turns 0xFF
// 0xFE into -2.
std::uint16_t u16At(const ByteString& s, std::size_t pos) {
    return static_cast<std::uint16_t>((byteAt(s, pos) << 8) | byteAt(s, pos + 1));
}

/// Byte 2 of a status reply, checked.
std::uint8_t& byte2Of(ByteString& s) {
    return s.at(1);
}

constexpr double kMinAccuracy = 0.015;

}  // namespace

SelfCalStatus decodeSelfCalStatus(const ByteString& reply) {
    SelfCalStatus st;
    st.S = static_cast<std::int16_t>(u16At(reply, 7));  // the last byte first: checks length
    st.byte2 = byteAt(reply, 2);
    // Counter and flags split the same byte: 0x29 gives counter 1 and flags 0x28 (out of range, no
    // correction), and bit 6 lands in neither.
    st.counter = st.byte2 & kCounterMask;
    st.flags = st.byte2 & kFlagsMask;
    st.E = u16At(reply, 3);
    st.A = u16At(reply, 5);
    return st;
}

bool isFirmware25(int major, int minor) {
    return major == 2 && minor == 5;
}

void treatReferenceStatus(ByteString& reference, int major, int minor) {
    if (isFirmware25(major, minor)) byte2Of(reference) = 0;
}

void treatLiveStatus(ByteString& live, int major, int minor) {
    // With the reference's byte 2 at 0 and the live one kept to bits 2..5, counter or bit 6
    // changes never count as a change: live 0x41 becomes 0x00 and matches, but live 0x04 does not.
    if (isFirmware25(major, minor)) byte2Of(live) &= kFlagsMask;
}

bool statusChanged(const ByteString& live, const ByteString& reference) {
    return live != reference;
}

std::string counterLine(const ByteString& reference) {
    return "Counter: " + std::to_string(byteAt(reference, 2) & kCounterMask);
}

SelfCalTimeout selfCalTimeout(int major, int minor, int spinValue) {
    SelfCalTimeout t;
    if (major == 2 && minor >= 9) {
        t.sendTimeoutFrame = true;
        // Example: firmware 2.9 with spin 0 gives T = 40 and resetSpin, and spin 25 gives T = 25;
        // firmware 2.8 or 3.x keeps T = 10 with no frame.
        if (spinValue < 1 || spinValue > 40) {
            t.T = 40;
            t.resetSpin = true;
        } else {
            t.T = spinValue;
        }
    }
    return t;
}

int selfCalProgress(std::uint32_t startTick, std::uint32_t nowTick) {
    // 1234 ms elapsed gives 12.34, so 12 tenths; nearbyint rounds in the current mode, so 1250 ms
    // also gives 12 under the default half-to-even.
    return static_cast<int>(std::nearbyint(ticksSince(startTick, nowTick) / 100.0));
}

bool leaveSelfCalWait(bool terminating, bool changed, int progress, int T) {
    // Example: T = 40 ends the wait once progress exceeds 440 tenths, that is 44 s after the
    // start.
    return terminating || changed || progress > 11 * T;
}

SelfCalPanels selfCalPanelColours(bool changed, const SelfCalStatus& status) {
    auto lit = [](bool on, std::uint32_t colour) { return on ? colour : kGrey; };
    SelfCalPanels panels;
    panels.front() = {"selfCalFinishedPanel", lit(changed, kDarkGreen)};
    for (std::size_t i = 0; i < kSelfCalFlagPanels.size(); ++i) {
        const SelfCalFlagPanel& flag = kSelfCalFlagPanels[i];
        panels[i + 1] = {flag.name, lit((status.byte2 & flag.mask) != 0, flag.colour)};
    }
    // Success needs no bit of kFlagsMask set; bit 6 lies outside it, so the user-error-map panel
    // and the success panel can both be lit.
    panels.back() = {"selfCalSuccessPanel", lit(changed && status.flags == 0, kGreen)};
    return panels;
}

SelfCalPanels selfCalPanelsCleared() {
    return selfCalPanelColours(false, SelfCalStatus{});
}

AccuracyEstimate accuracyEstimate(std::uint16_t E, float ringDiameter, int flags) {
    const double d = ringDiameter;
    AccuracyEstimate est;
    est.before = static_cast<float>(std::atan(E / 1000.0 * 2.0 / d) * 180.0 / std::numbers::pi);
    est.before = static_cast<float>(est.before + kMinAccuracy);
    // Example: E = 10 µm and D = 100 mm give atan(0.0002) ≈ 0.01146°, so before ≈ 0.02646, and
    // after ≈ 0.00441 is raised to 0.015.
    est.after = static_cast<float>(est.before / 6.0);
    if (est.after < kMinAccuracy) est.after = static_cast<float>(kMinAccuracy);
    if ((flags & kNoCorrection) != 0) est.after = est.before;
    return est;
}

std::string selfCalResultText(const SelfCalStatus& status, const AccuracyEstimate& accuracy,
                              const NumberFormat& fmt) {
    using std::to_string;
    // UTF-8: "\u00B5" micro sign, "\u00B1" plus-minus, "\u00B0" degree.
    std::string text = "Counter: " + to_string(status.counter);
    text += "\r\nRing eccentricity: " + to_string(status.E) + " \u00B5m";
    text += "\r\nEccentricity angle: " + to_string(status.A) + " deg";
    text += "\r\nReadhead radial shift: " + to_string(status.S) + " \u00B5m";
    text += "\r\nEst. accuracy before calib.: \u00B1" + formatFixed(accuracy.before, 3, 5, fmt) +
            "\u00B0";
    text += "\r\nEst. accuracy after calib.: \u00B1" + formatFixed(accuracy.after, 3, 5, fmt) +
            "\u00B0";
    return text;
}

int selfCalFinalProgress(bool changed, int flags, int maximum) {
    return changed && flags == 0 ? maximum : 0;
}

}  // namespace ts::maintenance
