#pragma once

#include <cstdint>
#include <optional>

namespace ts::sim {

/// How the line between the device and the host behaves. The default is a
/// pseudo-terminal's: a reply reaches the host the moment the device sends it.
struct LineShape {
    /// Bytes take their time on the wire: ten bits each at the rate the host set, so the
    /// bytes of a reply reach the host one byte time apart, and a byte the host writes
    /// reaches the device one byte time later.
    bool wire = false;
    /// A USB-to-serial adapter between the wire and the host, with this latency timer:
    /// received bytes wait in the adapter until the timer runs out or a packet is full.
    std::optional<std::uint32_t> adapterLatencyMs;

    bool operator==(const LineShape&) const = default;
};

}  // namespace ts::sim
