#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ts::monitor {

inline constexpr std::uint32_t kDialCircleColour = 0x000000;
inline constexpr std::uint32_t kDialNeedleColour = 0x0000FF;          ///< angle up to 360
inline constexpr std::uint32_t kDialOverTurnNeedleColour = 0xFF0000;  ///< angle above 360
inline constexpr int kDialCirclePenWidth = 1;
inline constexpr int kDialNeedlePenWidth = 2;

struct DialPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const DialPoint&, const DialPoint&) = default;
};

/// The needle of the angle dial: zero at the top, angles growing counter-clockwise.
struct DialNeedle {
    int r = 0;  ///< half the box width, rounded toward zero; the circle spans (0,0)..(2r,2r)
    int length = 0;
    std::uint32_t colour = kDialNeedleColour;
    DialPoint centre;
    DialPoint end;
};

/// The needle for `angleDegrees` degrees in a box `boxWidth` wide: length r (blue), or (r / 3) * 2
/// (red) above 360. The angle uses pi = 3.14, in extended precision; the offsets are
/// rounded halves-to-even. Throws std::domain_error when angleDegrees is not finite.
DialNeedle dialNeedle(float angleDegrees, int boxWidth);

/// The dial's circle as an arc to draw with a one-pixel pen, in pixel-centre coordinates.
struct DialCircle {
    double left = 0, top = 0, width = 0, height = 0;  ///< the ellipse's bounding rectangle
    double startDegrees = 0;                          ///< 0 at three o'clock, counter-clockwise
    double spanDegrees = 0;                           ///< counter-clockwise
};

/// The arc of the ellipse bounded by (0, 0) and (2r, 2r), counter-clockwise from the ray
/// towards (0, 0) to the ray towards (1, 0): a full circle but for a gap of under a pixel at
/// the upper left. The bounding rectangle's right and bottom edges are exclusive, so the
/// circle covers pixels 0 to 2r - 1 and stays whole inside a box 2r wide.
DialCircle dialCircle(int boxWidth);

/// A dial label and its top-left corner.
struct DialLabel {
    std::string_view text;
    DialPoint topLeft;
};

/// "0°", "90°", "180°" and "270°" placed for a box `boxWidth` wide.
std::array<DialLabel, 4> dialLabels(int boxWidth);

}  // namespace ts::monitor
