#include "util/encoder_number.h"

namespace ts {

namespace {

bool padding(char c) {
    return c == ' ' || c == '\0';
}

}  // namespace

std::string bareNumber(std::string_view raw) {
    std::size_t first = 0;
    std::size_t end = raw.size();
    while (first < end && padding(raw[first])) ++first;
    while (end > first && padding(raw[end - 1])) --end;
    return std::string(raw.substr(first, end - first));
}

std::string shownNumber(std::string_view raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bareNumber(raw)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool numberMatches(std::string_view raw, std::string_view typed) {
    // The encoder's bytes are Latin-1; what a user types is UTF-8. Padding and control
    // characters are ASCII in both, so shownNumber() treats both alike.
    std::string shown;
    for (const char c : shownNumber(raw)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            shown += c;
        } else {
            shown += static_cast<char>(0xC0 | (u >> 6));
            shown += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return !shown.empty() && shown == shownNumber(typed);
}

}  // namespace ts
