#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "trend/column_reduction.h"
#include "trend/trend_history.h"
#include "trend/trend_view.h"

namespace ts {

/// What the trend window shows: the replies kept, the part of the time line in view, its
/// reduction to pixel columns, and which series are on.
struct TrendModel {
    explicit TrendModel(std::size_t capacity) : history(capacity) {}

    trend::TrendHistory history;
    trend::TrendView view;
    trend::TrendReduction reduction;
    std::array<bool, trend::kSeriesCount> shown{true, true, true, true, true};
    /// Wall-clock time (ms since 1970, UTC) of time 0 of the trend.
    std::int64_t epochMsAtZero = 0;
    std::string serialNumber;

    std::int64_t newestMs() const { return history.empty() ? 0 : history.newest().timeMs; }
    std::int64_t oldestMs() const { return history.empty() ? 0 : history.at(0).timeMs; }
    bool isShown(trend::Series s) const { return shown[static_cast<std::size_t>(s)]; }
};

/// The trend's plot, painted by hand: one lane per series shown, each with its own scale,
/// its line through at most one min/max pair per pixel column, broken where the data broke
/// off; the visible span's statistics in the lane's corner; times along the bottom; and,
/// under the mouse, a cursor with the value of every series at its time. The wheel zooms,
/// a drag pans.
class TrendPlot final : public QWidget {
    Q_OBJECT
  public:
    TrendPlot(TrendModel& model, QWidget* parent = nullptr);

    static constexpr int kLeftMargin = 64;
    static constexpr int kRightMargin = 10;
    static constexpr int kTopLine = 18;     ///< the cursor's read-out
    static constexpr int kBottomAxis = 20;  ///< the time labels

    /// Pixel columns of the plot area: one per column of the time line.
    int plotWidth() const;
    /// The columns in view now, brought up to date from the replies.
    const trend::ColumnRange& refresh();

    /// The statistics line of a series' lane, as painted ("min … max … mean … p-p …").
    QString statisticsText(trend::Series series) const;
    /// The read-out of the cursor at `x` (plot widget coordinates), as painted; empty when
    /// `x` is outside the plot area.
    QString cursorText(int x) const;
    /// The time (on the trend's time line) at the middle of the pixel column at `x`.
    std::int64_t timeAtX(int x) const;
    /// The x of the pixel column a time falls in.
    int xAtTime(std::int64_t timeMs) const;
    /// Local clock text for a time of the trend.
    QString clockText(std::int64_t timeMs, bool milliseconds) const;

    /// Called when a user's zoom or pan changed the view (the window updates its controls).
    std::function<void()> onViewChanged;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    /// The series shown, top to bottom, and the lane of the i-th.
    std::vector<trend::Series> lanes() const;
    QRect laneRect(int i, int count) const;
    /// The frames and titles of the lanes on white: painted once for a size and a choice
    /// of series, copied by every drawing.
    void paintBackground();
    void paintLane(QPainter& p, trend::Series series, const QRect& lane);
    void paintTimeAxis(QPainter& p, const QRect& area);
    /// Draws one line of text aligned in `box`, laid out once and kept while it is drawn:
    /// most texts of the plot stay the same from one drawing to the next.
    void drawText(QPainter& p, const QRect& box, Qt::Alignment align, const QString& text);

    TrendModel& model_;
    QHash<QString, QStaticText> texts_;
    QPixmap background_;
    std::array<bool, trend::kSeriesCount> backgroundShown_{};
    mutable QHash<std::int64_t, QString> clockTexts_;  ///< time labels by wall-clock time
    /// The statistics lines as last painted: renewed a few times a second while the data
    /// moves (nobody reads figures faster), at once when the view changes.
    std::array<QString, trend::kSeriesCount> statistics_;
    QElapsedTimer statisticsAge_;
    trend::ColumnRange statisticsRange_;
    std::optional<int> cursorX_;
    std::optional<int> dragX_;  ///< where the drag pan stands
};

/// The colour of a series' line.
QColor seriesColour(trend::Series series);

}  // namespace ts
