/*
 * Gives live guidance while fitting. liveReadhead turns one gap reading against the nominal gap
 * into a readhead move, and liveReadheadLine words it. degreesToGo and angleGuidance tell the
 * fitter which way to turn the shaft to reach the angle where the ring must be moved.
 */
#include "mounting/live_advice.h"

#include <cmath>

namespace ts::mounting {

namespace {

std::string um(double value, std::string_view point) {
    return fixed(value, 1, point) + " \u00B5m";
}

std::string degrees(double angle, std::string_view point) {
    return fixed(normalDegrees(angle), 1, point) + "\u00B0";
}

}  // namespace

ReadheadAdvice liveReadhead(double gapUm, double nominalUm) {
    ReadheadAdvice r;
    r.meanUm = gapUm;
    r.nominalUm = nominalUm;
    const double off = gapUm - nominalUm;
    r.distanceUm = std::fabs(off);
    // A gap within kGapUncertaintyUm of the nominal calls for no move. A larger gap means moving
    // closer: for example, 249.3 µm against a nominal of 225.0 µm is 24.3 µm too far, so the
    // advice is Closer by 24.3 µm, provided that exceeds the estimate.
    r.move = r.distanceUm <= kGapUncertaintyUm ? Move::None : off > 0.0 ? Move::Closer : Move::Away;
    return r;
}

std::string liveReadheadLine(std::optional<double> gapUm, std::optional<double> nominalUm,
                             std::string_view point) {
    // A missing nominal gap is reported before a missing reading, because without a nominal there
    // is nothing to compare the reading with.
    if (!nominalUm) {
        return "Readhead: no nominal gap to move it to (set one, or both air-gap limits).";
    }
    if (!gapUm) return "Readhead: no air gap read yet.";
    const ReadheadAdvice r = liveReadhead(*gapUm, *nominalUm);
    const std::string against = " (the gap at this angle against the nominal " +
                                um(r.nominalUm, point) + ", estimate \u00B1" +
                                std::to_string(kGapUncertaintyUm) + " \u00B5m)";
    switch (r.move) {
        case Move::Closer:
            return "Move the readhead " + um(r.distanceUm, point) + " closer to the ring" +
                   against + ".";
        case Move::Away:
            return "Move the readhead " + um(r.distanceUm, point) + " away from the ring" +
                   against + ".";
        case Move::None:
            // No move falls through to the "at the nominal gap" line after the switch.
            break;
    }
    return "Readhead: at the nominal gap within the estimate" + against + ".";
}

double degreesToGo(double presentDegrees, double targetDegrees) {
    // fmod keeps the sign of the difference, giving a value in (-360, 360) that is then folded
    // into (-180, 180]. For example, 350° to 10° gives -340, which becomes +20, so the shaft turns
    // 20° forwards.
    double d = std::fmod(targetDegrees - presentDegrees, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

std::string angleGuidance(double presentDegrees, const RingAdvice& ring, std::string_view point) {
    const double go = degreesToGo(presentDegrees, ring.atDegrees);
    const std::string move =
        "move the ring " + um(ring.distanceUm, point) + " away from the readhead";
    std::string out = "Shaft at " + degrees(presentDegrees, point) + ": ";
    // Being within kAtAngleDegrees on either side counts as being at the angle.
    if (std::fabs(go) <= kAtAngleDegrees) {
        return out + "here. Now " + move + ".";
    }
    return out + "turn it " + fixed(std::fabs(go), 1, point) + "\u00B0 " +
           (go > 0 ? "forwards" : "back") + " to " + degrees(ring.atDegrees, point) + ", then " +
           move + ".";
}

}  // namespace ts::mounting
