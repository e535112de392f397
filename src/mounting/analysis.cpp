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

using Matrix = std::array<Row, kTerms>;

/// Inverts m by Gauss-Jordan elimination with partial pivoting; false when m is singular or
/// nearly so (a pivot below `least`).
bool invert(Matrix m, Matrix& inverse, double least) {
    for (int r = 0; r < kTerms; ++r) {
        inverse[r].fill(0.0);
        inverse[r][r] = 1.0;
    }
    for (int col = 0; col < kTerms; ++col) {
        int pivot = col;
        for (int r = col + 1; r < kTerms; ++r) {
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        }
        if (!(std::fabs(m[pivot][col]) > least)) return false;
        std::swap(m[col], m[pivot]);
        std::swap(inverse[col], inverse[pivot]);
        const double p = m[col][col];
        for (int c = 0; c < kTerms; ++c) {
            m[col][c] /= p;
            inverse[col][c] /= p;
        }
        for (int r = 0; r < kTerms; ++r) {
            if (r == col) continue;
            const double f = m[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < kTerms; ++c) {
                m[r][c] -= f * m[col][c];
                inverse[r][c] -= f * inverse[col][c];
            }
        }
    }
    return true;
}

/// The radius that holds 95 % of the amplitudes a pair of terms with covariance
/// [[aa, ab], [ab, bb]] takes by chance: sqrt(chi-square(2 degrees, 95 %) x its largest
/// eigenvalue).
double uncertainty95(double aa, double ab, double bb) {
    constexpr double kChiSquare95 = 5.991;
    const double largest = (aa + bb) / 2.0 + std::hypot((aa - bb) / 2.0, ab);
    return std::sqrt(kChiSquare95 * std::max(largest, 0.0));
}

}  // namespace

double normalDegrees(double degrees) {
    const double d = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    return d >= 360.0 ? 0.0 : d;
}

Coverage coverageOf(const Bins& bins) {
    Coverage c;
    int run = 0;
    int firstRun = -1;  // the unread run at the start, which continues the one at the end
    int longest = 0;
    for (int i = 0; i < kBinCount; ++i) {
        if (bins[static_cast<std::size_t>(i)].seen()) {
            ++c.readDegrees;
            if (firstRun < 0) firstRun = run;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    c.longestUnreadDegrees =
        c.readDegrees == 0 ? kBinCount : std::max(longest, run + std::max(firstRun, 0));
    return c;
}

std::optional<HarmonicFit> fitHarmonics(const Bins& bins) {
    Matrix normal{};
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
    Matrix inverse{};
    if (!invert(normal, inverse, 1e-6 * used)) return std::nullopt;
    Row x{};
    for (int r = 0; r < kTerms; ++r) {
        for (int c = 0; c < kTerms; ++c) x[r] += inverse[r][c] * right[c];
    }
    // The scatter of the bins about the fit, for the uncertainties of its terms.
    double squares = 0.0;
    for (int i = 0; i < kBinCount; ++i) {
        const Bin& b = bins[static_cast<std::size_t>(i)];
        if (!b.seen()) continue;
        const Row t = termsAt(b.meanAngle(i));
        double fitted = 0.0;
        for (int r = 0; r < kTerms; ++r) fitted += t[r] * x[r];
        squares += (b.gapMeanUm() - fitted) * (b.gapMeanUm() - fitted);
    }
    const double variance = used > kTerms ? squares / (used - kTerms) : 0.0;
    auto spread = [&](int a, int b) {
        return uncertainty95(variance * inverse[a][a], variance * inverse[a][b],
                             variance * inverse[b][b]);
    };

    HarmonicFit fit;
    fit.meanUm = x[0];
    // a cos t + b sin t = A cos(t - p): largest at p, smallest half a period on.
    fit.once.amplitudeUm = std::hypot(x[1], x[2]);
    fit.once.closestDegrees = normalDegrees(std::atan2(x[2], x[1]) / kRadian + 180.0);
    fit.once.uncertaintyUm = spread(1, 2);
    fit.twice.amplitudeUm = std::hypot(x[3], x[4]);
    const double twiceClosest = normalDegrees(std::atan2(x[4], x[3]) / kRadian + 180.0);
    fit.twice.closestDegrees = twiceClosest / 2.0;
    fit.twice.uncertaintyUm = spread(3, 4);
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
    f.coverage = coverageOf(bins);
    if (seen == 0) return f;
    f.gapMeanUm = meanSum / seen;
    f.gapPeakToPeakUm = f.gapMax->value - f.gapMin->value;
    if (!f.coverage.enough()) return f;
    if (const auto fit = fitHarmonics(bins)) {
        f.fittedMeanUm = fit->meanUm;
        f.oncePerTurn = fit->once;
        f.twicePerTurn = fit->twice;
    }
    return f;
}

}  // namespace ts::mounting
