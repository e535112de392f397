/*
 * Gathers the bins and run facts into one CheckResult, then judges it and advises on it; judgedBy
 * reruns only the judgement and advice under new limits, keeping the measured figures and bins.
 * The figures must be analysed before judge and advise run, since both read them.
 */
#include "mounting/check_result.h"

#include <array>

namespace ts::mounting {

namespace {

// Indexed by End's value, so this order must match the enum's.
constexpr std::array<std::string_view, 6> kEndNames{"running", "complete",        "timeout",
                                                    "stopped", "connection lost", "another unit"};

}  // namespace

std::string_view endName(End end) {
    return kEndNames[static_cast<std::size_t>(end)];
}

CheckResult summarize(const AngleBins& bins, const CheckSettings& settings, const RunFacts& run) {
    CheckResult r;
    r.ended = run.ended;
    r.settings = settings;
    // The bins' own revolutions replace the asked ones, so complete() compares passes with what
    // the bins counted.
    r.settings.revolutions = bins.revolutions();
    r.durationSeconds = run.durationSeconds;
    r.exchanges = run.exchanges;
    r.exchangesPerSecond =
        run.durationSeconds > 0.0 ? static_cast<double>(run.exchanges) / run.durationSeconds : 0.0;
    r.errorReplies = bins.errorReadings();
    r.statusSeen = run.statusSeen;
    r.coveragePercent = bins.coveragePercent();
    r.missing = bins.missing();
    r.fullPasses = bins.fullPasses();
    r.longSteps = bins.longSteps();
    r.turnSlower = bins.fastSteps() > 0;
    r.longestStepDegrees = bins.longestStepDegrees();
    r.highestSpeedRpm = highestSpeedRpm(r.exchangesPerSecond);
    r.fastestRpm = bins.fastestRpm();
    r.pauses = bins.pauses();
    r.pauseCount = bins.pauseCount();
    r.longestPauseMs = bins.longestPauseMs();
    r.figures = analyse(bins.bins());
    r.bins = bins.bins();
    // Completeness comes from the bins here, while judgedBy derives it from missing bins and full
    // passes.
    r.judgement = judge(r.bins, r.figures, settings.limits, bins.complete());
    r.advice = advise(r.figures, r.fullPasses, nominalGap(settings.limits, settings.gapNominalUm));
    return r;
}

CheckResult judgedBy(CheckResult result, const Limits& limits) {
    result.settings.limits = limits;
    result.judgement = judge(result.bins, result.figures, limits, result.complete());
    result.advice =
        advise(result.figures, result.fullPasses, nominalGap(limits, result.settings.gapNominalUm));
    return result;
}

}  // namespace ts::mounting
