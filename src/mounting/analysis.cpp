#include "mounting/analysis.h"

#include <array>
#include <cmath>
#include <numbers>

namespace ts::mounting {

namespace {

constexpr int kTerms = 5;  // mean, cos, sin, cos 2, sin 2
constexpr double kRadian = std::numbers::pi / 180.0;

using Row = std::array<double, kTerms>;

Row termsAt(double degrees) {
    const double a = degrees * kRadian;
    return {1.0, std::cos(a), std::sin(a), std::cos(2 * a), std::sin(2 * a)};
}

/// Solves m x = v in place by elimination with partial pivoting; false when m is singular or
/// nearly so (a pivot below `least`).
bool solve(std::array<Row, kTerms>& m, Row& v, double least) {
    for (int col = 0; col < kTerms; ++col) {
        int pivot = col;
        for (int r = col + 1; r < kTerms; ++r) {
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        }
        if (!(std::fabs(m[pivot][col]) > least)) return false;
        std::swap(m[col], m[pivot]);
        std::swap(v[col], v[pivot]);
        for (int r = col + 1; r < kTerms; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < kTerms; ++c) m[r][c] -= f * m[col][c];
            v[r] -= f * v[col];
        }
    }
    for (int r = kTerms - 1; r >= 0; --r) {
        for (int c = r + 1; c < kTerms; ++c) v[r] -= m[r][c] * v[c];
        v[r] /= m[r][r];
    }
    return true;
}

}  // namespace

double normalDegrees(double degrees) {
    const double d = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    return d >= 360.0 ? 0.0 : d;
}

std::optional<HarmonicFit> fitHarmonics(const Bins& bins) {
    std::array<Row, kTerms> normal{};
    Row right{};
    int used = 0;
    for (int i = 0; i < kBinCount; ++i) {
        const Bin& b = bins[static_cast<std::size_t>(i)];
        if (!b.seen()) continue;
        ++used;
        const Row t = termsAt(b.meanAngle(i));
        for (int r = 0; r < kTerms; ++r) {
            for (int c = 0; c < kTerms; ++c) normal[r][c] += t[r] * t[c];
            right[r] += t[r] * b.gapMeanUm();
        }
    }
    if (used < kTerms) return std::nullopt;
    // Bins spread over too short an arc leave the harmonics apart from one another
    // undetermined: the elimination then meets pivots of rounding size.
    if (!solve(normal, right, 1e-6 * used)) return std::nullopt;
    HarmonicFit fit;
    fit.meanUm = right[0];
    // a cos t + b sin t = A cos(t - p): largest at p, smallest half a period on.
    fit.once.amplitudeUm = std::hypot(right[1], right[2]);
    fit.once.closestDegrees = normalDegrees(std::atan2(right[2], right[1]) / kRadian + 180.0);
    fit.twice.amplitudeUm = std::hypot(right[3], right[4]);
    const double twiceClosest = normalDegrees(std::atan2(right[4], right[3]) / kRadian + 180.0);
    fit.twice.closestDegrees = twiceClosest / 2.0;
    return fit;
}

Figures analyse(const Bins& bins) {
    Figures f;
    double meanSum = 0.0;
    int seen = 0;
    for (const Bin& b : bins) {
        if (!b.seen()) continue;
        ++seen;
        meanSum += b.gapMeanUm();
        if (!f.gapMin || b.gapMinUm < f.gapMin->value)
            f.gapMin = AngleValue{b.gapMinUm, b.gapMinAt};
        if (!f.gapMax || b.gapMaxUm > f.gapMax->value)
            f.gapMax = AngleValue{b.gapMaxUm, b.gapMaxAt};
        if (!f.signalMin || b.signalMin < f.signalMin->value) {
            f.signalMin = AngleValue{static_cast<double>(b.signalMin), b.signalMinAt};
        }
    }
    if (seen == 0) return f;
    f.gapMeanUm = meanSum / seen;
    f.gapPeakToPeakUm = f.gapMax->value - f.gapMin->value;
    if (const auto fit = fitHarmonics(bins)) {
        f.oncePerTurn = fit->once;
        f.twicePerTurn = fit->twice;
    }
    return f;
}

}  // namespace ts::mounting
