#pragma once

#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

namespace ts {

class DebugChart;

/// The points of one series of the debug chart, in the order they were given.
class ChartSeries {
  public:
    explicit ChartSeries(DebugChart& chart) : chart_(chart) {}
    qsizetype count() const { return points_.size(); }
    QPointF at(qsizetype i) const { return points_.at(i); }
    const QList<QPointF>& points() const { return points_; }
    /// Replaces every point; the chart is drawn again.
    void replace(const QList<QPointF>& points);
    void clear() { replace({}); }

  private:
    DebugChart& chart_;
    QList<QPointF> points_;
};

/// The debug chart, painted by hand: the 53 signal samples as a line with a dot at every
/// sample, the code sample points as small squares, over a grid with the sample numbers
/// (0 to 58) along the bottom, the signal (-1201 to 1201) on the left and -1000 to 1000 on
/// the right. The frame, grid and labels are painted once into a picture that each drawing
/// copies; a drawing then costs the two series only, so it keeps pace with the screen.
class DebugChart final : public QWidget {
    Q_OBJECT
  public:
    explicit DebugChart(QWidget* parent = nullptr);

    ChartSeries* signalSeries() { return &signal_; }
    ChartSeries* codePointSeries() { return &codePoints_; }

    /// The plot area, where the axes' ranges map to.
    QRect plotArea() const;
    /// Where a point of the chart lies on the widget.
    QPointF toWidget(QPointF point) const;
    /// The series changed: the plot area is drawn again at the next painting.
    void updatePlot();

    static constexpr double kXMin = 0, kXMax = 58;
    static constexpr double kYMin = -1201, kYMax = 1201;
    static constexpr double kRightMin = -1000, kRightMax = 1000;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void paintBackground();

    ChartSeries signal_{*this};
    ChartSeries codePoints_{*this};
    QPixmap background_;
    QPixmap dot_;
};

}  // namespace ts
