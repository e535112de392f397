#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/procedure.h"
#include "mounting/limit_values.h"
#include "mounting/verdict.h"

namespace ts::commission {

/// A value that a profile's key and a command-line option both take: its name in each, its
/// unit and its range, and so the words that refuse it. The one definition both readers use,
/// so that a profile and the command line can never take different values for one setting.
struct Setting {
    enum class Kind {
        Whole,        ///< a whole number from `least` to `most`
        Micrometres,  ///< an air gap as mounting::gapValue() takes it, decimals allowed
    };
    std::string_view key;     ///< the profile's: "check/timeout_s"
    std::string_view option;  ///< the command line's, without its dashes: "timeout"
    std::string_view unit;    ///< what a refusal expects, before the range: "seconds"
    long long least = 0;
    long long most = 0;
    Kind kind = Kind::Whole;
    /// False where the most is the width of the encoder's word rather than a figure for
    /// people: the refusal names the least only ("a position in counts from 0").
    bool mostNamed = true;

    /// The value `text` stands for (nothing before or after it), when this setting takes it.
    std::optional<double> read(std::string_view text) const;
    /// What the setting takes, in words: "seconds from 1 to 3600".
    std::string expects() const;
    /// Why `text` is refused: "expects seconds from 1 to 3600, not '0'".
    std::string refusal(std::string_view text) const;
};

/// Every setting a profile and the command line both take.
namespace settings {
inline constexpr long long kLargestGap = static_cast<long long>(mounting::kLargestGapUm);
inline constexpr Setting kGapMin{
    "limits/gap_min_um", "gap-min", "micrometres", 0, kLargestGap, Setting::Kind::Micrometres};
inline constexpr Setting kGapMax{
    "limits/gap_max_um", "gap-max", "micrometres", 0, kLargestGap, Setting::Kind::Micrometres};
inline constexpr Setting kGapVariationMax{
    "limits/gap_variation_max_um", "gap-variation-max", "micrometres", 0, kLargestGap,
    Setting::Kind::Micrometres};
inline constexpr Setting kSignalMin{"limits/signal_min", "signal-min", "a signal level", 1, 65535};
inline constexpr Setting kGapNominal{
    "limits/gap_nominal_um",   "gap-nominal", "micrometres", 0, kLargestGap,
    Setting::Kind::Micrometres};
inline constexpr Setting kRevolutions{"check/revolutions", "revolutions", "a whole number", 1, 100};
/// The mounting check's time-out (mount-check's --timeout).
inline constexpr Setting kCheckTimeout{"check/timeout_s", "timeout", "seconds", 1, 3600};
inline constexpr Setting kSelfCalArc{"selfcal/arc_deg", "arc", "degrees", 180, 360};
/// The self-calibration's time-out (selfcal's --timeout), as the encoder takes it.
inline constexpr Setting kSelfCalTimeout{"selfcal/timeout_s", "timeout", "seconds", 1, 40};
inline constexpr Setting kZeroPosition{
    "zero/position_counts", "position", "a position in counts", 0, 0xFFFFFFFFLL,
    Setting::Kind::Whole,   false};
/// How far from the zero, either way, a still shaft may read: a count or two of noise, and
/// no more than a fitter could take for the reference mark.
inline constexpr Setting kZeroTolerance{"zero/tolerance_counts", "tolerance", "counts", 0, 1000};
inline constexpr Setting kStillTimeout{"zero/still_timeout_s", "still-timeout", "seconds", 1, 3600};
/// All of them, in the order a profile's file holds them.
inline constexpr std::array<const Setting*, 12> kAll{
    &kGapMin,         &kGapMax,       &kGapVariationMax, &kSignalMin,
    &kGapNominal,     &kRevolutions,  &kCheckTimeout,    &kSelfCalArc,
    &kSelfCalTimeout, &kZeroPosition, &kZeroTolerance,   &kStillTimeout};
}  // namespace settings

/// How a part number is commissioned: the limits its mounting is judged by, the nominal gap,
/// which steps run, the mounting check's and the self-calibration's settings, and where the
/// zero goes. A team keeps one per part number and shares it as a file.
struct Profile {
    std::string name;        ///< for people: "KR106, line 3"
    std::string partNumber;  ///< the part number it is for; empty: any
    mounting::Limits limits;
    std::optional<double> gapNominalUm;
    std::vector<Step> steps{Step::Check, Step::SelfCal, Step::Zero, Step::Verify};
    int revolutions = 1;
    int checkTimeoutSeconds = 60;
    int selfCalArcDegrees = 360;
    int selfCalTimeoutSeconds = 10;
    /// The position the reference mark reads after the zero, in counts.
    std::uint32_t zeroPositionCounts = 0;
    /// A still shaft reads a count or two either side: this many either way are the position.
    int zeroToleranceCounts = 5;
    /// How long the zero waits for the shaft to stand still.
    int stillTimeoutSeconds = 30;

    bool operator==(const Profile&) const = default;
};

/// The profile as its file holds it: INI sections [profile], [limits], [check], [selfcal],
/// [zero], every key written, an empty value for a limit not set.
std::string profileText(const Profile& profile);

/// The keys a profile file holds, "section/key" (the command line overrides them by name).
const std::vector<std::string_view>& profileKeys();

/// A profile read from the text of its file (UTF-8, with or without the byte-order mark some
/// editors write first): every key checked as the command line checks its options (a key
/// left out keeps the default). `error` says what is wrong, with the line, and the result is
/// then empty: an unknown section or key, a value out of range, no step, limits that cannot
/// hold together.
std::optional<Profile> parseProfile(std::string_view text, std::string& error);

/// Sets one key ("limits/gap_min_um") from its text as a file or option gives it; false with
/// `error` ("expects micrometres from 0 to 10000, not 'x'") when the value is not one the key
/// takes. An empty value clears a limit; an empty list of steps is refused.
bool setProfileKey(Profile& profile, std::string_view key, std::string_view value,
                   std::string& error);

/// What makes a profile's values unusable together; empty when nothing does.
std::optional<std::string> profileConflict(const Profile& profile);

}  // namespace ts::commission
