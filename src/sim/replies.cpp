/*
 * Builds the byte strings the simulated encoder sends back: the position field, the identification
 * reply, the poll replies, the debug frame and the debug unlock reply. Each builder starts from
 * the command byte, or from the position field, and appends fixed-width fields through two local
 * helpers: putBigEndian for numbers, most significant byte first, and putText for space-padded
 * text. The length of each reply therefore depends only on its letter and on the settings, never
 * on the values it carries.
 */
#include "sim/replies.h"

#include <string>

#include "protocol/frames.h"

namespace ts::sim {

namespace {

// Writes only the low `bytes` bytes of `value` and drops higher ones; for example, 0x12345 written
// with 2 bytes gives 0x23 0x45.
void putBigEndian(ByteString& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

/// `text` cut or space-padded to exactly `width` characters.
void putText(ByteString& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    }
}

}  // namespace

ByteString positionField(const PositionWord& word) {
    // The position is left-aligned in a 24-bit word, so the low bits below it hold only the
    // active-low error bit. Example: 18 bits gives shift 6, and singleTurn 1 becomes 0x40; with no
    // error that is 0x42, sent as 00 00 42.
    const int shift = 24 - word.resolutionBits;
    const std::uint64_t mask = (std::uint64_t{1} << word.resolutionBits) - 1;
    std::uint64_t w = (std::uint64_t{word.singleTurn} & mask) << shift;
    if (!word.error) w |= 0x2;
    ByteString out;
    if (word.multiturn) {
        // The cast through uint16 sends a negative counter as 16-bit two's complement in bits
        // 39..24, so -1 becomes 0xFFFF.
        w |= std::uint64_t{static_cast<std::uint16_t>(word.turns)} << 24;
        putBigEndian(out, w, 5);
    } else {
        putBigEndian(out, w, 3);
    }
    return out;
}

ByteString identificationReply(const SimConfig& config) {
    ByteString out{protocol::kCmdIdent};
    putText(out, config.header, 7);
    out.push_back(' ');
    putText(out, config.serialNumber, 6);
    // Three spaces between the serial number and the part number; the full reply is
    // 1+7+1+6+3+16+1+3+4 = 42 bytes.
    putText(out, "", 3);
    putText(out, config.partNumber, 16);
    out.push_back(' ');
    out.push_back(config.firmwareMajor);
    out.push_back(config.firmwareMinor);
    out.push_back(config.protocolVersion);
    putBigEndian(out, config.firmwareRevision, 4);
    return out;
}

std::optional<ByteString> pollReply(std::uint8_t letter, const PollValues& values) {
    // The position first and the letter put in front of it: GCC 14 takes appending the
    // position to the one-byte vector for a copy past its end (-Warray-bounds).
    ByteString out = positionField(values.position);
    // The "3" reply is the bare position field; every other letter goes in front of it.
    if (letter != '3') out.insert(out.begin(), letter);
    switch (letter) {
        case '1':
        case '3':
            break;
        case 'd':
            putBigEndian(out, values.status, 2);
            break;
        case 'j':
            putBigEndian(out, values.persistentStatus, 2);
            break;
        case 's':
            // The speed is sent as 24-bit two's complement, so -1 becomes FF FF FF.
            putBigEndian(out, static_cast<std::uint32_t>(values.speed) & 0xFFFFFF, 3);
            break;
        case 't':
            out.push_back(static_cast<std::uint8_t>(values.temperature));
            break;
        case 'a':
            putBigEndian(out, values.signalLevel, 2);
            break;
        // An unknown letter gets no reply, even though the position field has already been built.
        default:
            return std::nullopt;
    }
    return out;
}

ByteString debugFrame(const DebugFrameFields& fields) {
    ByteString out{protocol::kCmdDebugFrame};
    // Negative samples go out as 16-bit two's complement: -600 becomes 0xFDA8. The whole frame is
    // 1 + 106 + 22 = 129 bytes.
    for (const std::int16_t s : fields.samples) {
        putBigEndian(out, static_cast<std::uint16_t>(s), 2);
    }
    putBigEndian(out, fields.absPos, 4);
    putBigEndian(out, 0, 2);  // positions 112-113: not used
    out.push_back(fields.decodSelect);
    putBigEndian(out, fields.codeA, 2);
    putBigEndian(out, fields.codeB, 2);
    putBigEndian(out, 0, 2);  // positions 119-120: not used
    putBigEndian(out, fields.mcuTemp, 2);
    putBigEndian(out, fields.cycleTime, 2);
    putBigEndian(out, fields.status, 2);
    putBigEndian(out, fields.vdda, 2);
    out.push_back(fields.resetCount);
    return out;
}

ByteString debugUnlockReply() {
    return protocol::debugUnlockFrame();
}

}  // namespace ts::sim
