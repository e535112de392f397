#include "trend/trend_history.h"

#include <algorithm>
#include <stdexcept>

namespace ts::trend {

namespace {

/// The ring's length at first; it doubles as the replies need it, up to the capacity.
constexpr std::size_t kFirstRingLength = 4096;

}  // namespace

TrendHistory::TrendHistory(std::size_t capacity, std::int64_t keptMs)
    : capacity_(capacity == 0 ? 1 : capacity), keptMs_(keptMs) {
    // The block is taken whole, but a reserved slot is touched only once the ring reaches it.
    ring_.reserve(capacity_);
    ring_.resize(std::min(capacity_, kFirstRingLength));
}

void TrendHistory::grow() {
    const std::size_t before = ring_.size();
    ring_.resize(std::min(capacity_, before * 2));  // within the reserved block: nothing moves
    // The replies from the head to the old end go to the new end.
    const std::size_t added = ring_.size() - before;
    if (head_ != 0) {
        std::move_backward(ring_.begin() + static_cast<std::ptrdiff_t>(head_),
                           ring_.begin() + static_cast<std::ptrdiff_t>(before), ring_.end());
        head_ += added;
    }
}

void TrendHistory::push(TrendSample sample) {
    if (gapPending_) {
        sample.flags |= TrendSample::kGapBefore;
        gapPending_ = false;
    }
    // What is older than the time kept goes first.
    while (size_ > 0 && ring_[head_].timeMs < sample.timeMs - keptMs_) {
        head_ = (head_ + 1) % ring_.size();
        --size_;
    }
    if (size_ == ring_.size() && ring_.size() < capacity_) grow();
    if (size_ < ring_.size()) {
        ring_[(head_ + size_) % ring_.size()] = sample;
        ++size_;
    } else {
        ring_[head_] = sample;
        head_ = (head_ + 1) % ring_.size();
    }
    ++pushed_;
}

void TrendHistory::clear() {
    head_ = 0;
    size_ = 0;
    pushed_ = 0;
    gapPending_ = false;
    ++generation_;
}

const TrendSample& TrendHistory::at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("trend history index out of range");
    return ring_[(head_ + i) % ring_.size()];
}

std::size_t TrendHistory::lowerBound(std::int64_t timeMs) const {
    std::size_t lo = 0;
    std::size_t hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (ring_[(head_ + mid) % ring_.size()].timeMs < timeMs) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::optional<float> valueAt(const TrendHistory& history, Series series, std::int64_t timeMs,
                             std::int64_t notBeforeMs) {
    std::size_t i = history.lowerBound(timeMs + 1);
    while (i > 0) {
        const TrendSample& s = history.at(--i);
        if (s.timeMs < notBeforeMs) break;
        if (carries(s, series)) {
            if (!hasValue(s, series)) break;
            return valueOf(s, series);
        }
        if ((s.flags & TrendSample::kGapBefore) != 0) break;
    }
    return std::nullopt;
}

}  // namespace ts::trend
