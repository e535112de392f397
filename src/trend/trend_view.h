#pragma once

#include <cstdint>

#include "trend/column_reduction.h"

namespace ts::trend {

/// Spans a user picks from: 10 s to 10 min.
inline constexpr std::int64_t kShortestSpanMs = 10'000;
inline constexpr std::int64_t kLongestSpanMs = 600'000;
/// Zooming in goes further, down to a second, where single replies stand apart.
inline constexpr std::int64_t kNarrowestZoomMs = 1'000;

/// Which part of the time line the trend shows: a span that ends at the newest reply while
/// it follows the data (live), or at a time of its own while paused. Zoom changes the span
/// around a time that stays where it is on screen; pan moves the end and pauses.
class TrendView {
  public:
    std::int64_t spanMs() const { return spanMs_; }
    bool live() const { return live_; }

    /// A span from the list (clamped to 10 s .. 10 min); the end stays.
    void setSpan(std::int64_t ms);
    /// Stops following the data: the view keeps ending at `newestMs`. Data keeps coming in.
    void pause(std::int64_t newestMs);
    /// Follows the newest reply again.
    void resume() { live_ = true; }

    /// The time the view ends at, given the newest reply's.
    std::int64_t endMs(std::int64_t newestMs) const { return live_ ? newestMs : endMs_; }
    /// Multiplies the span by `factor` (below 1 zooms in), clamped to 1 s .. 10 min, keeping
    /// `anchorMs` where it is on screen; while live the end is the anchor and stays live.
    void zoom(double factor, std::int64_t anchorMs, std::int64_t newestMs, std::int64_t oldestMs);
    /// Moves the view by `deltaMs` (negative: into the past) and pauses it; the end stays
    /// within the data kept.
    void pan(std::int64_t deltaMs, std::int64_t newestMs, std::int64_t oldestMs);

    /// The pixel columns for a plot `widthPx` wide: the column the end falls in is the last.
    ColumnRange columns(int widthPx, std::int64_t newestMs) const;

  private:
    void clampEnd(std::int64_t newestMs, std::int64_t oldestMs);

    std::int64_t spanMs_ = 60'000;
    bool live_ = true;
    std::int64_t endMs_ = 0;  ///< while paused
};

}  // namespace ts::trend
