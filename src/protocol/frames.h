#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "util/bytes.h"

namespace ts::protocol {

/// The four bytes that start every programming command and the debug unlock frame.
inline constexpr std::array<std::uint8_t, 4> kUnlockPrefix{0x71, 0x2E, 0xB4, 0x58};

/// Poll command letters by poll index 1..8 (entry 0 is unused).
inline constexpr std::array<std::uint8_t, 9> kPollCommands{0,   '1', '3', 'd', 'j',
                                                           's', 't', 'a', 'v'};

/// Reply lengths by [multiturn][poll index 1..8] (entry 0 is unused).
inline constexpr std::uint8_t kPollReplyLengths[2][9] = {
    {0, 4, 3, 6, 6, 7, 5, 6, 42},
    {0, 6, 5, 8, 8, 9, 7, 8, 42},
};

inline constexpr int kFirstPollIndex = 1;
inline constexpr int kLastPollIndex = 8;
/// The cycle runs 1..7; index 8 ("v") stands in the tables but is never polled.
inline constexpr int kLastCycleIndex = 7;

/// Poll indices of the replies that carry more than the position.
inline constexpr int kStatusIndex = 3;            ///< "d": the position and the status word
inline constexpr int kPersistentStatusIndex = 4;  ///< "j": the position and the persistent status
inline constexpr int kSpeedIndex = 5;             ///< "s": the speed
inline constexpr int kTemperatureIndex = 6;       ///< "t": the temperature
inline constexpr int kSignalIndex = 7;            ///< "a": the position and the signal level

/// Reply lengths of the plain commands outside the poll cycle.
inline constexpr int kIdentReplyLength = 42;
inline constexpr int kSelfCalStatusLength = 8;
inline constexpr int kDebugFrameLength = 129;
inline constexpr int kDebugUnlockReplyLength = 5;
inline constexpr int kDebugEchoLength = 1;

/// Programming command bytes (after kUnlockPrefix).
inline constexpr std::uint8_t kCmdMultiturnZero = 'M';
inline constexpr std::uint8_t kCmdZeroOffset = 'Z';
inline constexpr std::uint8_t kCmdSave = 'c';
inline constexpr std::uint8_t kCmdFactoryReset = 'r';
inline constexpr std::uint8_t kCmdPersistentReset = 'b';
inline constexpr std::uint8_t kCmdPartialArc = 'p';
inline constexpr std::uint8_t kCmdTimeout = 't';
inline constexpr std::uint8_t kCmdStartSelfCal = 'A';
inline constexpr std::uint8_t kCmdDebugUnlock = 0x96;

/// Plain command letters outside the poll cycle.
inline constexpr std::uint8_t kCmdIdent = 'v';
inline constexpr std::uint8_t kCmdSelfCalStatus = 'i';
inline constexpr std::uint8_t kCmdDebugFrame = 'D';
inline constexpr std::uint8_t kCmdDebugEcho = 'G';

/// Payload length, in bytes after the command byte, of each programming command;
/// nullopt for a byte that is no programming command.
std::optional<int> programmingPayloadLength(std::uint8_t command);

/// A poll frame and the reply length it waits for.
struct PollFrame {
    ByteString frame;
    int replyLength = 0;
};

/// The frame for poll index k (1..8) with multiturn 0 or 1; nullopt outside the tables,
/// so that no frame is ever built from outside them.
std::optional<PollFrame> pollFrame(int index, int multiturn);

/// One plain command letter.
ByteString plainFrame(std::uint8_t letter);

/// kUnlockPrefix, the command byte and the payload.
ByteString programmingFrame(std::uint8_t command, const ByteString& payload = {});

ByteString multiturnZeroFrame();                      ///< 71 2E B4 58 4D 00 00 00 00
ByteString zeroOffsetFrame(std::uint32_t value = 2);  ///< 71 2E B4 58 5A b1 b2 b3 b4
ByteString saveFrame();                               ///< 71 2E B4 58 63
ByteString factoryResetFrame();                       ///< 71 2E B4 58 72
ByteString persistentResetFrame();                    ///< 71 2E B4 58 62
ByteString partialArcFrame(std::uint16_t degrees);    ///< 71 2E B4 58 70 h l
ByteString timeoutFrame(std::uint8_t seconds);        ///< 71 2E B4 58 74 s
ByteString startSelfCalFrame();                       ///< 71 2E B4 58 41
ByteString debugUnlockFrame();                        ///< 71 2E B4 58 96

}  // namespace ts::protocol
