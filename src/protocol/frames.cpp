/*
 * Builds the byte frames sent to the encoder. There are single-letter commands, poll frames looked
 * up in the tables by index and multiturn flag, and programming frames made of kUnlockPrefix, a
 * command byte and a fixed-length payload. programmingPayloadLength gives the same payload sizes
 * the builders below use.
 */
#include "protocol/frames.h"

namespace ts::protocol {

std::optional<int> programmingPayloadLength(std::uint8_t command) {
    switch (command) {
        case kCmdMultiturnZero:
        case kCmdZeroOffset:
            return 4;
        case kCmdPartialArc:
            return 2;
        case kCmdTimeout:
            return 1;
        case kCmdSave:
        case kCmdFactoryReset:
        case kCmdPersistentReset:
        case kCmdStartSelfCal:
        case kCmdDebugUnlock:
            return 0;
        default:
            return std::nullopt;
    }
}

std::optional<PollFrame> pollFrame(int index, int multiturn) {
    // Both checks run before any table lookup, because the index and the multiturn value then
    // address the tables directly. For example, index 3 with multiturn 1 gives frame "d", which
    // waits for 8 bytes.
    if (index < kFirstPollIndex || index > kLastPollIndex) return std::nullopt;
    if (multiturn != 0 && multiturn != 1) return std::nullopt;
    const auto k = static_cast<std::size_t>(index);
    return PollFrame{ByteString{kPollCommands[k]}, kPollReplyLengths[multiturn][k]};
}

ByteString plainFrame(std::uint8_t letter) {
    return ByteString{letter};
}

ByteString programmingFrame(std::uint8_t command, const ByteString& payload) {
    ByteString f(kUnlockPrefix.begin(), kUnlockPrefix.end());
    f.push_back(command);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

ByteString multiturnZeroFrame() {
    return programmingFrame(kCmdMultiturnZero, {0, 0, 0, 0});
}

ByteString zeroOffsetFrame(std::uint32_t value) {
    // The frame is nine bytes: four prefix bytes, 'Z', then the payload at positions 6..9. The
    // loop overwrites the whole placeholder payload, most significant byte first, so 0x01020304
    // gives 01 02 03 04.
    ByteString f = programmingFrame(kCmdZeroOffset, {0, 0, 0, 2});
    // Bytes 9, 8, 7, 6 take the value from its least significant byte up.
    for (std::size_t pos = 9; pos >= 6; --pos) {
        f.at(pos - 1) = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return f;
}

ByteString saveFrame() {
    return programmingFrame(kCmdSave);
}
ByteString factoryResetFrame() {
    return programmingFrame(kCmdFactoryReset);
}
ByteString persistentResetFrame() {
    return programmingFrame(kCmdPersistentReset);
}

ByteString partialArcFrame(std::uint16_t degrees) {
    // The high byte goes first, so 360 degrees gives 01 68.
    return programmingFrame(kCmdPartialArc, {static_cast<std::uint8_t>(degrees >> 8),
                                             static_cast<std::uint8_t>(degrees & 0xFF)});
}

ByteString timeoutFrame(std::uint8_t seconds) {
    return programmingFrame(kCmdTimeout, {seconds});
}
ByteString startSelfCalFrame() {
    return programmingFrame(kCmdStartSelfCal);
}
ByteString debugUnlockFrame() {
    return programmingFrame(kCmdDebugUnlock);
}

}  // namespace ts::protocol
