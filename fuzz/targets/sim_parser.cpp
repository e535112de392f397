// Fuzz target: the simulated encoder's handling of the bytes a host writes, both the frame
// parser alone and the whole device model, whose replies must decode with the program's own
// decoders.
//
// Input: byte 1 picks the line rate (bits 0..2), the time between bytes (bits 3..5) and its
// jitter (bits 6..7); byte 2 seeds the jitter and is the frame gap of a second parser; the
// rest are the host's bytes, received at increasing times.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "diagnostics/debug_frame.h"
#include "fuzz_check.h"
#include "maintenance/self_calibration.h"
#include "protocol/decode.h"
#include "protocol/frames.h"
#include "protocol/identification.h"
#include "sim/device_model.h"
#include "sim/frame_parser.h"
#include "sim/replies.h"
#include "sim/sim_config.h"
#include "util/bytes.h"

namespace {

using ts::ByteString;
using ts::sim::Emissions;
using ts::sim::ReceivedCommand;

constexpr std::uint32_t kOtherRates[] = {9600, 57600, 230400};
constexpr std::uint64_t kStepsMs[] = {0, 1, 2, 10, 50, 99, 101, 250};
constexpr std::uint64_t kJitterMs[] = {0, 5, 100, 100000};

/// Poll index of a poll letter, 0 for any other byte.
int pollIndexOf(std::uint8_t letter) {
    for (int k = ts::protocol::kFirstPollIndex; k <= ts::protocol::kLastCycleIndex; ++k) {
        if (ts::protocol::kPollCommands[static_cast<std::size_t>(k)] == letter) return k;
    }
    return 0;
}

/// The parser's own contract for one completed command.
void checkCommand(const ReceivedCommand& c, std::uint8_t byte) {
    if (c.kind == ReceivedCommand::Kind::Plain) {
        FUZZ_CHECK(c.code == byte && c.payload.empty());
        FUZZ_CHECK(c.code != ts::protocol::kUnlockPrefix[0]);
    } else {
        const auto length = ts::protocol::programmingPayloadLength(c.code);
        FUZZ_CHECK(length.has_value());
        FUZZ_CHECK(c.payload.size() == static_cast<std::size_t>(*length));
        FUZZ_CHECK(c.payload.empty() ? c.code == byte : c.payload.back() == byte);
    }
}

/// What the device must answer to a completed command at its own rate, with no fault.
void checkReply(const ReceivedCommand& c, const Emissions& out, bool unlocked,
                const ts::protocol::ModelParams& params) {
    using namespace ts::protocol;
    if (c.kind == ReceivedCommand::Kind::Programming) {
        if (c.code == kCmdDebugUnlock) {
            FUZZ_CHECK(out.size() == 1 && out[0].bytes == debugUnlockFrame());
        } else {
            FUZZ_CHECK(out.empty());
        }
        return;
    }
    if (const int k = pollIndexOf(c.code); k != 0) {
        FUZZ_CHECK(out.size() == 1);
        const ByteString& reply = out[0].bytes;
        FUZZ_CHECK(reply.size() == kPollReplyLengths[params.multiturn][k]);
        if (k != 2) FUZZ_CHECK(reply[0] == c.code);
        const DecodedReply d = decodeReply(k, reply, params, false);
        FUZZ_CHECK(d.positionDecoded && d.singleTurnCounts < params.countsPerRevolution);
        FUZZ_CHECK(!d.encoderError);
        return;
    }
    switch (c.code) {
        case kCmdIdent: {
            FUZZ_CHECK(out.size() == 1);
            const auto id =
                parseIdentification(out[0].bytes, kFallbackResolutionBits, kFallbackCpr);
            FUZZ_CHECK(id && id->params.countsPerRevolution == params.countsPerRevolution);
            break;
        }
        case kCmdSelfCalStatus:
            FUZZ_CHECK(out.size() == 1 && out[0].bytes.size() == kSelfCalStatusLength);
            FUZZ_CHECK(out[0].bytes[0] == kCmdSelfCalStatus);
            ts::maintenance::decodeSelfCalStatus(out[0].bytes);
            break;
        case kCmdDebugEcho:
            FUZZ_CHECK(out.size() == 1 && out[0].bytes == ByteString{kCmdDebugEcho});
            break;
        case kCmdDebugFrame:
            FUZZ_CHECK(out.size() == (unlocked ? 1u : 0u));
            if (unlocked) {
                ts::diagnostics::DebugRecord rec;
                FUZZ_CHECK(out[0].bytes.size() == kDebugFrameLength);
                FUZZ_CHECK(ts::diagnostics::decodeDebugFrame(out[0].bytes, rec));
            }
            break;
        default:
            FUZZ_CHECK(out.empty());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t seed = data[1];

    const ts::sim::SimConfig config;
    const auto id = ts::protocol::parseIdentification(ts::sim::identificationReply(config),
                                                      ts::protocol::kFallbackResolutionBits,
                                                      ts::protocol::kFallbackCpr);
    FUZZ_CHECK(id.has_value());

    ts::sim::DeviceModel model(config);
    const std::size_t rateChoice = mode & 0x07;
    const bool ownRate = rateChoice < 5;
    model.setLineRate(ownRate ? config.baudRate : kOtherRates[rateChoice - 5]);
    const std::uint64_t step = kStepsMs[(mode >> 3) & 0x07];
    const std::uint64_t jitter = kJitterMs[mode >> 6];

    // Mirrors the model's own parser, to know which command each byte completes.
    ts::sim::FrameParser mirror(config.frameGapMs);
    ts::sim::FrameParser parser(seed);
    std::uint64_t commands = 0;
    std::uint64_t lastDropped = 0;

    std::uint32_t random = 0x9E3779B9u ^ seed;
    std::uint64_t now = 0;
    for (std::size_t i = 2; i < size; ++i) {
        const std::uint8_t byte = data[i];
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        now += step + (jitter == 0 ? 0 : random % (jitter + 1));

        if (const auto c = parser.feed(byte, now)) checkCommand(*c, byte);
        FUZZ_CHECK(parser.droppedFrames() >= lastDropped);
        lastDropped = parser.droppedFrames();

        const Emissions out = model.feed(byte, now);
        if (!ownRate) {
            // At a wrong rate every byte makes one burst that no host takes for a reply.
            FUZZ_CHECK(out.size() == 1 && out[0].bytes.size() == ts::protocol::kIdentReplyLength);
            FUZZ_CHECK(!ts::protocol::parseIdentification(out[0].bytes, 18, 262144));
            continue;
        }
        const auto c = mirror.feed(byte, now);
        if (!c) {
            FUZZ_CHECK(out.empty());
            continue;
        }
        ++commands;
        checkReply(*c, out, model.debugUnlocked(), id->params);
    }

    const ts::sim::ModelStats stats = model.stats();
    std::uint64_t received = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        received += stats.plainReceived[i] + stats.programmingReceived[i];
        FUZZ_CHECK(stats.plainAnswered[i] <= stats.plainReceived[i]);
    }
    FUZZ_CHECK(received == commands);
    FUZZ_CHECK(stats.wrongRateBytes == (ownRate ? 0u : size - 2));
    if (ownRate) FUZZ_CHECK(stats.droppedFrames == mirror.droppedFrames());
    return 0;
}
