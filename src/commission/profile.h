#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commission/procedure.h"
#include "mounting/verdict.h"

namespace ts::commission {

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

/// A profile read from the text of its file: every key checked as the command line checks
/// its options (a key left out keeps the default). `error` says what is wrong, with the line,
/// and the result is then empty: an unknown section or key, a value out of range, limits that
/// cannot hold together.
std::optional<Profile> parseProfile(std::string_view text, std::string& error);

/// Sets one key ("limits/gap_min_um") from its text as a file or option gives it; false with
/// `error` ("expects micrometres from 0 to 10000, not 'x'") when the value is not one the key
/// takes. An empty value clears a limit.
bool setProfileKey(Profile& profile, std::string_view key, std::string_view value,
                   std::string& error);

/// What makes a profile's values unusable together; empty when nothing does.
std::optional<std::string> profileConflict(const Profile& profile);

}  // namespace ts::commission
