/*
 * Judges a poll-cycle row read after a zero and words the result. checkZero folds the single-turn
 * count into a signed residual. It then tests, in a fixed order, the error bit, the speed, the
 * residual against the tolerance and, for a multiturn encoder, the turn count. zeroCheckText
 * builds a line from the verdict and includes the residual only for AtZero and OffZero.
 */
#include "session/zero_check.h"

#include <cstdlib>

namespace ts {

ZeroCheck checkZero(const CycleRow& row, bool multiturn, int tolerance) {
    ZeroCheck out;
    // A non-positive counts-per-revolution is taken as 1, so the modulo below never divides by
    // zero and every residual is then 0.
    const std::int64_t cpr = row.countsPerRevolution > 0 ? row.countsPerRevolution : 1;
    // The double modulo maps negative counts into [0, cpr): with cpr 4096, -3 gives 4093.
    const std::int64_t st = ((std::int64_t{row.singleTurnCounts} % cpr) + cpr) % cpr;
    // The upper half becomes negative: 4093 of 4096 gives -3, and exactly half (2048) gives -2048.
    out.residual = st * 2 >= cpr ? st - cpr : st;
    const std::int64_t turns = row.turnCount;
    // The accepted neighbour turn follows the side of zero: residual 2 accepts turns 0 or 1, and
    // residual -3 accepts 0 or -1.
    const bool turnsNextToZero =
        out.residual >= 0 ? (turns == 0 || turns == 1) : (turns == 0 || turns == -1);
    // The first matching case wins, so the error bit outranks a turning shaft, which outranks the
    // residual. When none matches, the default AtZero stays.
    if (row.encoderError) {
        out.verdict = ZeroVerdict::ErrorBit;
    } else if (row.speed && *row.speed != 0) {
        out.verdict = ZeroVerdict::Turning;
    } else if (std::llabs(out.residual) > tolerance) {
        out.verdict = ZeroVerdict::OffZero;
    } else if (multiturn && !turnsNextToZero) {
        out.verdict = ZeroVerdict::TurnsOff;
    }
    return out;
}

std::string zeroCheckText(const ZeroCheck& check, const CycleRow& row, bool multiturn,
                          int tolerance, std::optional<std::int32_t> zeroTakenAt) {
    std::string reads = "the position reads " + std::to_string(row.singleTurnCounts) + " counts";
    if (multiturn) reads += " and " + std::to_string(row.turnCount) + " turns";
    const std::string residual = std::to_string(check.residual) +
                                 (std::llabs(check.residual) == 1 ? " count" : " counts") +
                                 " from zero (tolerance " + std::to_string(tolerance) + ")";
    switch (check.verdict) {
        case ZeroVerdict::AtZero:
            return "zero stored: " + reads + ", " + residual;
        case ZeroVerdict::OffZero:
            return reads + ", " + residual + ", not 0";
        case ZeroVerdict::TurnsOff:
            return reads + ": the turn counter is not next to zero, not 0";
        case ZeroVerdict::ErrorBit:
            return reads + " with the error bit set, not 0";
        case ZeroVerdict::Turning: {
            std::string text = "the shaft turns (speed " + std::to_string(*row.speed) + ")";
            if (zeroTakenAt) {
                text += ": the zero was taken at " + std::to_string(*zeroTakenAt) + " counts";
            }
            return text + ", and " + reads + ", not 0";
        }
    }
    return reads;
}

}  // namespace ts
