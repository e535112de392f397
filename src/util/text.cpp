/*
 * Small text helpers: fixed-width binary digits, stripping of spaces, and hex dumps of byte
 * strings.
 */
#include "util/text.h"

#include <algorithm>

#include "util/bytes.h"

namespace ts {

std::string toBinaryText(int width, std::uint64_t value) {
    if (width <= 0) return {};
    std::string out(static_cast<std::size_t>(width), '0');
    // The i < 64 bound keeps the shift valid; widths above 64 leave the extra leading characters
    // '0'. For example width 4 and value 5 give "0101".
    for (int i = 0; i < width && i < 64; ++i) {
        if ((value >> i) & 1u) out[static_cast<std::size_t>(width - 1 - i)] = '1';
    }
    return out;
}

std::string removeSpaces(const std::string& text) {
    // Codes up to 32 (tab, newline, NUL) count as blank only at the ends; inside, only ' ' is
    // removed, so "\t a b \n" becomes "ab".
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    std::string out;
    out.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        if (text[i] != ' ') out.push_back(text[i]);
    }
    return out;
}

std::string toHex(const ByteString& bytes, const std::string& sep) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Reserves slightly more than needed, since sep appears only between bytes.
    out.reserve(bytes.size() * (2 + sep.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += sep;
        // High nibble first: 0x3A gives '3' then 'A'.
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace ts
