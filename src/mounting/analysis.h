#pragma once

#include <algorithm>
#include <optional>

#include "mounting/angle_bins.h"

namespace ts::mounting {

/// The air-gap estimate's own uncertainty, as the live display states it (±20 µm).
inline constexpr int kGapUncertaintyUm = 20;

/// A value and the angle where it was read.
struct AngleValue {
    double value = 0.0;
    double angleDegrees = 0.0;
};

/// Harmonics come from bins that cover at least this much of the turn, with no unread
/// stretch longer than kLongestUnreadDegrees: from less, a least-squares fit of a ring with
/// noise on its readings is no longer within 2 µm and 5° of the ring (see the analysis tests).
inline constexpr int kLeastReadDegrees = 240;
inline constexpr int kLongestUnreadDegrees = 120;
/// A harmonic smaller than this is not told from none, however quiet the readings: figures
/// are kept to a tenth of a micrometre, and a ring is not set to better than this.
inline constexpr double kSmallestHarmonicUm = 1.0;

/// How much of the turn the bins read cover.
struct Coverage {
    int readDegrees = 0;             ///< bins read (each one degree)
    int longestUnreadDegrees = 360;  ///< the longest run of unread bins, round past 0
    /// Enough for the harmonics of the air gap.
    bool enough() const {
        return readDegrees >= kLeastReadDegrees && longestUnreadDegrees <= kLongestUnreadDegrees;
    }
    bool wholeTurn() const { return readDegrees == 360; }
};
Coverage coverageOf(const Bins& bins);

/// One harmonic of the air gap over the turn.
struct Harmonic {
    double amplitudeUm = 0.0;  ///< half its peak-to-peak
    /// Once per turn: where the ring comes closest to the readhead. Twice per turn: the first
    /// (0 to 180°) of its two closest points.
    double closestDegrees = 0.0;
    /// The amplitude that the scatter of the bins about the fit could give by chance (the
    /// radius holding 95 % of such amplitudes).
    double uncertaintyUm = 0.0;
    /// Larger than its uncertainty and than kSmallestHarmonicUm: the ring has it. Otherwise its
    /// angle means nothing.
    bool found() const { return amplitudeUm > std::max(uncertaintyUm, kSmallestHarmonicUm); }
    /// What the readings can tell of it: amplitudes up to this are none.
    double resolutionUm() const { return std::max(uncertaintyUm, kSmallestHarmonicUm); }
};

/// What the bins of a check say about the ring; every figure is empty while no bin has been
/// read, the harmonics also while the bins read do not cover enough of the turn
/// (Coverage::enough) or do not determine them.
struct Figures {
    Coverage coverage;
    std::optional<AngleValue> gapMin;  ///< µm
    std::optional<AngleValue> gapMax;  ///< µm
    std::optional<double> gapMeanUm;   ///< mean of the bins' means: every degree weighs alike
    /// The mean of the harmonic fit: the ring's mean gap, also where bins are missing.
    std::optional<double> fittedMeanUm;
    std::optional<double> gapPeakToPeakUm;
    std::optional<Harmonic> oncePerTurn;   ///< the ring off centre
    std::optional<Harmonic> twicePerTurn;  ///< the ring out of round
    std::optional<AngleValue> signalMin;   ///< the lowest signal level
};

Figures analyse(const Bins& bins);

/// The least-squares fit of gap = mean + once-per-turn + twice-per-turn harmonics to the
/// bins' mean gaps at their mean angles, whatever their coverage; the harmonics' uncertainties
/// come from the scatter of the bins about it (none with five bins, which it meets exactly).
/// Empty with fewer than five bins read, or bins that leave the fit undetermined.
struct HarmonicFit {
    double meanUm = 0.0;
    Harmonic once;
    Harmonic twice;
};
std::optional<HarmonicFit> fitHarmonics(const Bins& bins);

/// `degrees` taken into [0, 360).
double normalDegrees(double degrees);

}  // namespace ts::mounting
