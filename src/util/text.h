#pragma once

#include <cstdint>
#include <string>

namespace ts {

/// Exactly `width` characters '0'/'1', most significant first; bit 0 is the last
/// character. Bits at and above `width` are dropped; width <= 0 gives "".
std::string toBinaryText(int width, std::uint64_t value);

/// Strips leading and trailing characters with codes <= 32, then removes every
/// remaining space (code 32). Other characters, tabs inside included, stay.
std::string removeSpaces(const std::string& text);

}  // namespace ts
