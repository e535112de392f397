#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "trend/trend_history.h"
#include "trend/trend_sample.h"

namespace ts::trend {

/// The column of the time line that a time falls in, for columns `columnMs` wide: column c
/// holds the times from c × columnMs up to (c + 1) × columnMs.
std::int64_t columnOf(std::int64_t timeMs, double columnMs);

/// Columns of the time line shown, one per pixel, `first` to `last` inclusive.
struct ColumnRange {
    double columnMs = 1.0;
    std::int64_t first = 0;
    std::int64_t last = -1;

    std::int64_t width() const { return last - first + 1; }
    bool operator==(const ColumnRange&) const = default;
};

/// One pixel column of a series: the extremes of its values, in the order they came, so
/// that a line through the columns keeps every spike and the shape of a slope; and their
/// count and sum for the statistics.
struct Column {
    std::int64_t index = 0;  ///< on the time line (columnOf)
    float min = 0.0f;
    float max = 0.0f;
    bool maxFirst = false;       ///< the maximum came before the minimum
    bool joinsPrevious = false;  ///< the line runs on from the column before (no gap between)
    /// The angle ran on from the column before across 0°/360° (its line breaks there too).
    bool wrapsFromPrevious = false;
    std::uint32_t count = 0;
    double sum = 0.0;
    /// Of the angle only: the sums of its sine and cosine, for its circular mean.
    double sumSin = 0.0;
    double sumCos = 0.0;

    float firstValue() const { return maxFirst ? max : min; }
    float secondValue() const { return maxFirst ? min : max; }
};

/// A series reduced to at most one column per pixel. A gap in the data (a reply marked
/// so, or one that carries the series without a value) ends the line: the next value
/// starts a new column that does not join the one before, even in the same pixel. So does
/// a wrap of the angle (a step of more than half a turn).
class SeriesColumns {
  public:
    void add(const TrendSample& sample, Series series, double columnMs);
    /// Forgets the columns left of `first`.
    void dropBefore(std::int64_t first);
    void clear();
    const std::deque<Column>& columns() const { return columns_; }

  private:
    std::deque<Column> columns_;
    bool broken_ = true;    ///< the next value starts a new line
    bool wrapped_ = false;  ///< ... because the angle went across 0°/360°
    float last_ = 0.0f;     ///< the last value taken
};

/// What the visible span of a series holds.
struct SeriesStatistics {
    std::uint32_t count = 0;  ///< values; the rest is meaningless while it is 0
    float min = 0.0f;
    float max = 0.0f;
    double mean = 0.0;
    float peakToPeak() const { return max - min; }
};

/// The statistics of the columns' values as numbers on a line.
SeriesStatistics statisticsOf(const SeriesColumns& columns);

/// What the visible span of the angle holds, as angles on a circle: 350° and 10° lie 20° apart,
/// not 340°.
struct AngleStatistics {
    std::uint32_t count = 0;  ///< values; the rest is meaningless while it is 0
    /// The values went all round the turn (the shaft turned through every angle): no arc
    /// holds them, and neither the arc nor the mean says anything.
    bool allRound = false;
    /// The smallest arc that holds every value, from `from` up through increasing angles
    /// (across 360° where it must) to `to`; its length is the peak-to-peak.
    float from = 0.0f;
    float to = 0.0f;
    double peakToPeak = 0.0;
    /// The circular mean (the direction of the values' mean unit vector), 0 to 360°; none
    /// where the values balance out (the mean vector has no length to speak of).
    std::optional<double> mean;
};

/// The statistics of the angle's columns. The arc is that of the values as the line shows
/// them: a run of the line covers every angle between its lowest and highest value, and a
/// step across 0°/360° the angles it passed there.
AngleStatistics angleStatisticsOf(const SeriesColumns& columns);

/// The five series of a history reduced to the columns of a range, brought up to date
/// from the replies pushed since the last call where it can, from the history anew where
/// it cannot (another column width, a span further left, a new trend, replies the ring
/// dropped before they were taken). Following the newest replies costs only what they add.
class TrendReduction {
  public:
    /// Brings the columns to `range`; true when any column changed.
    bool update(const TrendHistory& history, const ColumnRange& range);
    const SeriesColumns& series(Series s) const { return series_[static_cast<int>(s)]; }
    const ColumnRange& range() const { return range_; }
    /// Columns rebuilt from the history so far (for tests and benchmarks).
    std::uint64_t rebuilds() const { return rebuilds_; }

  private:
    void rebuild(const TrendHistory& history, const ColumnRange& range);
    /// Takes the replies from `next_` on that fall at or before the range's last column.
    bool take(const TrendHistory& history);
    void add(const TrendSample& sample);

    std::array<SeriesColumns, kSeriesCount> series_;
    ColumnRange range_;
    bool built_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t next_ = 0;  ///< number (TrendHistory::pushed) of the next reply to take
    /// Number of the first reply the last rebuild took: a history that no longer keeps it may
    /// have dropped replies the columns still count.
    std::uint64_t builtFrom_ = 0;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace ts::trend
