#pragma once

#include <cstdint>
#include <optional>

namespace ts::sim {

/// The output rate in bit/s set on the terminal `fd` (either side of a pseudo-terminal),
/// exact also for rates without a B-constant (128000, 256000, ...); nullopt when the
/// terminal cannot be asked.
std::optional<std::uint32_t> readLineRate(int fd);

}  // namespace ts::sim
