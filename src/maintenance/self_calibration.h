#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/bytes.h"
#include "util/colours.h"
#include "util/number_format.h"

namespace ts::maintenance {

/// Bits of byte 2 of the self-calibration status reply.
inline constexpr std::uint8_t kCounterMask = 0x03;     ///< calibration counter 0..3
inline constexpr std::uint8_t kTimeoutExpired = 0x04;  ///< bit 2
inline constexpr std::uint8_t kOutOfRange = 0x08;      ///< bit 3
inline constexpr std::uint8_t kArcOutOfRange = 0x10;   ///< bit 4
inline constexpr std::uint8_t kNoCorrection = 0x20;    ///< bit 5
inline constexpr std::uint8_t kUserErrMap = 0x40;      ///< bit 6
inline constexpr std::uint8_t kFlagsMask = 0x3C;       ///< bits 2..5 (60)

/// The decoded 8-byte reply to "i".
struct SelfCalStatus {
    std::uint8_t byte2 = 0;  ///< byte 2 as received
    int counter = 0;         ///< byte 2 AND 3
    int flags = 0;           ///< byte 2 AND 60
    std::uint16_t E = 0;     ///< ring eccentricity in µm (bytes 3-4)
    std::uint16_t A = 0;     ///< eccentricity angle in degrees (bytes 5-6)
    std::int16_t S = 0;      ///< readhead radial shift in µm (bytes 7-8, two's complement)

    bool timeoutExpired() const { return (byte2 & kTimeoutExpired) != 0; }
    bool outOfRange() const { return (byte2 & kOutOfRange) != 0; }
    bool arcOutOfRange() const { return (byte2 & kArcOutOfRange) != 0; }
    bool noCorrection() const { return (byte2 & kNoCorrection) != 0; }
    bool userErrMap() const { return (byte2 & kUserErrMap) != 0; }
};

/// Decodes bytes 2..8 of a status reply; bytes beyond the 8th are ignored.
/// Throws std::out_of_range for a reply shorter than 8 bytes.
SelfCalStatus decodeSelfCalStatus(const ByteString& reply);

/// Major 2, minor 5: this firmware's status replies are compared without their counter.
bool isFirmware25(int major, int minor);

/// Firmware 2.5: byte 2 of the reference status becomes 0. Other firmware: unchanged.
/// Throws std::out_of_range when the firmware is 2.5 and the reply has no byte 2.
void treatReferenceStatus(ByteString& reference, int major, int minor);

/// Firmware 2.5: byte 2 of a status read during the wait keeps only bits 2..5.
/// Other firmware: unchanged. Throws std::out_of_range as treatReferenceStatus().
void treatLiveStatus(ByteString& live, int major, int minor);

/// Whether a status read during the wait differs from the reference, in length or any byte.
bool statusChanged(const ByteString& live, const ByteString& reference);

/// "Counter: " and the counter of byte 2 of `reference`; throws std::out_of_range when
/// it has no byte 2.
std::string counterLine(const ByteString& reference);

/// How long the calibration may take and whether the encoder is told.
struct SelfCalTimeout {
    int T = 10;                     ///< seconds, 1..40
    bool sendTimeoutFrame = false;  ///< firmware 2.9 and later 2.x only
    bool resetSpin = false;         ///< the spin value lay outside 1..40: show 40 there
    /// Maximum of the progress bar, in tenths of a second; meaningful only when the
    /// time-out frame is sent (otherwise the bar keeps its maximum).
    int progressMaximum() const { return T * 10; }
};

/// T = 10 without the time-out frame; with it (major 2, minor >= 9) T = spinValue, or 40
/// when spinValue lies outside 1..40.
SelfCalTimeout selfCalTimeout(int major, int minor, int spinValue);

/// Elapsed time in tenths of a second, rounded half to even, from two readings of the
/// wrapping 32-bit millisecond counter (a wrap between them costs nothing).
int selfCalProgress(std::uint32_t startTick, std::uint32_t nowTick);

/// Whether the wait ends after a pass: the application is terminating, the status has
/// changed, or the progress has passed 110 % of the time-out (P > 11 * T).
bool leaveSelfCalWait(bool terminating, bool changed, int progress, int T);

/// A flag of status byte 2 and the indicator panel that shows it.
struct SelfCalFlagPanel {
    std::uint8_t mask;
    std::string_view name;
    std::string_view caption;
    std::uint32_t colour;  ///< when lit
};

/// The five flag panels, in display order (bits 2 to 6).
inline constexpr std::array<SelfCalFlagPanel, 5> kSelfCalFlagPanels{{
    {kTimeoutExpired, "selfCalTimeoutPanel", "Timeout expired", kRed},
    {kOutOfRange, "selfCalOutOfRangePanel", "Calibration out of range", kRed},
    {kArcOutOfRange, "selfCalArcOutOfRangePanel", "Input Arc Length out of range", kRed},
    {kNoCorrection, "selfCalNoCorrectionPanel", "No correction necessary", kOrange},
    {kUserErrMap, "selfCalUserErrorMapPanel", "User Error map in use", kGreen},
}};

/// A panel name and the colour it gets.
struct PanelColour {
    std::string_view name;
    std::uint32_t colour = kGrey;
    bool operator==(const PanelColour&) const = default;
};

inline constexpr std::size_t kSelfCalPanelCount = 7;
using SelfCalPanels = std::array<PanelColour, kSelfCalPanelCount>;

/// The seven indicator panels in display order, coloured from the final status: lit ones
/// in their colour, the others grey.
SelfCalPanels selfCalPanelColours(bool changed, const SelfCalStatus& status);

/// The seven panels all grey, as a factory reset leaves them.
SelfCalPanels selfCalPanelsCleared();

/// Estimated accuracy in degrees before and after the calibration.
struct AccuracyEstimate {
    float before = 0.0f;
    float after = 0.0f;
};

/// before = atan(E / 1000 * 2 / D) in degrees + 0.015; after = before / 6, at least 0.015,
/// or before when no correction was necessary (bit 5 of `flags`). Each step is rounded to
/// float. D = ringDiameter in millimetres, E in µm.
AccuracyEstimate accuracyEstimate(std::uint16_t E, float ringDiameter, int flags);

/// The six result lines joined by "\r\n" (counter, eccentricity, angle, radial shift,
/// accuracy before and after with three decimals and the locale's decimal separator), UTF-8.
std::string selfCalResultText(const SelfCalStatus& status, const AccuracyEstimate& accuracy,
                              const NumberFormat& fmt);

/// Final position of the progress bar: its maximum after a change with no flag set, else 0.
int selfCalFinalProgress(bool changed, int flags, int maximum);

}  // namespace ts::maintenance
