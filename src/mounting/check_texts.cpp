#include "mounting/check_texts.h"

#include <cstdio>

namespace ts::mounting {

namespace {

constexpr const char* kMicrometres = " \u00B5m";

std::string degrees(double angle, std::string_view point) {
    return fixed(normalDegrees(angle), 1, point) + "\u00B0";
}

std::string gapAt(const std::optional<AngleValue>& v, std::string_view point) {
    if (!v) return "-";
    return fixed(v->value, 1, point) + kMicrometres + " at " + degrees(v->angleDegrees, point);
}

std::string micrometres(const std::optional<double>& v, std::string_view point) {
    return v ? fixed(*v, 1, point) + kMicrometres : "-";
}

std::string limitsText(const Limits& l, std::string_view point) {
    std::string out;
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (l.gapMinUm && l.gapMaxUm) {
        add("air gap " + fixed(*l.gapMinUm, 1, point) + " to " + fixed(*l.gapMaxUm, 1, point) +
            kMicrometres);
    } else if (l.gapMinUm) {
        add("air gap at least " + fixed(*l.gapMinUm, 1, point) + kMicrometres);
    } else if (l.gapMaxUm) {
        add("air gap at most " + fixed(*l.gapMaxUm, 1, point) + kMicrometres);
    }
    if (l.gapVariationMaxUm) {
        add("variation at most " + fixed(*l.gapVariationMaxUm, 1, point) + kMicrometres);
    }
    if (l.signalMin) add("signal level at least " + std::to_string(*l.signalMin));
    return out.empty() ? "none" : out;
}

}  // namespace

std::string verdictText(const CheckResult& r) {
    if (!r.judgement.verdict) return "none (no limit set)";
    return std::string(verdictName(*r.judgement.verdict));
}

std::string turnSlowerText(const CheckResult& r, std::string_view point) {
    return "Turn slower: at most " + fixed(r.highestSpeedRpm, 1, point) +
           " rpm for 1\u00B0 bins (" + fixed(r.exchangesPerSecond, 1, point) +
           " exchanges a second)";
}

std::string progressText(const CheckResult& r, std::string_view point) {
    return "coverage " + fixed(r.coveragePercent, 1, point) + " %, " +
           std::to_string(r.fullPasses) + " of " + std::to_string(r.settings.revolutions) +
           (r.settings.revolutions == 1 ? " revolution, " : " revolutions, ") +
           fixed(r.durationSeconds, 1, point) + " s of " +
           fixed(r.settings.timeoutSeconds, 0, point) + " s, " + std::to_string(r.exchanges) +
           " exchanges";
}

std::vector<TextLine> resultLines(const CheckResult& r, std::string_view point) {
    const Figures& f = r.figures;
    std::vector<TextLine> out{
        {"Verdict", verdictText(r)},
        {"Ended", std::string(endName(r.ended))},
        {"Coverage",
         fixed(r.coveragePercent, 1, point) + " % (not read: " + rangesText(r.missing) + ")"},
        {"Revolutions",
         std::to_string(r.fullPasses) + " of " + std::to_string(r.settings.revolutions)},
        {"Duration", fixed(r.durationSeconds, 1, point) + " s"},
        {"Exchanges",
         std::to_string(r.exchanges) + " (" + fixed(r.exchangesPerSecond, 1, point) + " a second)"},
        {"Turn slower",
         r.turnSlower ? "yes, steps of up to " + degrees(r.longestStepDegrees, point) : "no"},
        {"Highest speed", fixed(r.highestSpeedRpm, 1, point) + " rpm for 1\u00B0 bins"},
        {"Air gap min", gapAt(f.gapMin, point)},
        {"Air gap max", gapAt(f.gapMax, point)},
        {"Air gap mean", micrometres(f.gapMeanUm, point)},
        {"Air gap peak to peak", micrometres(f.gapPeakToPeakUm, point)},
        {"Once per turn", f.oncePerTurn
                              ? fixed(f.oncePerTurn->amplitudeUm, 1, point) + kMicrometres +
                                    ", closest at " + degrees(f.oncePerTurn->closestDegrees, point)
                              : "-"},
        {"Twice per turn",
         f.twicePerTurn ? fixed(f.twicePerTurn->amplitudeUm, 1, point) + kMicrometres +
                              ", closest at " + degrees(f.twicePerTurn->closestDegrees, point) +
                              " and " + degrees(f.twicePerTurn->closestDegrees + 180.0, point)
                        : "-"},
        {"Lowest signal level", f.signalMin ? fixed(f.signalMin->value, 0) + " at " +
                                                  degrees(f.signalMin->angleDegrees, point)
                                            : "-"},
        {"Estimate", "\u00B1" + std::to_string(kGapUncertaintyUm) + kMicrometres},
        {"Limits", limitsText(r.settings.limits, point)},
    };
    for (const Failure& failure : r.judgement.failures) {
        out.push_back({"Failed", failureText(failure, point)});
    }
    char status[8];
    std::snprintf(status, sizeof status, "0x%04X", static_cast<unsigned>(r.statusSeen));
    out.push_back({"Status seen", status});
    out.push_back({"Error replies", std::to_string(r.errorReplies)});
    return out;
}

std::string binsCsv(const Bins& bins) {
    std::string out(kBinsCsvHeader);
    out += '\n';
    for (int i = 0; i < kBinCount; ++i) {
        const Bin& b = bins[static_cast<std::size_t>(i)];
        out += std::to_string(i) + ',' + std::to_string(b.count);
        if (b.seen()) {
            out += ',' + fixed(b.gapMinUm, 1) + ',' + fixed(b.gapMeanUm(), 1) + ',' +
                   fixed(b.gapMaxUm, 1) + ',' + std::to_string(b.signalMin) + ',' +
                   fixed(b.signalMean(), 1) + ',' + std::to_string(b.signalMax);
        } else {
            out += ",,,,,,";
        }
        out += '\n';
    }
    return out;
}

}  // namespace ts::mounting
