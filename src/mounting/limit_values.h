#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mounting/verdict.h"

namespace ts::mounting {

/// The largest air-gap limit or nominal gap taken, in micrometres.
inline constexpr double kLargestGapUm = 10000.0;

/// A limit of the air gap (or the nominal gap) as typed: a number from 0 to kLargestGapUm in
/// micrometres, written as a C++ number is ("150", "150.5", "1.5e3"), nothing before or after
/// it. Empty for anything else.
std::optional<double> gapValue(std::string_view text);

/// The least signal level as typed: a whole number from 1 to 65535. Empty for anything else.
std::optional<int> signalValue(std::string_view text);

/// What makes limits and a nominal gap that were each taken unusable together, in words
/// ("the least air gap is above the largest"); empty when nothing does.
std::optional<std::string> limitsConflict(const Limits& limits, std::optional<double> nominalUm);

}  // namespace ts::mounting
