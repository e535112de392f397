#pragma once

#include <array>
#include <cstdint>

namespace ts {

/// The rates the search tries, by item index of the rate list: 1000000 comes before 921600.
inline constexpr std::array<std::uint32_t, 7> kBaudRates{115200, 128000,  230400, 256000,
                                                         500000, 1000000, 921600};

}  // namespace ts
