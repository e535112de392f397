/*
 * Turns the bytes a host writes into commands, one byte at a time. feed keeps the bytes of an
 * unfinished programming frame in partial_ and checks each one against the unlock prefix. It
 * learns the whole frame length from the command byte and returns a Programming command once
 * partial_ holds that many bytes. A byte that finds no frame under way goes to startFresh, which
 * either begins a frame or returns the byte at once as a Plain command. drop forgets a frame and
 * counts it; frameBytes rebuilds the bytes of a finished command.
 */
#include "sim/frame_parser.h"

#include "protocol/frames.h"

namespace ts::sim {

namespace {
constexpr std::size_t kPrefixLength = protocol::kUnlockPrefix.size();
}

ByteString frameBytes(const ReceivedCommand& command) {
    if (command.kind == ReceivedCommand::Kind::Plain) return {command.code};
    ByteString out(protocol::kUnlockPrefix.begin(), protocol::kUnlockPrefix.end());
    out.push_back(command.code);
    out.insert(out.end(), command.payload.begin(), command.payload.end());
    return out;
}

void FrameParser::drop() {
    partial_.clear();
    expectedLength_ = 0;
    ++dropped_;
}

std::optional<ReceivedCommand> FrameParser::startFresh(std::uint8_t byte) {
    if (byte == protocol::kUnlockPrefix[0]) {
        partial_.push_back(byte);
        return std::nullopt;
    }
    return ReceivedCommand{ReceivedCommand::Kind::Plain, byte, {}};
}

std::optional<ReceivedCommand> FrameParser::feed(std::uint8_t byte, std::uint64_t nowMs) {
    // The gap counts only when the clock has moved forward, so a byte stamped at or before the
    // last one never breaks a frame.
    const bool gapTooLong = nowMs > lastMs_ && nowMs - lastMs_ > gapMs_;
    lastMs_ = nowMs;
    if (!partial_.empty() && gapTooLong) drop();
    if (partial_.empty()) return startFresh(byte);

    const std::size_t have = partial_.size();
    if (have < kPrefixLength) {
        if (byte == protocol::kUnlockPrefix[have]) {
            partial_.push_back(byte);
            return std::nullopt;
        }
        drop();
        return startFresh(byte);
    }
    if (have == kPrefixLength) {
        const auto payload = protocol::programmingPayloadLength(byte);
        // Unlike a broken prefix, the unknown command byte is dropped together with the frame
        // instead of being taken afresh.
        if (!payload) {
            drop();
            return std::nullopt;
        }
        // Example: with a two-byte prefix and a three-byte payload, 2 + 1 + 3 = 6, so the frame
        // completes on its sixth byte.
        expectedLength_ = kPrefixLength + 1 + static_cast<std::size_t>(*payload);
    }
    partial_.push_back(byte);
    if (partial_.size() < expectedLength_) return std::nullopt;

    ReceivedCommand command{ReceivedCommand::Kind::Programming, partial_[kPrefixLength],
                            ByteString(partial_.begin() + kPrefixLength + 1, partial_.end())};
    partial_.clear();
    expectedLength_ = 0;
    return command;
}

}  // namespace ts::sim
