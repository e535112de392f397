/*
 * Decides when a simulated fault acts and what it does to a reply. faultActive and nextFaultChange
 * use the window that opens afterMs after arming and lasts forMs, or never ends when forMs is
 * unset. faultHits picks the replies affected. shapeReply turns one reply into emissions according
 * to the mode.
 */
#include "sim/faults.h"

#include <algorithm>

namespace ts::sim {

bool faultActive(const SimFault& fault, std::uint64_t armedMs, std::uint64_t nowMs) {
    if (fault.mode == FaultMode::None) return false;
    const std::uint64_t start = armedMs + fault.afterMs;
    if (nowMs < start) return false;
    // Armed at 1000, after 500, for 200: the fault is active from 1500 through 1699.
    return !fault.forMs || nowMs - start < *fault.forMs;
}

std::optional<std::uint64_t> nextFaultChange(const SimFault& fault, std::uint64_t armedMs,
                                             std::uint64_t nowMs) {
    if (fault.mode == FaultMode::None) return std::nullopt;
    const std::uint64_t start = armedMs + fault.afterMs;
    if (nowMs < start) return start;
    // This gives the start, then the end. After the end, or within an open-ended window, nothing
    // changes again.
    if (fault.forMs && nowMs < start + *fault.forMs) return start + *fault.forMs;
    return std::nullopt;
}

bool faultHits(const SimFault& fault, std::optional<std::uint8_t> command) {
    // Unplugged never shapes a reply; it acts only through presence.
    if (fault.mode == FaultMode::None || fault.mode == FaultMode::Unplugged) return false;
    // An empty command list hits every reply, including one with no command letter.
    if (fault.commands.empty()) return true;
    return command && fault.commands.find(static_cast<char>(*command)) != std::string::npos;
}

Emissions shapeReply(const SimFault& fault, bool hit, const ByteString& reply,
                     std::uint32_t delayMs, PseudoRandom& random) {
    // An empty reply gives no emission, whatever the fault.
    if (reply.empty()) return {};
    if (!hit) return {Emission{reply, delayMs}};
    switch (fault.mode) {
        case FaultMode::Silent:
            return {};
        case FaultMode::Garbage:
            return {Emission{garbageBytes(random, reply.size()), delayMs}};
        case FaultMode::Short: {
            // A negative shortBy cuts nothing, and cutting the whole reply or more sends nothing.
            const auto cut = static_cast<std::size_t>(std::max(fault.shortBy, 0));
            if (cut >= reply.size()) return {};
            return {
                Emission{ByteString(reply.begin(), reply.end() - static_cast<long>(cut)), delayMs}};
        }
        case FaultMode::Split: {
            const std::size_t pieces = std::clamp<std::size_t>(
                static_cast<std::size_t>(std::max(fault.splitPieces, 1)), 1, reply.size());
            Emissions out;
            std::size_t from = 0;
            for (std::size_t i = 0; i < pieces; ++i) {
                // Pieces as even as they come; earlier pieces take the remainder.
                const std::size_t size =
                    reply.size() / pieces + (i < reply.size() % pieces ? 1 : 0);
                out.push_back(Emission{ByteString(reply.begin() + static_cast<long>(from),
                                                  reply.begin() + static_cast<long>(from + size)),
                                       delayMs + static_cast<std::uint32_t>(i) * fault.splitGapMs});
                from += size;
            }
            return out;
        }
        case FaultMode::Late:
            // Late never sends earlier than the normal delay.
            return {Emission{reply, std::max(delayMs, fault.lateMs)}};
        case FaultMode::None:
        case FaultMode::Unplugged:
            break;
    }
    // Modes None and Unplugged send the reply unchanged.
    return {Emission{reply, delayMs}};
}

}  // namespace ts::sim
