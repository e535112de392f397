#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mounting/check_result.h"

namespace ts::mounting {

/// The figures two checks of one encoder are compared by.
struct CheckSummary {
    std::optional<double> runoutUm;   ///< the once-per-turn amplitude: how far off centre
    std::optional<double> meanGapUm;  ///< the mean of the bins' means
    std::optional<double> gapMinUm;
    std::optional<double> signalMin;
};

CheckSummary summaryOf(const CheckResult& result);

/// What changed from `before` to `now`, one line: "runout 25.0 → 8.3 µm, mean gap 230.0 →
/// 201.0 µm, least gap 205.0 → 190.3 µm, lowest signal level 1400 → 1650", each figure only
/// where both checks have it; empty when none is.
std::string comparisonText(const CheckSummary& before, const CheckSummary& now,
                           std::string_view point = ".");

}  // namespace ts::mounting
