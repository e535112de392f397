/*
 * Parses typed air-gap and signal limits and checks that the limits and a nominal gap fit
 * together. Each parser returns empty instead of throwing.
 */
#include "mounting/limit_values.h"

#include <charconv>
#include <cmath>

namespace ts::mounting {

namespace {

std::optional<double> number(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, v);
    // from_chars takes no leading space or "+", and a stop before the end means trailing text, so
    // both are rejected. Infinity and NaN parse successfully, so they are rejected afterwards.
    if (text.empty() || ec != std::errc{} || last != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> gapValue(std::string_view text) {
    const std::optional<double> v = number(text);
    // Negative gaps and gaps above kLargestGapUm are refused.
    if (!v || *v < 0.0 || *v > kLargestGapUm) return std::nullopt;
    return v;
}

std::optional<int> signalValue(std::string_view text) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, v);
    // The accepted range is that of a 16-bit unsigned level, excluding 0.
    if (text.empty() || ec != std::errc{} || last != end || v < 1 || v > 65535) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> limitsConflict(const Limits& l, std::optional<double> nominalUm) {
    // The conflicts are checked in this order, and only the first one found is reported.
    if (l.gapMinUm && l.gapMaxUm && *l.gapMinUm > *l.gapMaxUm) {
        return "the least air gap is above the largest";
    }
    if (nominalUm && l.gapMinUm && *nominalUm < *l.gapMinUm) {
        return "the nominal gap is below the least air gap";
    }
    if (nominalUm && l.gapMaxUm && *nominalUm > *l.gapMaxUm) {
        return "the nominal gap is above the largest air gap";
    }
    return std::nullopt;
}

}  // namespace ts::mounting
