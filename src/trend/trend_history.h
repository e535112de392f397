#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "trend/trend_sample.h"

namespace ts::trend {

/// How far back the trend keeps replies: an hour.
inline constexpr std::int64_t kKeptMs = 3'600'000;
/// The most replies the trend keeps, whatever their times: twenty minutes at the fastest rate
/// replies can come (a mounting check's exchanges back to back, each followed by a 1 ms pause:
/// under a thousand a second), twice the longest span shown. At the poll cycle's fastest rate
/// (a reply every 10 ms, 360,000 an hour) the hour ends first.
inline constexpr std::size_t kHistoryCapacity = 1'200'000;

/// The replies of the last `keptMs` (an hour), oldest first, and never more than `capacity`
/// of them: once that many are kept, each new reply takes the place of the oldest. They live
/// in a ring in one block of storage taken once for the whole capacity, of which only the
/// part the replies have needed so far is used (and so touched): an hour of polls needs
/// under a third of it. Times never run back (TrendClock), so a time is found by bisection.
class TrendHistory {
  public:
    explicit TrendHistory(std::size_t capacity = kHistoryCapacity, std::int64_t keptMs = kKeptMs);

    void push(TrendSample sample);
    /// The data broke off (connection lost, polling off): the next reply starts a new line.
    void markGap() { gapPending_ = true; }
    /// Forgets every reply: a new trend begins (another unit).
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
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
    /// Makes the ring longer within the block, keeping the replies' order.
    void grow();

    std::vector<TrendSample> ring_;  ///< the ring in use; its storage is reserved whole
    std::size_t capacity_ = 1;
    std::int64_t keptMs_ = kKeptMs;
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
