#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mounting/analysis.h"
#include "mounting/verdict.h"

namespace ts::mounting {

/// The gap a readhead is set to: `explicitNominal` when given, else the middle of the air-gap
/// limits when both are set; none otherwise.
std::optional<double> nominalGap(const Limits& limits, std::optional<double> explicitNominal);

/// Which way the readhead should go.
enum class Move { Closer, Away, None };

/// "closer", "away", "none".
std::string_view moveName(Move move);

/// The readhead's distance from the ring, judged on the mean gap against the nominal one.
struct ReadheadAdvice {
    Move move = Move::None;   ///< None: at the nominal gap within the estimate's uncertainty
    double distanceUm = 0.0;  ///< how far the mean gap is from the nominal one
    double nominalUm = 0.0;
    double meanUm = 0.0;
    bool operator==(const ReadheadAdvice&) const = default;
};

/// The ring off centre: at `atDegrees` of the shaft it is closest to the readhead; moving it
/// `distanceUm` away from the readhead there centres it.
struct RingAdvice {
    double distanceUm = 0.0;
    double atDegrees = 0.0;
    bool operator==(const RingAdvice&) const = default;
};

/// The ring out of round: closest at `closestDegrees` and half a turn on.
struct RoundnessAdvice {
    double amplitudeUm = 0.0;
    double closestDegrees = 0.0;
    bool operator==(const RoundnessAdvice&) const = default;
};

/// What the fitter should change, worked out from a check's figures: the ring's centring first,
/// then the readhead's distance (judged on the mean gap, which centring hardly moves), then the
/// ring's roundness. Nothing rests on figures the readings cannot carry: from too little of
/// the turn there is no advice at all, and a change smaller than what the readings can tell
/// is no change.
struct Advice {
    /// The bins read cover enough of the turn for advice (Coverage::enough).
    bool enoughOfTurn = false;
    int readDegrees = 0;
    std::uint32_t revolutions = 0;  ///< the full passes the figures rest on
    /// The readhead: empty without a nominal gap, or from too little of the turn.
    std::optional<ReadheadAdvice> readhead;
    bool nominalKnown = false;
    /// The ring's centring: empty when no change is needed (or from too little of the turn).
    std::optional<RingAdvice> ring;
    /// Off centre by at most this, as far as the readings can tell.
    double centredWithinUm = 0.0;
    /// The ring's roundness: empty when none is found.
    std::optional<RoundnessAdvice> roundness;
    double roundWithinUm = 0.0;
};

/// Works out the advice from a check's figures, the full passes they rest on and the nominal
/// gap (nominalGap()).
Advice advise(const Figures& figures, std::uint32_t fullPasses, std::optional<double> nominalUm);

/// The pieces of advice, in the order they are given.
enum class AdvicePiece { Ring, Readhead, Roundness };

/// One piece of advice for people, saying what it rests on; `point` is the decimal separator.
/// From too little of the turn every piece is "No advice: needs more of the turn (N° read).".
std::string adviceLine(const Advice& advice, AdvicePiece piece, std::string_view point = ".");

/// The advice for people, each piece one line, in order: centring, distance, roundness; one
/// line alone from too little of the turn.
std::vector<std::string> adviceLines(const Advice& advice, std::string_view point = ".");

/// "needs more of the turn (62° read)".
std::string needsMoreOfTurnText(int readDegrees);

}  // namespace ts::mounting
