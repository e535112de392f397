#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mounting/advice.h"

namespace ts::mounting {

/// The readhead's distance judged on one present reading of the air gap against the nominal
/// gap, while the fitter turns its screw: as advise() judges the mean of a check.
ReadheadAdvice liveReadhead(double gapUm, double nominalUm);

/// The live distance advice for people: "Move the readhead 24.3 µm closer to the ring (the gap
/// at this angle against the nominal 225.0 µm, estimate ±20 µm)", "Readhead: at the nominal
/// gap within the estimate (…)", or, without a nominal gap, what to set.
std::string liveReadheadLine(std::optional<double> gapUm, std::optional<double> nominalUm,
                             std::string_view point = ".");

/// How far the shaft at `presentDegrees` is from where the ring is to be moved, the shortest
/// way: positive forwards (the angle rising), within (-180, 180].
double degreesToGo(double presentDegrees, double targetDegrees);

/// Within this of the angle to work at, the shaft is there.
inline constexpr double kAtAngleDegrees = 1.0;

/// "Shaft at 100.0°: turn it 23.0° forwards to 123.0°, then move the ring 14.5 µm away from
/// the readhead", or "Shaft at 123.4°: here. Move the ring 14.5 µm away from the readhead".
std::string angleGuidance(double presentDegrees, const RingAdvice& ring,
                          std::string_view point = ".");

}  // namespace ts::mounting
