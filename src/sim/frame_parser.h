#pragma once

#include <cstdint>
#include <optional>

#include "util/bytes.h"

namespace ts::sim {

/// One complete command as the device received it.
struct ReceivedCommand {
    enum class Kind { Plain, Programming };
    Kind kind = Kind::Plain;
    std::uint8_t code = 0;  ///< the letter, or the byte after the unlock prefix
    ByteString payload;     ///< programming payload (empty for plain commands)
};

/// The bytes of a command as they came: the letter, or the unlock prefix, the command
/// byte and the payload.
ByteString frameBytes(const ReceivedCommand& command);

/// Splits the bytes a host writes into commands. A byte outside a frame is a plain
/// command; the unlock prefix starts a programming frame whose payload length follows
/// from its command byte. Frames arrive a byte at a time. A frame whose next byte takes
/// longer than `gapMs`, or whose prefix breaks off, is dropped and the byte that broke
/// it is taken afresh; a frame whose command byte is unknown is dropped with that byte.
class FrameParser {
  public:
    explicit FrameParser(std::uint32_t gapMs) : gapMs_(gapMs) {}

    /// Takes one byte received at `nowMs`; a command when it completes one.
    std::optional<ReceivedCommand> feed(std::uint8_t byte, std::uint64_t nowMs);

    /// Forgets a partly received frame.
    void reset() { partial_.clear(); }

    /// Partly received frames dropped so far.
    std::uint64_t droppedFrames() const { return dropped_; }

  private:
    std::optional<ReceivedCommand> startFresh(std::uint8_t byte);
    void drop();

    std::uint32_t gapMs_;
    ByteString partial_;
    std::size_t expectedLength_ = 0;  ///< whole frame length once the command byte is known
    std::uint64_t lastMs_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace ts::sim
