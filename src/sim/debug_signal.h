#pragma once

#include <array>
#include <cstdint>

#include "sim/replies.h"

namespace ts::sim {

/// Samples over which a ring of code length L repeats L times: 54 for 9, 48 for 8 and 6,
/// 49 for 7, 5 and anything else.
int codePeriodSamples(int codeLength);

/// The debug frame's samples: a sinusoid that runs `codeLength` periods over
/// codePeriodSamples(codeLength) samples, counted from the second sample, shifted by
/// `phaseRad`, plus noise of at most `noise` drawn from `seed`. Same inputs, same samples.
std::array<std::int16_t, kDebugSampleCount> debugSamples(int codeLength, std::int16_t amplitude,
                                                         std::int16_t noise, double phaseRad,
                                                         std::uint32_t seed);

}  // namespace ts::sim
