#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts::mounting {

/// The turn in bins of one degree: bin i holds the angles [i, i + 1).
inline constexpr int kBinCount = 360;
/// Two readings further apart than this left bins unread between them: the shaft turned too
/// fast for bins this wide.
inline constexpr double kLargestStepDegrees = 1.0;
/// A bin is read on a new pass of the shaft when the shaft has moved at least this far since
/// it was read on the pass before: going round again counts, a hand rocking the shaft to and
/// fro over a few degrees does not.
inline constexpr double kNewPassDegrees = 180.0;
/// Readings taken in steps of at most kLargestStepDegrees before a reading counts: one step
/// alone may be a fast shaft's whole turns that look like a small one.
inline constexpr int kSteadyStepsNeeded = 2;
/// Readings further apart in time than this many exchanges (and kShortestPauseMs) paused:
/// the program or the line held up, while the shaft turned on at its own pace.
inline constexpr double kPauseExchanges = 4.0;
inline constexpr double kShortestPauseMs = 5.0;
/// The pauses a check keeps the details of; later ones are only counted.
inline constexpr std::size_t kPausesKept = 16;

/// What one "a" reply carries besides the position.
struct SignalReading {
    std::uint16_t level = 0;  ///< as received
    double airGapUm = 0.0;    ///< the estimate worked out from it
};

/// One position the check read: every reply carries one, an "a" reply the signal level too.
struct Reading {
    double angleDegrees = 0.0;          ///< single-turn angle, 0 <= angle < 360
    std::optional<std::int16_t> turns;  ///< the multiturn counter of a multiturn encoder
    bool encoderError = false;          ///< the position is not to be trusted
    std::optional<SignalReading> signal;
    /// When the reply came, in milliseconds since the check began. Readings without one are
    /// taken to follow each other at the line's pace: a long step between them is a fast shaft.
    std::optional<double> timeMs = std::nullopt;
    /// When its command went out (the encoder reads the position between the two); none: at
    /// timeMs. A program held up while it waits for a reply gets a reply read before the
    /// stop: the step after it is the one the stop made long.
    std::optional<double> sentMs = std::nullopt;
};

/// The readings stopped for a while as the shaft turned on: the step across the pause is long
/// because the readings were late, not because the shaft was fast.
struct Pause {
    double durationMs = 0.0;
    double fromDegrees = 0.0;  ///< the angle read before it
    double stepDegrees = 0.0;  ///< the shaft's travel across it, signed
};

/// One bin: the readings of the signal level and air gap taken in it.
struct Bin {
    std::uint32_t count = 0;   ///< readings taken into it
    std::uint32_t passes = 0;  ///< passes of the shaft that read it
    double gapMinUm = 0.0;
    double gapMaxUm = 0.0;
    double gapSumUm = 0.0;
    double gapMinAt = 0.0;  ///< angle of the reading with the smallest gap
    double gapMaxAt = 0.0;  ///< angle of the reading with the largest gap
    std::uint16_t signalMin = 0;
    std::uint16_t signalMax = 0;
    double signalSum = 0.0;
    double signalMinAt = 0.0;  ///< angle of the reading with the lowest signal level
    double angleSum = 0.0;     ///< of the readings, for the angle they stand for
    double passTravel = 0.0;   ///< the shaft's travel at the pass that read it last

    bool seen() const { return count > 0; }
    double gapMeanUm() const { return count > 0 ? gapSumUm / count : 0.0; }
    double signalMean() const { return count > 0 ? signalSum / count : 0.0; }
    /// The mean angle of its readings (its centre while it has none).
    double meanAngle(int index) const { return count > 0 ? angleSum / count : index + 0.5; }
};

using Bins = std::array<Bin, kBinCount>;

/// An inclusive range of whole degrees, from <= to; bins from to to.
struct Range {
    int from = 0;
    int to = 0;
    bool operator==(const Range&) const = default;
};

