#pragma once

#include <cstdint>

namespace ts {

/// Milliseconds from `start` to `now` on the wrapping 32-bit tick counter.
/// Modular, so a wrap between the two readings gives the true small difference.
constexpr std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
    return static_cast<std::uint32_t>(now - start);
}

}  // namespace ts
