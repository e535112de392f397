/*
 * Formats doubles for display. The value is rounded to a fixed number of decimals with halves
 * going away from zero, shown in exponent notation when its integer part is too long, optionally
 * grouped by thousands, and given the locale's separators. formatNumber and formatFixed share one
 * routine and differ only in grouping.
 */
#include "util/number_format.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace ts {

namespace {

std::string exponentForm(double value, int maxSignificant, const NumberFormat& fmt) {
    char buf[64];
    // maxSignificant digits in all: one before the point, the rest after it; for example 123456.7
    // with 4 gives 1.235E+05.
    std::snprintf(buf, sizeof buf, "%.*E", maxSignificant > 1 ? maxSignificant - 1 : 0, value);
    std::string s = buf;
    const auto dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, fmt.decimal);
    return s;
}

std::string format(double value, int decimals, int maxSignificant, const NumberFormat& fmt,
                   bool grouping) {
    // Non-finite values skip rounding and separators altogether.
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    if (decimals < 0) decimals = 0;
    // Decimal rounding as people do it: a half goes away from zero (5.625 -> 5.63),
    // worked out in extended precision so that the binary value decides.
    long double scale = 1.0L;
    for (int i = 0; i < decimals; ++i) scale *= 10.0L;
    // std::round rounds halves away from zero: 5.625 * 100 is exactly 562.5, which becomes 563 and
    // then 5.63.
    const long double rounded = std::round(static_cast<long double>(value) * scale) / scale;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*Lf", decimals, rounded);
    std::string s = buf;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.erase(0, 1);
    }
    const auto dot = s.find('.');
    std::string intPart = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if (static_cast<int>(intPart.size()) > maxSignificant) {
        // The exponent form is built from the unrounded value; for example 12345.6 with
        // maxSignificant 4 has a five-digit integer part and ends up here.
        return exponentForm(value, maxSignificant, fmt);
    }
    std::string grouped;
    if (grouping) {
        const int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes before each digit that starts a group of three counted from the
            // right: "1234567" (n = 7) gets separators at i = 1 and i = 4, giving 1,234,567.
            if (i > 0 && (n - i) % 3 == 0) grouped += fmt.group;
            grouped.push_back(intPart[static_cast<std::size_t>(i)]);
        }
    } else {
        grouped = intPart;
    }
    // A value that rounds to zero is shown without a sign.
    const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                         fracPart.find_first_not_of('0') == std::string::npos;
    // For example -0.004 with 2 decimals prints as "-0.00" and is shown as "0.00".
    std::string out = (negative && !allZero) ? "-" : "";
    out += grouped;
    if (!fracPart.empty()) out += fmt.decimal + fracPart;
    return out;
}

}  // namespace

std::string formatNumber(double value, int decimals, int maxSignificant, const NumberFormat& fmt) {
    return format(value, decimals, maxSignificant, fmt, true);
}

std::string formatFixed(double value, int decimals, int maxSignificant, const NumberFormat& fmt) {
    return format(value, decimals, maxSignificant, fmt, false);
}

}  // namespace ts