/// The bins for which `pick` holds, as ranges of consecutive bins in order (no range runs
/// across 0: bins 350..359 and 0..5 are two ranges).
template <class Pick>
std::vector<Range> rangesOf(const Bins& bins, Pick pick) {
    std::vector<Range> out;
    for (int i = 0; i < kBinCount; ++i) {
        if (!pick(bins[static_cast<std::size_t>(i)])) continue;
        if (!out.empty() && out.back().to == i - 1) {
            out.back().to = i;
        } else {
            out.push_back({i, i});
        }
    }
    return out;
}

/// Sorts the readings of a check into bins of the single-turn angle. Readings count when the
/// shaft turned at most kLargestStepDegrees per reading over the kSteadyStepsNeeded steps
/// before them, so that only a sweep fills the bins: a shaft too fast for them leaves bins
/// unread (and says so: steps()), and never fills them by chance. A reading with the error
/// bit set is not trusted: it counts as none and starts the sweep anew.
class AngleBins {
  public:
    /// The check is complete once every bin has been read on `revolutions` passes (1 or more).
    explicit AngleBins(int revolutions = 1);

    void take(const Reading& reading);

    const Bins& bins() const { return bins_; }
    int revolutions() const { return revolutions_; }
    int binsSeen() const { return seen_; }
    /// Every bin read on as many passes as the check asks for.
    bool complete() const { return done_ == kBinCount; }
    /// The passes every bin has been read on (the full revolutions seen so far).
    std::uint32_t fullPasses() const;
    /// Share of the bins read, in percent.
    double coveragePercent() const { return 100.0 * seen_ / kBinCount; }
    /// The bins never read.
    std::vector<Range> missing() const;

    std::uint64_t readings() const { return readings_; }
    std::uint64_t errorReadings() const { return errors_; }
    /// Steps between consecutive readings longer than kLargestStepDegrees.
    std::uint64_t longSteps() const { return longSteps_; }
    double longestStepDegrees() const { return longestStep_; }
    /// Of those, the steps the shaft itself made faster than one bin an exchange (not across
    /// a pause of the readings): the hand must turn slower.
    std::uint64_t fastSteps() const { return fastSteps_; }
    /// The highest speed of the shaft in those steps, in revolutions per minute; 0 when none
    /// or when the readings had no times.
    double fastestRpm() const { return fastestDegreesPerMs_ * 1000.0 * 60.0 / 360.0; }
    /// The pauses across which the shaft travelled more than a bin, the first kPausesKept.
    const std::vector<Pause>& pauses() const { return pauses_; }
    /// All such pauses, also those not kept.
    std::uint64_t pauseCount() const { return pauseCount_; }
    /// The longest time between two readings that counted as a pause (whatever the shaft
    /// did meanwhile); 0 when there was none.
    double longestPauseMs() const { return longestPauseMs_; }
    /// The usual time between two readings, once two have times.
    std::optional<double> exchangePeriodMs() const { return periodMs_; }
    /// The angle of the last reading whose position could be trusted.
    std::optional<double> lastAngle() const { return lastAngle_; }

  private:
    /// Readings further apart than this paused.
    double pauseLimitMs() const;
    /// Takes the time between two replies into the usual pace; whether it was a pause.
    bool notePace(double intervalMs);

    int revolutions_;
    Bins bins_{};
    int seen_ = 0;
    int done_ = 0;
    std::optional<double> lastPosition_;  ///< in degrees along the counter's span
    std::optional<double> lastAngle_;
    int steadySteps_ = 0;
    double travel_ = 0.0;  ///< degrees turned since the first reading, signed
    std::uint64_t readings_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t longSteps_ = 0;
    double longestStep_ = 0.0;
    std::uint64_t fastSteps_ = 0;
    double fastestDegreesPerMs_ = 0.0;
    std::optional<double> lastTimeMs_;  ///< the reply of the reading before
    std::optional<double> lastSentMs_;  ///< its command
    std::optional<double> periodMs_;
    std::vector<Pause> pauses_;
    std::uint64_t pauseCount_ = 0;
    double longestPauseMs_ = 0.0;
};

/// The highest turning speed, in revolutions per minute, at which readings `exchangesPerSecond`
/// a second lie at most kLargestStepDegrees apart.
double highestSpeedRpm(double exchangesPerSecond);

}  // namespace ts::mounting
