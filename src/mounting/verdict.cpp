/*
 * Judges the read bins against the limits and builds one Failure per broken limit, holding the
 * worst value and the bin ranges where it is broken. The verdict follows from the failures, from
 * completeness and from whether any limit is set. The file also holds the formatting helpers
 * shared by the mounting texts: fixed(), rangesText(), failureText() and the name lookups.
 */
#include "mounting/verdict.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ts::mounting {

namespace {

// limitName indexes this array by the Limit enum's value, so the order must follow the enum; the
// same holds for kVerdictNames and Verdict.
constexpr std::array<std::string_view, 4> kLimitNames{"gap_min", "gap_max", "gap_variation_max",
                                                      "signal_min"};
constexpr std::array<std::string_view, 3> kVerdictNames{"PASS", "FAIL", "INCOMPLETE"};

std::string degreesText(double angle, std::string_view point) {
    return fixed(normalDegrees(angle), 1, point) + "\u00B0";
}

/// The failure of a limit that each bin keeps or breaks on its own.
template <class Broken>
std::optional<Failure> perBin(const Bins& bins, Limit limit, double limitValue,
                              const std::optional<AngleValue>& worst, Broken broken) {
    // Only bins that were read can break a limit.
    std::vector<Range> ranges = rangesOf(bins, [&](const Bin& b) { return b.seen() && broken(b); });
    // No failure is reported unless some bin breaks the limit and a worst figure exists to cite.
    if (ranges.empty() || !worst) return std::nullopt;
    return Failure{limit, limitValue, *worst, std::nullopt, std::move(ranges)};
}

}  // namespace

std::string_view limitName(Limit limit) {
    return kLimitNames[static_cast<std::size_t>(limit)];
}

std::string_view verdictName(Verdict verdict) {
    return kVerdictNames[static_cast<std::size_t>(verdict)];
}

std::string fixed(double value, int decimals, std::string_view point) {
    // Non-finite values are spelled out, because to_chars would write them differently.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char buf[64];
    // to_chars does not depend on the locale. If it fails, for instance because the buffer is too
    // small, the result is an empty string.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string out(buf, r.ec == std::errc{} ? r.ptr : buf);
    // Rounding can leave a sign on a zero, as when -0.04 at one decimal gives "-0.0". The minus is
    // dropped when only zeros and the point follow it.
    if (out.size() > 1 && out.front() == '-' &&
        out.find_first_not_of("0.", 1) == std::string::npos) {
        out.erase(0, 1);
    }
    // The point is swapped only after the sign check, which looks for '.'.
    if (point != ".") {
        const std::size_t dot = out.find('.');
        if (dot != std::string::npos) out.replace(dot, 1, point);
    }
    return out;
}

Judgement judge(const Bins& bins, const Figures& f, const Limits& limits, bool complete) {
    Judgement j;
    if (limits.gapMinUm) {
        const double limit = *limits.gapMinUm;
        if (auto failure = perBin(bins, Limit::GapMin, limit, f.gapMin,
                                  [&](const Bin& b) { return b.gapMinUm < limit; })) {
            j.failures.push_back(std::move(*failure));
        }
    }
    if (limits.gapMaxUm) {
        const double limit = *limits.gapMaxUm;
        if (auto failure = perBin(bins, Limit::GapMax, limit, f.gapMax,
                                  [&](const Bin& b) { return b.gapMaxUm > limit; })) {
            j.failures.push_back(std::move(*failure));
        }
    }
    // Variation is judged over the whole turn rather than per bin, and its ranges are the bins
    // holding the smallest and largest gap. This relies on gapMin and gapMax being set whenever
    // the peak-to-peak figure is.
    if (limits.gapVariationMaxUm && f.gapPeakToPeakUm &&
        *f.gapPeakToPeakUm > *limits.gapVariationMaxUm) {
        const int low = static_cast<int>(std::floor(normalDegrees(f.gapMin->angleDegrees)));
        const int high = static_cast<int>(std::floor(normalDegrees(f.gapMax->angleDegrees)));
        // Both extremes in one bin give a single range; otherwise there are two, in ascending
        // order.
        std::vector<Range> ranges{{std::min(low, high), std::min(low, high)}};
        if (low != high) ranges.push_back({std::max(low, high), std::max(low, high)});
        j.failures.push_back(Failure{Limit::GapVariationMax, *limits.gapVariationMaxUm,
                                     AngleValue{*f.gapPeakToPeakUm, f.gapMin->angleDegrees},
                                     f.gapMax->angleDegrees, std::move(ranges)});
    }
    if (limits.signalMin) {
        const int limit = *limits.signalMin;
        if (auto failure = perBin(bins, Limit::SignalMin, limit, f.signalMin,
                                  [&](const Bin& b) { return b.signalMin < limit; })) {
            j.failures.push_back(std::move(*failure));
        }
    }
    // FAIL takes precedence over INCOMPLETE, which takes precedence over PASS. A complete check
    // with no limit set gets no verdict.
    if (!j.failures.empty()) {
        j.verdict = Verdict::Fail;
    } else if (!complete) {
        j.verdict = Verdict::Incomplete;
    } else if (limits.any()) {
        j.verdict = Verdict::Pass;
    }
    return j;
}

std::string rangesText(const std::vector<Range>& ranges) {
    if (ranges.empty()) return "none";
    std::string out;
    for (const Range& r : ranges) {
        if (!out.empty()) out += ", ";
        out += std::to_string(r.from);
        // A range of one bin prints as a single degree.
        if (r.to != r.from) {
            out += '-';
            out += std::to_string(r.to);
        }
        out += "\u00B0";
    }
    return out;
}

std::string failureText(const Failure& f, std::string_view point) {
    const std::string at = " at " + rangesText(f.ranges);
    const std::string worstAt = degreesText(f.worst.angleDegrees, point);
    switch (f.limit) {
        case Limit::GapMin:
            return "air gap below " + fixed(f.limitValue, 1, point) + " \u00B5m" + at +
                   " (lowest " + fixed(f.worst.value, 1, point) + " \u00B5m at " + worstAt + ")";
        case Limit::GapMax:
            return "air gap above " + fixed(f.limitValue, 1, point) + " \u00B5m" + at +
                   " (highest " + fixed(f.worst.value, 1, point) + " \u00B5m at " + worstAt + ")";
        case Limit::GapVariationMax:
            return "air gap varies by " + fixed(f.worst.value, 1, point) +
                   " \u00B5m over the turn, more than " + fixed(f.limitValue, 1, point) +
                   " \u00B5m (smallest at " + worstAt + ", largest at " +
                   degreesText(f.otherAngle.value_or(0.0), point) + ")";
        case Limit::SignalMin:
            // Signal levels print with no decimals, so the default separator is used.
            return "signal level below " + fixed(f.limitValue, 0) + at + " (lowest " +
                   fixed(f.worst.value, 0) + " at " + worstAt + ")";
    }
    return {};
}

}  // namespace ts::mounting
