/*
 * Derives device settings from the config. The resolution and multiturn come from fixed characters
 * of the part number, and the code length from its prefix. One table maps fault modes to
 * command-line names and back, so both directions use the same spelling.
 */
#include "sim/sim_config.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ts::sim {

namespace {

constexpr int kFallbackResolutionBits = 18;

constexpr std::array<std::pair<FaultMode, std::string_view>, 7> kFaultNames{{
    {FaultMode::None, "none"},
    {FaultMode::Silent, "silent"},
    {FaultMode::Garbage, "garbage"},
    {FaultMode::Short, "short"},
    {FaultMode::Split, "split"},
    {FaultMode::Late, "late"},
    {FaultMode::Unplugged, "unplugged"},
}};

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int effectiveResolutionBits(const SimConfig& config) {
    // An override is clamped: 24 becomes 21.
    if (config.resolutionBits) return std::clamp(*config.resolutionBits, 16, 21);
    if (config.partNumber.size() < 10) return kFallbackResolutionBits;
    const char tens = config.partNumber[8];
    const char ones = config.partNumber[9];
    // Characters at indices 8 and 9 are read as two digits; the default "KR106BAA19M00000" gives
    // 19, and its 'M' at index 10 makes it multiturn.
    if (tens == '1' && ones >= '6' && ones <= '9') return 10 + (ones - '0');
    if (tens == '2' && (ones == '0' || ones == '1')) return 20 + (ones - '0');
    return kFallbackResolutionBits;
}

bool isMultiturn(const SimConfig& config) {
    return config.partNumber.size() >= 11 && config.partNumber[10] == 'M';
}

int effectiveCodeLength(const SimConfig& config) {
    if (config.codeLength) return *config.codeLength;
    const std::string& pn = config.partNumber;
    // Prefixes are tested in order; the default KR106 matches none of them and gets 8.
    if (startsWith(pn, "KR108") || startsWith(pn, "KR109")) return 9;
    if (startsWith(pn, "KR103") || startsWith(pn, "KR104")) return 7;
    if (startsWith(pn, "KR101") || startsWith(pn, "KR102")) return 6;
    if (startsWith(pn, "KZ7")) return 5;
    return 8;
}

std::string faultModeName(FaultMode mode) {
    for (const auto& [m, name] : kFaultNames) {
        if (m == mode) return std::string(name);
    }
    return "none";
}

std::optional<FaultMode> faultModeFromName(const std::string& name) {
    for (const auto& [m, n] : kFaultNames) {
        // Matching is exact and case-sensitive: "Silent" gives nullopt.
        if (n == name) return m;
    }
    return std::nullopt;
}

}  // namespace ts::sim
