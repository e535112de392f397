#pragma once

#include <cstdint>
#include <vector>

#include "util/bytes.h"

namespace ts::sim {

/// Bytes the device sends, `delayMs` after the byte that caused them was received.
struct Emission {
    ByteString bytes;
    std::uint32_t delayMs = 0;

    bool operator==(const Emission&) const = default;
};

using Emissions = std::vector<Emission>;

}  // namespace ts::sim
