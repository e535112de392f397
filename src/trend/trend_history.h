#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "trend/trend_sample.h"

namespace ts::trend {

/// Replies the trend keeps: an hour at the fastest poll rate (a reply every 10 ms).
inline constexpr std::size_t kHistoryCapacity = 360000;

/// The last replies, oldest first, in a ring of fixed capacity: once full, each new reply
/// takes the place of the oldest, so the memory it holds never grows. Times never run
/// back (TrendClock), so a time is found by bisection.
class TrendHistory {
  public:
    /// The ring's storage is taken once, here, whole.
    explicit TrendHistory(std::size_t capacity = kHistoryCapacity);

    void push(TrendSample sample);
    /// The data broke off (connection lost, polling off): the next reply starts a new line.
    void markGap() { gapPending_ = true; }
    /// Forgets every reply: a new trend begins (another unit).
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return ring_.size(); }
    bool empty() const { return size_ == 0; }
    /// The i-th reply kept, 0 the oldest.
    const TrendSample& at(std::size_t i) const;
    const TrendSample& newest() const { return at(size_ - 1); }

    /// Replies pushed since the last clear(), also those the ring has dropped since: the
    /// reply numbered n (from 0) is at(n - (pushed() - size())) while it is kept.
    std::uint64_t pushed() const { return pushed_; }
    /// Times clear() was called: a view built on an older trend starts again.
    std::uint64_t generation() const { return generation_; }

    /// Index of the first reply at or after `timeMs` (size() when none is).
    std::size_t lowerBound(std::int64_t timeMs) const;

  private:
    std::vector<TrendSample> ring_;
    std::size_t head_ = 0;  ///< where the oldest reply is
    std::size_t size_ = 0;
    std::uint64_t pushed_ = 0;
    std::uint64_t generation_ = 0;
    bool gapPending_ = false;
};

}  // namespace ts::trend

namespace ts::trend {

/// The value of `series` at `timeMs` as a line through its replies shows it: the value of
/// the last reply at or before that time that carries the series, no earlier than
/// `notBeforeMs`; none where that reply has no value or a gap in the data lies between.
std::optional<float> valueAt(const TrendHistory& history, Series series, std::int64_t timeMs,
                             std::int64_t notBeforeMs);

}  // namespace ts::trend
