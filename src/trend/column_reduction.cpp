#include "trend/column_reduction.h"

#include <algorithm>
#include <cmath>

namespace ts::trend {

std::int64_t columnOf(std::int64_t timeMs, double columnMs) {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(timeMs) / columnMs));
}

void SeriesColumns::add(const TrendSample& sample, Series series, double columnMs) {
    if ((sample.flags & TrendSample::kGapBefore) != 0) broken_ = true;
    if (!carries(sample, series)) return;
    if (!hasValue(sample, series)) {
        broken_ = true;
        return;
    }
    const float v = valueOf(sample, series);
    // The angle wraps from 360° to 0° and back: a step of more than half a turn is a wrap,
    // drawn as the line leaving at one edge and coming back at the other, not across.
    if (series == Series::Angle && !broken_ && std::abs(v - last_) > 180.0f) broken_ = true;
    last_ = v;
    const std::int64_t index = columnOf(sample.timeMs, columnMs);
    if (!broken_ && !columns_.empty() && columns_.back().index == index) {
        Column& c = columns_.back();
        if (v < c.min) {
            c.min = v;
            c.maxFirst = true;
        }
        if (v > c.max) {
            c.max = v;
            c.maxFirst = false;
        }
        ++c.count;
        c.sum += v;
        return;
    }
    Column c;
    c.index = index;
    c.min = v;
    c.max = v;
    c.joinsPrevious = !broken_ && !columns_.empty();
    c.count = 1;
    c.sum = v;
    columns_.push_back(c);
    broken_ = false;
}

void SeriesColumns::dropBefore(std::int64_t first) {
    while (!columns_.empty() && columns_.front().index < first) columns_.pop_front();
    if (!columns_.empty()) columns_.front().joinsPrevious = false;
}

void SeriesColumns::clear() {
    columns_.clear();
    broken_ = true;
}

SeriesStatistics statisticsOf(const SeriesColumns& columns) {
    SeriesStatistics s;
    double sum = 0.0;
    for (const Column& c : columns.columns()) {
        if (s.count == 0) {
            s.min = c.min;
            s.max = c.max;
        } else {
            s.min = std::min(s.min, c.min);
            s.max = std::max(s.max, c.max);
        }
        s.count += c.count;
        sum += c.sum;
    }
    if (s.count > 0) s.mean = sum / s.count;
    return s;
}

bool TrendReduction::update(const TrendHistory& history, const ColumnRange& range) {
    // The columns taken so far stay valid when only the span's ends moved right and every
    // reply not yet taken is still kept.
    const std::uint64_t oldest = history.pushed() - history.size();
    const bool incremental = built_ && generation_ == history.generation() &&
                             range.columnMs == range_.columnMs && range.first >= range_.first &&
                             range.last >= range_.last && next_ >= oldest;
    if (!incremental) {
        rebuild(history, range);
        return true;
    }
    bool changed = range.first != range_.first || range.last != range_.last;
    range_ = range;
    changed = take(history) || changed;
    for (SeriesColumns& s : series_) s.dropBefore(range_.first);
    return changed;
}

void TrendReduction::rebuild(const TrendHistory& history, const ColumnRange& range) {
    ++rebuilds_;
    built_ = true;
    range_ = range;
    generation_ = history.generation();
    for (SeriesColumns& s : series_) s.clear();
    // The first reply whose column is in the range: bisect on a time just left of the
    // column's start, then step over what floating-point rounding put left of it.
    const auto start = static_cast<std::int64_t>(std::floor(range.first * range.columnMs)) - 1;
    std::size_t i = history.lowerBound(start);
    while (i < history.size() && columnOf(history.at(i).timeMs, range.columnMs) < range.first) {
        ++i;
    }
    next_ = history.pushed() - history.size() + i;
    take(history);
}

bool TrendReduction::take(const TrendHistory& history) {
    const std::uint64_t oldest = history.pushed() - history.size();
    bool changed = false;
    while (next_ < history.pushed()) {
        const TrendSample& s = history.at(static_cast<std::size_t>(next_ - oldest));
        if (columnOf(s.timeMs, range_.columnMs) > range_.last) break;
        add(s);
        changed = true;
        ++next_;
    }
    return changed;
}

void TrendReduction::add(const TrendSample& sample) {
    for (Series s : kAllSeries) series_[static_cast<int>(s)].add(sample, s, range_.columnMs);
}

}  // namespace ts::trend
