/*
 * Builds and reads the "text  tag" entries of the port list, and turns Windows registry values
 * into entries and open paths. Registry names and data are first converted from UTF-16 to UTF-8 by
 * registryText, then joined into an entry by registryPortEntry through portEntry. portTextOf
 * recovers the port's text from an entry, and windowsPortPath turns that text into a device path.
 */
#include "link/port_catalog.h"

#include <algorithm>

namespace ts {

std::string portEntry(const std::string& portText, const std::string& tag) {
    return portText + "  " + tag.substr(0, kPortTagLength);
}

std::string portTextOf(const std::string& entry) {
    // With no space, find gives npos and substr keeps the whole entry; "3  VCP0" gives "3".
    return entry.substr(0, entry.find(' '));
}

std::string registryPortEntry(const std::string& valueName, const std::string& data) {
    // rfind from position 0 tests only the prefix: "COM3" passes, while "XCOM3" gives an empty
    // entry.
    if (data.rfind("COM", 0) != 0) return {};
    const std::string number = data.substr(3);
    // The search starts at index 1, so a leading backslash is skipped: "\Device\VCP0" finds the
    // slash at 7, giving the tag "VCP0".
    const auto slash = valueName.size() > 1 ? valueName.find('\\', 1) : std::string::npos;
    const std::string tag = slash == std::string::npos ? valueName : valueName.substr(slash + 1);
    return portEntry(number, tag);
}

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void appendUtf8(std::string& out, char32_t c) {
    // One to four bytes, chosen by the code point's range: 0x7F takes one byte, 0x7FF two, 0xFFFF
    // three.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string registryText(std::u16string_view units) {
    units = units.substr(0, units.find(u'\0'));
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t c = units[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        // Only a high unit directly followed by a low one is combined: 0xD83D then 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (high || low) {
            appendUtf8(out, 0xFFFD);  // a lone half of a pair
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string windowsPortPath(const std::string& portText) {
    const std::string prefix = "\\\\.\\COM";
    if (allDigits(portText)) return prefix + portText;
    // "COM" alone has size 3 and is returned unchanged, like any non-digit suffix.
    if (portText.size() > 3 && (portText[0] == 'C' || portText[0] == 'c') &&
        (portText[1] == 'O' || portText[1] == 'o') && (portText[2] == 'M' || portText[2] == 'm') &&
        allDigits(std::string_view(portText).substr(3))) {
        return prefix + portText.substr(3);
    }
    return portText;
}

}  // namespace ts
