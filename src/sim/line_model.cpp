/*
 * Carries reply bytes from the device to the host in nanoseconds. send queues a reply in pending_,
 * ordered by due time and then by order of sending. take first runs startDue, which stamps each
 * byte of every reply whose start has come with its arrival time on wire_. It then hands over the
 * bytes that are in, either directly or through held_ when an adapter latency is set. nextRelease
 * replays the adapter rule without taking anything, so nextEventNs can tell the caller when to
 * look next. transmitterFreeNs_ and inboundFreeNs_ keep the bytes in each direction one after the
 * other.
 */
#include "sim/line_model.h"

#include <algorithm>

namespace ts::sim {

namespace {
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
constexpr std::uint64_t kNsPerMs = 1'000'000;
}  // namespace

std::uint64_t byteTimeNs(std::uint32_t bitsPerSecond) {
    if (bitsPerSecond == 0) return 0;
    // Rounded to the nearest nanosecond: at 115200 bit/s, (10e9 + 57600) / 115200 gives 86806 ns
    // per byte.
    return (kBitsPerByte * kNsPerSecond + bitsPerSecond / 2) / bitsPerSecond;
}

std::uint64_t LineModel::hostByteArrives(std::uint64_t writtenNs) {
    if (!shape_.wire) return writtenNs;
    // A byte written while an earlier one is still on its way waits behind it, so bytes written
    // together arrive one byte time apart.
    inboundFreeNs_ = std::max(writtenNs, inboundFreeNs_) + byteTime();
    return inboundFreeNs_;
}

void LineModel::send(const ByteString& bytes, std::uint64_t dueNs) {
    if (bytes.empty()) return;
    pending_.push(Pending{dueNs, order_++, bytes});
}

void LineModel::startDue(std::uint64_t nowNs) {
    while (!pending_.empty()) {
        const Pending& next = pending_.top();
        // The heap is ordered by due time, so every later reply starts no earlier than this one;
        // the loop can stop at the first reply whose start lies after nowNs.
        const std::uint64_t start = std::max(next.dueNs, transmitterFreeNs_);
        if (start > nowNs) return;
        const std::uint64_t each = byteTime();
        std::uint64_t at = start;
        for (const std::uint8_t b : next.bytes) {
            at += each;
            wire_.push_back(InFlight{at, b});
        }
        transmitterFreeNs_ = at;
        pending_.pop();
    }
}

ByteString LineModel::take(std::uint64_t nowNs) {
    startDue(nowNs);
    ByteString out;
    if (!shape_.adapterLatencyMs) {
        while (!wire_.empty() && wire_.front().inNs <= nowNs) {
            out.push_back(wire_.front().byte);
            wire_.pop_front();
        }
        return out;
    }
    const std::uint64_t latency = std::uint64_t{*shape_.adapterLatencyMs} * kNsPerMs;
    auto release = [&] {
        out.insert(out.end(), held_.begin(), held_.end());
        held_.clear();
    };
    while (!wire_.empty() && wire_.front().inNs <= nowNs) {
        const InFlight in = wire_.front();
        wire_.pop_front();
        // A byte that comes in after the timer has run out first sends the older bytes on, and
        // then starts a new timer of its own.
        if (!held_.empty() && heldUntilNs_ <= in.inNs) release();
        if (held_.empty()) heldUntilNs_ = in.inNs + latency;
        held_.push_back(in.byte);
        if (held_.size() >= kAdapterPacketBytes) release();
    }
    // Sends on a batch whose timer has run out when no later byte came in to trigger it.
    if (!held_.empty() && heldUntilNs_ <= nowNs) release();
    return out;
}

std::optional<std::uint64_t> LineModel::nextRelease() const {
    if (!shape_.adapterLatencyMs) {
        if (wire_.empty()) return std::nullopt;
        return wire_.front().inNs;
    }
    // Runs the adapter's rule forward over the bytes on the wire, without taking them.
    const std::uint64_t latency = std::uint64_t{*shape_.adapterLatencyMs} * kNsPerMs;
    std::size_t held = held_.size();
    std::uint64_t until = heldUntilNs_;
    for (const InFlight& in : wire_) {
        // Mirrors take's order exactly: an expired timer is checked before the byte joins, and a
        // full packet is released at that byte's arrival.
        if (held > 0 && until <= in.inNs) return until;
        if (held == 0) until = in.inNs + latency;
        if (++held >= kAdapterPacketBytes) return in.inNs;
    }
    if (held > 0) return until;
    return std::nullopt;
}

std::optional<std::uint64_t> LineModel::nextEventNs() const {
    std::optional<std::uint64_t> next = nextRelease();
    if (!pending_.empty()) {
        const std::uint64_t start = std::max(pending_.top().dueNs, transmitterFreeNs_);
        next = next ? std::min(*next, start) : start;
    }
    return next;
}

void LineModel::clear() {
    pending_ = {};
    wire_.clear();
    held_.clear();
    transmitterFreeNs_ = 0;
    inboundFreeNs_ = 0;
}

}  // namespace ts::sim
