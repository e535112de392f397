#pragma once

#include <cstdint>
#include <optional>

#include "sim/emission.h"
#include "sim/garbage.h"
#include "sim/sim_config.h"

namespace ts::sim {

/// True while `fault` acts: from `armedMs + afterMs` for `forMs` (or for ever).
bool faultActive(const SimFault& fault, std::uint64_t armedMs, std::uint64_t nowMs);

/// The next moment after `nowMs` at which the fault starts or stops acting, if any.
std::optional<std::uint64_t> nextFaultChange(const SimFault& fault, std::uint64_t armedMs,
                                             std::uint64_t nowMs);

/// True when the fault reshapes the reply to `command`: a plain letter, or nullopt for
/// the reply to a programming frame (hit only when the fault names no letters).
bool faultHits(const SimFault& fault, std::optional<std::uint8_t> command);

/// How a reply leaves the device: as it is after `delayMs`, or reshaped by the fault
/// when `hit` (nothing, garbage of the same length, cut short, in pieces, or late).
Emissions shapeReply(const SimFault& fault, bool hit, const ByteString& reply,
                     std::uint32_t delayMs, PseudoRandom& random);

}  // namespace ts::sim
