/*
 * Turns a mounting check's figures into advice on ring centring, readhead distance and ring
 * roundness, and then into sentences. advise() fills an Advice once; adviceLine() and
 * adviceLines() only read it, printing micrometres and angles with one decimal and the given
 * separator. From too little of the turn, advise() stops early and every line becomes the same "No
 * advice" text.
 */
#include "mounting/advice.h"

#include <array>
#include <cmath>

namespace ts::mounting {

namespace {

constexpr const char* kMicrometres = " \u00B5m";

std::string um(double value, std::string_view point) {
    return fixed(value, 1, point) + kMicrometres;
}

std::string degrees(double angle, std::string_view point) {
    return fixed(normalDegrees(angle), 1, point) + "\u00B0";
}

/// What a piece of advice rests on: "from the whole turn, 1 revolution", "from 300° of the
/// turn".
std::string basis(const Advice& a) {
    // Fewer degrees read than kBinCount names the degrees read; otherwise it names the full
    // passes, singular only for exactly 1.
    if (a.readDegrees < kBinCount)
        return "from " + std::to_string(a.readDegrees) + "\u00B0 of the turn";
    return "from the whole turn, " + std::to_string(a.revolutions) +
           (a.revolutions == 1 ? " revolution" : " revolutions");
}

}  // namespace

std::optional<double> nominalGap(const Limits& limits, std::optional<double> explicitNominal) {
    if (explicitNominal) return explicitNominal;
    // Example: limits of 40 and 60 µm give a nominal 50; a single limit alone gives none.
    if (limits.gapMinUm && limits.gapMaxUm) return (*limits.gapMinUm + *limits.gapMaxUm) / 2.0;
    return std::nullopt;
}

std::string_view moveName(Move move) {
    constexpr std::array<std::string_view, 3> kNames{"closer", "away", "none"};
    // Indexes by the enumerator's value, so the names must follow the order Closer, Away, None.
    return kNames[static_cast<std::size_t>(move)];
}

std::string needsMoreOfTurnText(int readDegrees) {
    return "needs more of the turn (" + std::to_string(readDegrees) + "\u00B0 read)";
}

Advice advise(const Figures& f, std::uint32_t fullPasses, std::optional<double> nominalUm) {
    Advice a;
    a.readDegrees = f.coverage.readDegrees;
    a.revolutions = fullPasses;
    a.nominalKnown = nominalUm.has_value();
    a.enoughOfTurn = f.coverage.enough() && f.oncePerTurn && f.twicePerTurn;
    // Returning here leaves ring, readhead and roundness empty and both within-figures at 0, which
    // adviceLine never reads in that case.
    if (!a.enoughOfTurn) return a;

    const Harmonic& once = *f.oncePerTurn;
    a.centredWithinUm = once.resolutionUm();
    if (once.found()) a.ring = RingAdvice{once.amplitudeUm, once.closestDegrees};

    if (nominalUm) {
        ReadheadAdvice r;
        r.nominalUm = *nominalUm;
        // Prefers the fitted mean, then the plain mean, then 0 when neither is present.
        r.meanUm = f.fittedMeanUm.value_or(f.gapMeanUm.value_or(0.0));
        const double off = r.meanUm - r.nominalUm;
        r.distanceUm = std::fabs(off);
        // A positive offset means the gap is wider than nominal, so the readhead moves closer; a
        // distance exactly equal to kGapUncertaintyUm still counts as None. Example: mean 57 and
        // nominal 50 give an offset of 7, so Closer unless 7 is within the uncertainty.
        r.move = r.distanceUm <= kGapUncertaintyUm ? Move::None
                 : off > 0.0                       ? Move::Closer
                                                   : Move::Away;
        a.readhead = r;
    }

    const Harmonic& twice = *f.twicePerTurn;
    a.roundWithinUm = twice.resolutionUm();
    if (twice.found()) a.roundness = RoundnessAdvice{twice.amplitudeUm, twice.closestDegrees};
    return a;
}

std::string adviceLine(const Advice& a, AdvicePiece piece, std::string_view point) {
    if (!a.enoughOfTurn) return "No advice: " + needsMoreOfTurnText(a.readDegrees) + ".";
    // Built once and appended to the Ring and Roundness lines; the Readhead line puts basis()
    // inside its own parentheses instead.
    const std::string from = " (" + basis(a) + ").";
    switch (piece) {
        case AdvicePiece::Ring:
            if (!a.ring) {
                return "Ring centring: no change needed, off centre by at most " +
                       um(a.centredWithinUm, point) + from;
            }
            return "The ring runs " + um(a.ring->distanceUm, point) +
                   " off centre: turn the shaft to " + degrees(a.ring->atDegrees, point) +
                   " and move the ring " + um(a.ring->distanceUm, point) +
                   " away from the readhead at that point" + from;
        case AdvicePiece::Readhead: {
            if (!a.readhead) {
                return "Readhead distance: no advice without a nominal gap (set one, or both "
                       "air-gap limits).";
            }
            const ReadheadAdvice& r = *a.readhead;
            const std::string against = "mean gap " + um(r.meanUm, point) +
                                        " against the nominal " + um(r.nominalUm, point) +
                                        " (estimate \u00B1" + std::to_string(kGapUncertaintyUm) +
                                        kMicrometres + "; " + basis(a) + ").";
            switch (r.move) {
                case Move::Closer:
                    return "Move the readhead " + um(r.distanceUm, point) +
                           " closer to the ring: " + against;
                case Move::Away:
                    return "Move the readhead " + um(r.distanceUm, point) +
                           " away from the ring: " + against;
                case Move::None:
                    break;
            }
            return "Readhead distance: at the nominal gap within the estimate: " + against;
        }
        case AdvicePiece::Roundness:
            if (!a.roundness) {
                return "Roundness: none found, out of round by at most " +
                       um(a.roundWithinUm, point) + from;
            }
            // The second closest point lies half a turn on, and it is passed through
            // normalDegrees() just like the first.
            return "The ring is out of round by " + um(a.roundness->amplitudeUm, point) +
                   " (closest at " + degrees(a.roundness->closestDegrees, point) + " and " +
                   degrees(a.roundness->closestDegrees + 180.0, point) +
                   "): check its fit or clamping" + from;
    }
    // Reached only for a piece value outside the three enumerators, and gives an empty line.
    return {};
}

std::vector<std::string> adviceLines(const Advice& a, std::string_view point) {
    // This single line is the "No advice" text, whichever piece is asked for.
    if (!a.enoughOfTurn) return {adviceLine(a, AdvicePiece::Ring, point)};
    return {adviceLine(a, AdvicePiece::Ring, point), adviceLine(a, AdvicePiece::Readhead, point),
            adviceLine(a, AdvicePiece::Roundness, point)};
}

}  // namespace ts::mounting
