#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "mounting/advice.h"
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
    /// The gap the readhead is set to, for the advice; none: the middle of the air-gap limits
    /// when both are set (nominalGap()).
    std::optional<double> gapNominalUm = std::nullopt;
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
    /// The shaft itself moved more than kLargestStepDegrees between two readings (not across
    /// a pause of the readings): the hand must turn slower.
    bool turnSlower = false;
    std::uint64_t longSteps = 0;  ///< steps longer than a bin, fast or across a pause
    double longestStepDegrees = 0.0;
    double highestSpeedRpm = 0.0;  ///< for the exchanges per second measured
    double fastestRpm = 0.0;       ///< the shaft's speed in its fast steps, when timed
    /// Pauses of the readings across which the shaft went on more than a bin (the first
    /// kPausesKept), all of them counted, and the longest pause of any kind.
    std::vector<Pause> pauses;
    std::uint64_t pauseCount = 0;
    double longestPauseMs = 0.0;
    Figures figures;
    Judgement judgement;
    Advice advice;
    Bins bins{};

    bool complete() const {
        return missing.empty() && fullPasses >= static_cast<std::uint32_t>(settings.revolutions);
    }
};

CheckResult summarize(const AngleBins& bins, const CheckSettings& settings, const RunFacts& run);

/// The same result judged by other limits (the window's, edited after the check).
CheckResult judgedBy(CheckResult result, const Limits& limits);

}  // namespace ts::mounting
