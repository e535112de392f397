#include "monitor/dial.h"

#include <cmath>
#include <stdexcept>

namespace ts::monitor {

DialNeedle dialNeedle(float angleDegrees, int boxWidth) {
    if (!std::isfinite(angleDegrees)) throw std::domain_error("invalid floating point operation");
    DialNeedle n;
    n.r = boxWidth / 2;
    if (angleDegrees > 360.0f) {
        n.length = (n.r / 3) * 2;
        n.colour = kDialOverTurnNeedleColour;
    } else {
        n.length = n.r;
        n.colour = kDialNeedleColour;
    }
    // The dial has always drawn with pi as 3.14; keep it so the needle lands where it did.
    const long double a = static_cast<long double>(angleDegrees) / 360.0L * 2.0L * 3.14L;
    const long double length = static_cast<long double>(n.length);
    const auto dx = static_cast<int>(std::nearbyint(length * std::sin(a)));
    const auto dy = static_cast<int>(std::nearbyint(length * std::cos(a)));
    n.centre = {n.r, n.r};
    n.end = {n.r - dx, n.r - dy};
    return n;
}

DialCircle dialCircle(int boxWidth) {
    const double r = boxWidth / 2;
    // Angle of the ray from the centre (r, r) to a point, y growing downwards on the screen.
    auto rayTo = [r](double x, double y) {
        return std::atan2(r - y, x - r) * 180.0 / 3.14159265358979323846;
    };
    const double start = rayTo(0, 0);
    const double end = rayTo(1, 0);
    DialCircle c;
    c.left = 0.5;
    c.top = 0.5;
    c.width = 2 * r - 1;
    c.height = 2 * r - 1;
    c.startDegrees = start;
    c.spanDegrees = std::fmod(end - start + 360.0, 360.0);
    return c;
}

std::array<DialLabel, 4> dialLabels(int boxWidth) {
    const int r = boxWidth / 2;
    return {{
        {"0\u00B0", {r - 5, 7}},
        {"90\u00B0", {7, r - 5}},
        {"180\u00B0", {r - 10, 2 * r - 20}},
        {"270\u00B0", {2 * r - 27, r - 5}},
    }};
}

}  // namespace ts::monitor
