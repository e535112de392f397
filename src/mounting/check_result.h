#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "mounting/analysis.h"
#include "mounting/angle_bins.h"
#include "mounting/verdict.h"

namespace ts::mounting {

/// How a check ended; Running while it has not.
enum class End { Running, Complete, Timeout, Stopped, ConnectionLost, AnotherUnit };

/// "running", "complete", "timeout", "stopped", "connection lost", "another unit".
std::string_view endName(End end);

/// What a check is asked for.
struct CheckSettings {
    int revolutions = 1;         ///< every bin read on this many passes
    double timeoutSeconds = 60;  ///< then it ends incomplete
    Limits limits;
};

/// What the check's run measured besides the bins.
struct RunFacts {
    End ended = End::Running;
    double durationSeconds = 0.0;
    std::uint64_t exchanges = 0;  ///< "a" and "d" exchanges answered
    /// Status bits seen in the "d" replies, all of them together.
    std::uint16_t statusSeen = 0;
};

/// A check as it stands or ended: everything the window, turnscope-cli, the saved files and
/// the service log show.
struct CheckResult {
    End ended = End::Running;
    CheckSettings settings;
    double durationSeconds = 0.0;
    std::uint64_t exchanges = 0;
    double exchangesPerSecond = 0.0;
    std::uint64_t errorReplies = 0;  ///< replies whose position carried the error bit
    std::uint16_t statusSeen = 0;
    double coveragePercent = 0.0;
    std::vector<Range> missing;  ///< bins never read
    std::uint32_t fullPasses = 0;
    bool turnSlower = false;  ///< readings lay more than kLargestStepDegrees apart
    std::uint64_t longSteps = 0;
    double longestStepDegrees = 0.0;
    double highestSpeedRpm = 0.0;  ///< for the exchanges per second measured
    Figures figures;
    Judgement judgement;
    Bins bins{};

    bool complete() const {
        return missing.empty() && fullPasses >= static_cast<std::uint32_t>(settings.revolutions);
    }
};

CheckResult summarize(const AngleBins& bins, const CheckSettings& settings, const RunFacts& run);

/// The same result judged by other limits (the window's, edited after the check).
CheckResult judgedBy(CheckResult result, const Limits& limits);

}  // namespace ts::mounting
