#include "link/port_catalog.h"

namespace ts {

std::string portEntry(const std::string& portText, const std::string& tag) {
    return portText + "  " + tag.substr(0, kPortTagLength);
}

std::string portTextOf(const std::string& entry) {
    return entry.substr(0, entry.find(' '));
}

std::string registryPortEntry(const std::string& valueName, const std::string& data) {
    if (data.rfind("COM", 0) != 0) return {};
    const std::string number = data.substr(3);
    const auto slash = valueName.size() > 1 ? valueName.find('\\', 1) : std::string::npos;
    const std::string tag = slash == std::string::npos ? valueName : valueName.substr(slash + 1);
    return portEntry(number, tag);
}

}  // namespace ts
