#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <queue>
#include <vector>

#include "sim/line_shape.h"
#include "util/bytes.h"

namespace ts::sim {

/// Data bytes an FTDI-style adapter forwards in one USB packet (64 less 2 status bytes).
inline constexpr std::size_t kAdapterPacketBytes = 62;

/// Nanoseconds one byte (start bit, 8 data bits, stop bit) takes at `bitsPerSecond`;
/// 0 for a rate of 0.
std::uint64_t byteTimeNs(std::uint32_t bitsPerSecond);

/// The way between the device and the host program, in time. The device hands it what it
/// sends and when; the host takes what has reached it by now. Times are nanoseconds on the
/// caller's monotonic scale, and never go backwards from call to call.
///
/// The device's transmitter sends one reply after the other, each starting when it is due
/// and the transmitter is free. With the wire, byte i of a reply is in at the host's side
/// (i + 1) byte times after the reply started; without it, the whole reply is in at once.
/// The adapter, when there is one, holds what came in: a byte that finds it empty starts its
/// latency timer, and everything it holds goes to the host when the timer runs out or when
/// kAdapterPacketBytes are waiting, whichever comes first.
class LineModel {
  public:
    explicit LineModel(LineShape shape = {}) : shape_(shape) {}

    const LineShape& shape() const { return shape_; }
    /// The rate the host set; it times the bytes sent from now on.
    void setRate(std::uint32_t bitsPerSecond) { rate_ = bitsPerSecond; }

    /// When a byte the host writes at `writtenNs` has reached the device: one byte time
    /// later on the wire, after any byte still on its way there; at once without it.
    std::uint64_t hostByteArrives(std::uint64_t writtenNs);

    /// The device sends `bytes`, due at `dueNs`.
    void send(const ByteString& bytes, std::uint64_t dueNs);
    /// The bytes that have reached the host by `nowNs`, in order; they leave the line.
    ByteString take(std::uint64_t nowNs);
    /// The earliest moment at which take() may have bytes; nullopt while nothing is under
    /// way. The caller may be woken a little early (when a reply starts), never late.
    std::optional<std::uint64_t> nextEventNs() const;
    /// Nothing under way (the cable was pulled): what was on its way is lost.
    void clear();

  private:
    struct Pending {
        std::uint64_t dueNs;
        std::uint64_t order;
        ByteString bytes;
        bool operator>(const Pending& o) const {
            return dueNs != o.dueNs ? dueNs > o.dueNs : order > o.order;
        }
    };
    struct InFlight {
        std::uint64_t inNs;  ///< when the byte is in at the host's side of the wire
        std::uint8_t byte;
    };

    /// Puts the replies whose start has come by `nowNs` on the wire.
    void startDue(std::uint64_t nowNs);
    /// When the adapter next hands bytes on, from what is on the wire now.
    std::optional<std::uint64_t> nextRelease() const;
    std::uint64_t byteTime() const { return shape_.wire ? byteTimeNs(rate_) : 0; }

    LineShape shape_;
    std::uint32_t rate_ = 115200;
    std::uint64_t order_ = 0;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
    std::deque<InFlight> wire_;
    std::uint64_t transmitterFreeNs_ = 0;
    std::uint64_t inboundFreeNs_ = 0;
    ByteString held_;  ///< bytes waiting in the adapter
    std::uint64_t heldUntilNs_ = 0;
};

}  // namespace ts::sim
