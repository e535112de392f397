#include "trend/column_reduction.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ts::trend {

std::int64_t columnOf(std::int64_t timeMs, double columnMs) {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(timeMs) / columnMs));
}

void SeriesColumns::add(const TrendSample& sample, Series series, double columnMs) {
    if ((sample.flags & TrendSample::kGapBefore) != 0) {
        broken_ = true;
        wrapped_ = false;
    }
    if (!carries(sample, series)) return;
    if (!hasValue(sample, series)) {
        broken_ = true;
        wrapped_ = false;
        return;
    }
    const float v = valueOf(sample, series);
    // The angle wraps from 360° to 0° and back: a step of more than half a turn is a wrap,
    // drawn as the line leaving at one edge and coming back at the other, not across.
    if (series == Series::Angle && !broken_ && std::abs(v - last_) > 180.0f) {
        broken_ = true;
        wrapped_ = true;
    }
    last_ = v;
    const std::int64_t index = columnOf(sample.timeMs, columnMs);
    double sine = 0.0;
    double cosine = 0.0;
    if (series == Series::Angle) {
        const double radians = static_cast<double>(v) * (std::numbers::pi / 180.0);
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
    if (!broken_ && !columns_.empty() && columns_.back().index == index) {
        Column& c = columns_.back();
        c.sumSin += sine;
        c.sumCos += cosine;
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
    c.wrapsFromPrevious = wrapped_ && !columns_.empty();
    c.count = 1;
    c.sum = v;
    c.sumSin = sine;
    c.sumCos = cosine;
    columns_.push_back(c);
    broken_ = false;
    wrapped_ = false;
}

void SeriesColumns::dropBefore(std::int64_t first) {
    while (!columns_.empty() && columns_.front().index < first) columns_.pop_front();
    if (!columns_.empty()) {
        columns_.front().joinsPrevious = false;
        columns_.front().wrapsFromPrevious = false;
    }
}

void SeriesColumns::clear() {
    columns_.clear();
    broken_ = true;
    wrapped_ = false;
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

AngleStatistics angleStatisticsOf(const SeriesColumns& columns) {
    AngleStatistics st;
    // The arcs the line covers, each within 0..360 without crossing it.
    struct Arc {
        double lo;
        double hi;
    };
    std::vector<Arc> arcs;
    double sumSin = 0.0;
    double sumCos = 0.0;
    const Column* previous = nullptr;
    Arc run{0.0, 0.0};
    for (const Column& c : columns.columns()) {
        st.count += c.count;
        sumSin += c.sumSin;
        sumCos += c.sumCos;
        if (previous != nullptr && c.joinsPrevious) {
            run.lo = std::min<double>(run.lo, c.min);
            run.hi = std::max<double>(run.hi, c.max);
        } else {
            if (previous != nullptr) arcs.push_back(run);
            run = Arc{c.min, c.max};
        }
        if (previous != nullptr && c.wrapsFromPrevious) {
            // Across 360° the short way: upwards from the column before to this one, or down.
            const double up = (360.0 - previous->max) + c.min;
            const double down = (360.0 - c.max) + previous->min;
            if (up <= down) {
                arcs.push_back(Arc{previous->max, 360.0});
                arcs.push_back(Arc{0.0, c.min});
            } else {
                arcs.push_back(Arc{c.max, 360.0});
                arcs.push_back(Arc{0.0, previous->min});
            }
        }
        previous = &c;
    }
    if (previous == nullptr) return st;
    arcs.push_back(run);
    std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) { return a.lo < b.lo; });
    // The widest stretch of the circle no arc covers; the values lie in the rest.
    double reach = arcs.front().hi;  // the highest angle covered so far
    double widest = -1.0;
    double gapFrom = 0.0;
    double gapTo = 0.0;
    for (std::size_t i = 1; i < arcs.size(); ++i) {
        if (arcs[i].lo - reach > widest) {
            widest = arcs[i].lo - reach;
            gapFrom = reach;
            gapTo = arcs[i].lo;
        }
        reach = std::max(reach, arcs[i].hi);
    }
    const double around = arcs.front().lo + 360.0 - reach;  // across 360°
    if (around > widest) {
        widest = around;
        gapFrom = reach;
        gapTo = arcs.front().lo;
    }
    if (widest <= 0.0) {
        st.allRound = true;
        return st;
    }
    st.from = static_cast<float>(gapTo);
    st.to = static_cast<float>(gapFrom >= 360.0 ? gapFrom - 360.0 : gapFrom);
    st.peakToPeak = 360.0 - widest;
    if (std::hypot(sumSin, sumCos) > 1e-6 * st.count) {
        double mean = std::atan2(sumSin, sumCos) * (180.0 / std::numbers::pi);
        if (mean < 0.0) mean += 360.0;
        st.mean = mean;
    }
    return st;
}

bool TrendReduction::update(const TrendHistory& history, const ColumnRange& range) {
    // The columns taken so far stay valid when only the span's ends moved right and every
    // reply not yet taken is still kept.
    const std::uint64_t oldest = history.pushed() - history.size();
    // Replies the columns count that the history has dropped since (it keeps an hour, and
    // a bounded number) would make the plot show what an export of the span no longer has.
    const bool dropped = oldest > builtFrom_ && !history.empty() &&
                         columnOf(history.at(0).timeMs, range.columnMs) >= range.first;
    const bool incremental = built_ && generation_ == history.generation() &&
                             range.columnMs == range_.columnMs && range.first >= range_.first &&
                             range.last >= range_.last && next_ >= oldest && !dropped;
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
    builtFrom_ = next_;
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
