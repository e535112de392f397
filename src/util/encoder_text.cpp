/*
 * Turns encoder bytes into QString as Latin-1 and formats status words as "0x" plus four hex
 * digits.
 */
#include "util/encoder_text.h"

namespace ts {

QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString statusWordText(std::uint16_t word) {
    return QString::asprintf("0x%04X", static_cast<unsigned>(word));
}

}  // namespace ts
