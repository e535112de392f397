/*
 * Keeps the trend's visible window as a span plus an end time. While live the end follows the
 * newest reply passed in; while paused it is the stored endMs_. Zoom and pan take the newest and
 * oldest kept times on every call and pull the end back inside the data through clampEnd().
 * columns() turns the span and the end into pixel columns for a plot.
 */
#include "trend/trend_view.h"

#include <algorithm>
#include <cmath>

namespace ts::trend {

void TrendView::setSpan(std::int64_t ms) {
    spanMs_ = std::clamp(ms, kShortestSpanMs, kLongestSpanMs);
}

void TrendView::pause(std::int64_t newestMs) {
    if (!live_) return;
    live_ = false;
    endMs_ = newestMs;
}

void TrendView::zoom(double factor, std::int64_t anchorMs, std::int64_t newestMs,
                     std::int64_t oldestMs) {
    // Written as !(factor > 0.0) so that NaN is rejected too, which a plain factor <= 0.0 test
    // would let through.
    if (!(factor > 0.0)) return;
    const std::int64_t span =
        std::clamp(static_cast<std::int64_t>(std::llround(static_cast<double>(spanMs_) * factor)),
                   kNarrowestZoomMs, kLongestSpanMs);
    if (live_) {
        spanMs_ = span;
        return;
    }
    // The anchor keeps its share of the span from the end.
    const double share =
        std::clamp(static_cast<double>(endMs_ - anchorMs) / static_cast<double>(spanMs_), 0.0, 1.0);
    // Example: span 60 000, end 100 000, anchor 85 000 gives share 0.25; factor 0.5 makes span 30
    // 000 and end 85 000 + 7 500 = 92 500, so the anchor stays a quarter of the width from the
    // right edge.
    endMs_ = anchorMs + static_cast<std::int64_t>(std::llround(share * static_cast<double>(span)));
    spanMs_ = span;
    clampEnd(newestMs, oldestMs);
}

void TrendView::pan(std::int64_t deltaMs, std::int64_t newestMs, std::int64_t oldestMs) {
    if (live_) {
        // Leaving live first fixes the end at the newest reply, so the delta moves the view from
        // where it stood on screen.
        live_ = false;
        endMs_ = newestMs;
    }
    endMs_ += deltaMs;
    clampEnd(newestMs, oldestMs);
}

void TrendView::clampEnd(std::int64_t newestMs, std::int64_t oldestMs) {
    // Never past the newest reply; never so far back that the oldest has left the view.
    const std::int64_t earliest = std::min(newestMs, oldestMs + spanMs_);
    // Example: newest 100 000, oldest 90 000, span 60 000 gives earliest = min(100 000, 150 000) =
    // 100 000, so data shorter than the span pins the end at the newest reply.
    endMs_ = std::clamp(endMs_, earliest, std::max(earliest, newestMs));
}

ColumnRange TrendView::columns(int widthPx, std::int64_t newestMs) const {
    ColumnRange r;
    const int width = std::max(1, widthPx);
    r.columnMs = static_cast<double>(spanMs_) / width;
    r.last = columnOf(endMs(newestMs), r.columnMs);
    // The first column is width - 1 before the last, so the range holds exactly width columns.
    r.first = r.last - width + 1;
    return r;
}

}  // namespace ts::trend
