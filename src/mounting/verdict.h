#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mounting/analysis.h"
#include "mounting/angle_bins.h"

namespace ts::mounting {

/// The limits a mounting is judged by; none is set at first.
struct Limits {
    std::optional<double> gapMinUm;           ///< the air gap nowhere smaller
    std::optional<double> gapMaxUm;           ///< the air gap nowhere larger
    std::optional<double> gapVariationMaxUm;  ///< its peak-to-peak over the turn at most
    std::optional<int> signalMin;             ///< the signal level nowhere lower

    bool any() const { return gapMinUm || gapMaxUm || gapVariationMaxUm || signalMin; }
    bool operator==(const Limits&) const = default;
};

enum class Limit { GapMin, GapMax, GapVariationMax, SignalMin };

/// "gap_min", "gap_max", "gap_variation_max", "signal_min".
std::string_view limitName(Limit limit);

/// A limit broken: by how much, and at which angles.
struct Failure {
    Limit limit = Limit::GapMin;
    double limitValue = 0.0;  ///< the limit (µm, or a signal level)
    AngleValue worst;         ///< the reading furthest beyond it (the variation: its size)
    /// The variation: the angles of the smallest and the largest gap.
    std::optional<double> otherAngle;
    std::vector<Range> ranges;  ///< the bins where it is broken
};

enum class Verdict { Pass, Fail, Incomplete };

/// "PASS", "FAIL", "INCOMPLETE".
std::string_view verdictName(Verdict verdict);

struct Judgement {
    /// Empty for a complete check with no limit set: figures and no verdict.
    std::optional<Verdict> verdict;
    std::vector<Failure> failures;
};

/// Judges the bins read by `limits`. A limit broken in the bins read is broken whatever the
/// bins not read would show: FAIL, complete or not. Otherwise PASS for a complete check with
/// a limit set, INCOMPLETE for a check that is not complete.
Judgement judge(const Bins& bins, const Figures& figures, const Limits& limits, bool complete);

/// One line for people: what is broken, where, and by how much, with `point` as the decimal
/// separator ("air gap below 150.0 µm at 10-35°, 200° (lowest 142.3 µm at 22.5°)").
std::string failureText(const Failure& failure, std::string_view point = ".");

/// "10-35°, 200°"; "none" for no range.
std::string rangesText(const std::vector<Range>& ranges);

/// `value` with `decimals` decimals and `point` as the separator, the same whatever the
/// locale; "-0.0" is written "0.0".
std::string fixed(double value, int decimals, std::string_view point = ".");

}  // namespace ts::mounting
