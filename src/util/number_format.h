#pragma once

#include <string>

namespace ts {

/// The separators of the user's locale; the window fills it from the system locale,
/// pure code takes it as a value so that it stays free of Qt.
struct NumberFormat {
    std::string decimal = ".";
    std::string group = ",";
};

/// `value` rounded to `decimals` decimals with thousands grouping. When the integer part
/// has more than `maxSignificant` digits the value is shown in exponent form instead.
std::string formatNumber(double value, int decimals, int maxSignificant, const NumberFormat& fmt);

/// `value` rounded to `decimals` decimals, no grouping; exponent form when the integer
/// part has more than `maxSignificant` digits.
std::string formatFixed(double value, int decimals, int maxSignificant, const NumberFormat& fmt);

}  // namespace ts
