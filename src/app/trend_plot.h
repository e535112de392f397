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
    /// Brings the plot on screen up to date with the replies and the view; false when that
    /// changes no pixel (new replies that fall in the newest column without moving its line
    /// by a pixel, a statistics line that reads the same), and then nothing is painted. While
    /// the trend follows the newest replies, only what changed is painted again: the pixels of
    /// the lanes move left as the time line does, and only the newest columns, the texts over
    /// the lanes and the time labels are painted anew; anything else is painted whole.
    bool redraw();
    /// Paintings of the whole plot so far (resizes and exposures included).
    std::uint64_t wholePaintings() const { return wholePaintings_; }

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

    /// A lane's scale: the values at its top and bottom edges.
    struct Scale {
        double lo = 0.0;
        double hi = 1.0;
        bool operator==(const Scale&) const = default;
    };

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    /// The end of a series' line as painted: what new replies can change while the columns
    /// stay where they are.
    struct Tail {
        std::size_t columns = 0;
        std::int64_t index = 0;  ///< of the newest column
        int first = 0;           ///< its values' rows on screen, in the order painted
        int second = 0;
        bool joins = false;
        bool operator==(const Tail&) const = default;
    };
    /// What the plot on screen shows, or will once the paintings asked for are done.
    struct Shown {
        bool valid = false;
        QSize size;
        std::array<bool, trend::kSeriesCount> series{};
        trend::ColumnRange range;
        std::uint64_t rebuilds = 0;
        bool empty = true;
        std::array<Scale, trend::kSeriesCount> scales{};
        /// The oldest of the shown series' newest columns: the replies after it change that
        /// column, the ones to its right, and the lines between them only.
        std::int64_t newestColumn = 0;
        std::array<Tail, trend::kSeriesCount> tails{};
    };
    /// The row on screen of a value in a lane: whole pixels, so that what is compared is what
    /// is painted.
    static double rowOf(const Scale& scale, const QRect& lane, float value);
    /// Brings the columns, scales and statistics lines up to date: the state to paint.
    Shown prepare();
    /// Asks for the whole plot to be painted, brought up to date first.
    void paintWhole();
    /// The area the lanes take, from the first lane's top to the last one's bottom.
    QRect lanesArea() const;
    /// The series shown, top to bottom, and the lane of the i-th.
    std::vector<trend::Series> lanes() const;
    QRect laneRect(int i, int count) const;
    /// The frames and titles of the lanes on white: painted once for a size and a choice
    /// of series, copied by every drawing.
    void paintBackground();
    /// Paints the part of a lane in `part` (its scale's labels too, left of it).
    void paintLane(QPainter& p, trend::Series series, const QRect& lane, const QRect& part);
    static Scale scaleOf(trend::Series series, const trend::SeriesStatistics& statistics);
    void paintTimeAxis(QPainter& p, const QRect& area);
    /// `text` laid out in the painter's font, kept for the next paintings.
    const QStaticText& laidOut(QPainter& p, const QString& text);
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
    Shown shown_;
    bool wholePending_ = true;  ///< a painting of the whole plot has been asked for
    bool partPending_ = false;  ///< a painting of parts has been asked for and not done
    std::uint64_t wholePaintings_ = 0;
};

/// The colour of a series' line.
QColor seriesColour(trend::Series series);

}  // namespace ts
