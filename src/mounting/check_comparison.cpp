/*
 * Reduces a check's result to runout, mean gap, least gap and lowest signal level, and writes how
 * each changed between two checks as one comma-separated line; summaryOf builds what
 * comparisonText compares.
 */
#include "mounting/check_comparison.h"

namespace ts::mounting {

CheckSummary summaryOf(const CheckResult& r) {
    const Figures& f = r.figures;
    CheckSummary s;
    // Runout stays empty whenever the harmonics were not fitted, for example with too little
    // coverage of the turn.
    if (f.oncePerTurn) s.runoutUm = f.oncePerTurn->amplitudeUm;
    s.meanGapUm = f.gapMeanUm;
    if (f.gapMin) s.gapMinUm = f.gapMin->value;
    if (f.signalMin) s.signalMin = f.signalMin->value;
    return s;
}

std::string comparisonText(const CheckSummary& before, const CheckSummary& now,
                           std::string_view point) {
    std::string out;
    auto add = [&](const char* name, const std::optional<double>& a, const std::optional<double>& b,
                   int decimals, const char* unit) {
        // A figure missing from either check is left out entirely, so an empty line means no
        // figure was comparable.
        if (!a || !b) return;
        if (!out.empty()) out += ", ";
        out += std::string(name) + " " + fixed(*a, decimals, point) + " \u2192 " +
               fixed(*b, decimals, point) + unit;
    };
    add("runout", before.runoutUm, now.runoutUm, 1, " \u00B5m");
    add("mean gap", before.meanGapUm, now.meanGapUm, 1, " \u00B5m");
    add("least gap", before.gapMinUm, now.gapMinUm, 1, " \u00B5m");
    add("lowest signal level", before.signalMin, now.signalMin, 0, "");
    return out;
}

}  // namespace ts::mounting
