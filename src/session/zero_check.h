#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "session/cycle_rows.h"

namespace ts {

/// How the position read after "Set zero here" stands.
enum class ZeroVerdict {
    AtZero,    ///< within the tolerance of zero
    OffZero,   ///< farther off: the zero did not take
    TurnsOff,  ///< near zero within the turn, but the turn counter is not next to zero
    ErrorBit,  ///< the encoder reports an error
    Turning,   ///< the shaft turns (its speed says so): no position can be judged
};

struct ZeroCheck {
    ZeroVerdict verdict = ZeroVerdict::AtZero;
    /// Signed distance from zero in counts: the position, turns included, modulo the counts
    /// per revolution, so that the last count of a turn is -1.
    std::int64_t residual = 0;
};

/// Judges the position of a poll cycle read after a zero. A still shaft reads a count or
/// two either side of zero, and what an encoder makes of the first offset frame is not
/// known exactly: `tolerance` counts either way are zero. The turn counter of a multiturn
/// encoder starts again at the turn boundary nearest to where it was zeroed: just past zero
/// a reading lies in turn 0 or 1, just before it in turn 0 or -1.
ZeroCheck checkZero(const CycleRow& row, bool multiturn, int tolerance);

/// One line saying what the check found, with the residual; `zeroTakenAt` is the position
/// the zero was taken at, when the sequence got that far.
std::string zeroCheckText(const ZeroCheck& check, const CycleRow& row, bool multiturn,
                          int tolerance, std::optional<std::int32_t> zeroTakenAt);

}  // namespace ts
