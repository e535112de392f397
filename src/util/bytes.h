#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ts {

/// A counted sequence of 8-bit bytes: every command and every reply on the line.
/// Byte positions in the protocol are numbered from 1; use at(pos - 1) or byteAt().
using ByteString = std::vector<std::uint8_t>;

/// Byte at 1-based position `pos`; throws std::out_of_range when the string is shorter.
inline std::uint8_t byteAt(const ByteString& s, std::size_t pos) {
    return s.at(pos - 1);
}

/// The bytes of an ASCII text, unchanged.
inline ByteString bytesOf(const std::string& text) {
    return ByteString(text.begin(), text.end());
}

/// The bytes as characters, unchanged (no code-page conversion).
inline std::string textOf(const ByteString& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

/// Upper-case hexadecimal digits, two per byte, separated by `sep` (none by default).
std::string toHex(const ByteString& bytes, const std::string& sep = "");

}  // namespace ts
