#pragma once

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

/// One harmonic of the air gap over the turn.
struct Harmonic {
    double amplitudeUm = 0.0;  ///< half its peak-to-peak
    /// Once per turn: where the ring comes closest to the readhead. Twice per turn: the first
    /// (0 to 180°) of its two closest points.
    double closestDegrees = 0.0;
};

/// What the bins of a check say about the ring; every figure is empty while no bin has been
/// read, the harmonics also while the bins read do not determine them.
struct Figures {
    std::optional<AngleValue> gapMin;  ///< µm
    std::optional<AngleValue> gapMax;  ///< µm
    std::optional<double> gapMeanUm;   ///< mean of the bins' means: every degree weighs alike
    std::optional<double> gapPeakToPeakUm;
    std::optional<Harmonic> oncePerTurn;   ///< the ring off centre
    std::optional<Harmonic> twicePerTurn;  ///< the ring out of round
    std::optional<AngleValue> signalMin;   ///< the lowest signal level
};

Figures analyse(const Bins& bins);

/// The least-squares fit of gap = mean + once-per-turn + twice-per-turn harmonics to the
/// bins' mean gaps at their mean angles. Empty with fewer than five bins read, or bins that
/// leave the fit undetermined.
struct HarmonicFit {
    double meanUm = 0.0;
    Harmonic once;
    Harmonic twice;
};
std::optional<HarmonicFit> fitHarmonics(const Bins& bins);

/// `degrees` taken into [0, 360).
double normalDegrees(double degrees);

}  // namespace ts::mounting
