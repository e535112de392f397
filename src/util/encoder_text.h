#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace ts {

/// Bytes from the encoder (a part or serial number, a firmware text) as text: every byte is
/// the character of its code, whatever it is (Latin-1).
QString latin1(const std::string& bytes);

/// A status word as the results, the service log and the reports write it: "0x" and four
/// upper-case hexadecimal digits ("0x1000").
QString statusWordText(std::uint16_t word);

}  // namespace ts
