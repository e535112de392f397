#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/open_failure.h"
#include "link/serial_line.h"

namespace ts {

/// A port to search: the text the port list shows, and the path that opens it, kept whole
/// (a device path may contain spaces; the shown text is cut at its first space).
struct PortEntry {
    std::string text;  ///< the port's text, two spaces, a tag
    std::string path;  ///< what PortCatalog::open() takes
    bool operator==(const PortEntry&) const = default;
};

/// The serial ports to search and how to open one.
class PortCatalog {
  public:
    virtual ~PortCatalog() = default;
    /// The ports in search order.
    virtual std::vector<PortEntry> entries() = 0;
    /// Opens the port at an entry's path; null on failure.
    virtual std::unique_ptr<SerialLine> open(const std::string& path) = 0;
    /// Why the last open() that returned null failed; Unknown when the catalogue cannot
    /// tell. Opening is the same either way: this only reads what the system reported.
    virtual OpenFailure lastOpenFailure() const { return {}; }
};

/// Longest tag shown after a port's text.
inline constexpr std::size_t kPortTagLength = 10;

/// "text  tag", the tag cut to 10 characters.
std::string portEntry(const std::string& portText, const std::string& tag);

/// The entry's text up to, not including, its first space (all of it without one).
std::string portTextOf(const std::string& entry);

/// An entry from a Windows serial-port registry value (name such as \Device\VCP0, data such
/// as COM3); empty when the data does not begin with "COM". The tag is what follows the
/// first backslash at or after the name's second character, else the name itself.
std::string registryPortEntry(const std::string& valueName, const std::string& data);

/// A registry value's name or string data as UTF-8: the UTF-16 units up to the first NUL
/// (the data usually ends in one, but need not).
std::string registryText(std::u16string_view units);

/// The path that opens a port on Windows: a registry entry's number text (3, 12) and a COM
/// name in any case (COM5, com5) give \\.\COM and the number; any other text (\\.\COM5,
/// \\.\CNCA0) is used as it stands.
std::string windowsPortPath(const std::string& portText);

}  // namespace ts
