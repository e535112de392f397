/*
 * Paints the debug chart by hand from two point series. Each series' replace stores its points and
 * calls updatePlot, which schedules a repaint of the plot area plus a dot-sized margin. paintEvent
 * rebuilds the cached background (frame, grid and tick labels) when it is missing or no longer
 * matches the widget's size in device pixels. It copies the dirty part of that background, then
 * maps each series point through toWidget and draws the signal as a thickened polyline with a dot
 * per sample and the code points as squares. resizeEvent only drops the cache, so the rebuild
 * waits for the next painting.
 */
#include "app/debug_chart.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>

namespace ts {

namespace {

const QColor kSignalColour(0x00, 0x00, 0x80);
const QColor kCodePointColour(0xFF, 0x80, 0x40);
const QColor kGridColour(0xD6, 0xD6, 0xD6);
constexpr int kTicks = 5;  ///< labelled ticks on each axis, the ends included
constexpr int kDotSize = 5;

}  // namespace

// Every change of points goes through here, so the chart is always asked to repaint after one. An
// empty list clears the series and still repaints.
void ChartSeries::replace(const QList<QPointF>& points) {
    points_ = points;
    chart_.updatePlot();
}

DebugChart::DebugChart(QWidget* parent) : QWidget(parent) {
    // Every pixel is covered by the copied background, so Qt need not erase the widget before each
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One dot, drawn once, copied to every sample.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels and tagged with the ratio, so the 5-pixel dot stays
    // sharp on high-density screens.
    dot_ = QPixmap(QSize(kDotSize, kDotSize) * ratio);
    dot_.setDevicePixelRatio(ratio);
    dot_.fill(Qt::transparent);
    QPainter p(&dot_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kSignalColour);
    p.drawEllipse(QRectF(0, 0, kDotSize, kDotSize));
}

QRect DebugChart::plotArea() const {
    // The fixed margins leave 46 px on the left and 48 px on the right for the two value columns,
    // 18 px above, and 34 px below for the sample numbers. The size never drops under 1, which
    // keeps the area non-empty on a tiny widget.
    return QRect(46, 18, std::max(1, width() - 46 - 48), std::max(1, height() - 18 - 34));
}

QPointF DebugChart::toWidget(QPointF point) const {
    const QRectF a = plotArea();
    // The mapping is linear with y flipped, because widget y grows downward. For example, x = 29
    // lands halfway across the area and y = kYMin lands on its bottom edge.
    return QPointF(a.left() + (point.x() - kXMin) / (kXMax - kXMin) * a.width(),
                   a.bottom() - (point.y() - kYMin) / (kYMax - kYMin) * a.height());
}

void DebugChart::resizeEvent(QResizeEvent*) {
    background_ = QPixmap();
}

void DebugChart::paintBackground() {
    const qreal ratio = devicePixelRatioF();
    background_ = QPixmap(size() * ratio);
    background_.setDevicePixelRatio(ratio);
    background_.fill(palette().color(QPalette::Window));
    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 5, 5);
    p.setRenderHint(QPainter::Antialiasing, false);

    const QRect a = plotArea();
    QFont small = font();
    small.setPixelSize(9);
    for (int i = 0; i < kTicks; ++i) {
        // share runs 0, 0.25, 0.5, 0.75 and 1. The labels therefore read 0, 14, 29, 43, 58 along
        // the bottom, since the cast truncates 14.5 and 43.5. They read -1201, -600, 0, 600, 1201
        // on the left and -1000, -500, 0, 500, 1000 on the right.
        const double share = static_cast<double>(i) / (kTicks - 1);
        // Vertical grid line and its sample number.
        const int x = a.left() + qRound(share * a.width());
        p.setPen(kGridColour);
        p.drawLine(x, a.top(), x, a.bottom());
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(QRect(x - 30, a.bottom() + 4, 60, 18), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(static_cast<int>(kXMin + share * (kXMax - kXMin))));
        // Horizontal grid line, the signal's value on the left and the right axis' value.
        const int y = a.bottom() - qRound(share * a.height());
        p.setPen(kGridColour);
        p.drawLine(a.left(), y, a.right(), y);
        p.setPen(Qt::black);
        p.setFont(small);
        p.drawText(QRect(a.left() - 44, y - 7, 38, 14), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(static_cast<int>(kYMin + share * (kYMax - kYMin))));
        p.drawText(QRect(a.right() + 6, y - 7, 40, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(static_cast<int>(kRightMin + share * (kRightMax - kRightMin))));
    }
}

void DebugChart::updatePlot() {
    // Only the plot area changes with the series; the labels around it stay.
    update(plotArea().adjusted(-kDotSize, -kDotSize, kDotSize, kDotSize));
}

void DebugChart::paintEvent(QPaintEvent* event) {
    // Besides a drop by resizeEvent, the size check catches a change of device pixel ratio, which
    // leaves size() as it was.
    if (background_.isNull() || background_.size() != size() * devicePixelRatioF()) {
        paintBackground();
    }
    QPainter p(this);
    const QRect dirty = event->rect();
    // The source rectangle is the dirty rectangle scaled to device pixels, because the background
    // is stored at the device pixel ratio.
    p.drawPixmap(dirty, background_,
                 QRectF(QPointF(dirty.topLeft()) * background_.devicePixelRatio(),
                        QSizeF(dirty.size()) * background_.devicePixelRatio()));
    // Clipping to the same enlarged area that updatePlot repaints keeps the series off the labels
    // around it.
    p.setClipRect(plotArea().adjusted(-kDotSize, -kDotSize, kDotSize, kDotSize));
    QPolygonF line;
    line.reserve(signal_.count());
    for (const QPointF& point : signal_.points()) line.append(toWidget(point));
    // A line two pixels wide: three one-pixel lines side by side and one under, which the
    // raster engine draws directly, where a wide pen goes through a stroker.
    p.setPen(QPen(kSignalColour, 0));
    for (const QPointF shift : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}) {
        p.drawPolyline(line.translated(shift));
    }
    const double half = kDotSize / 2.0;
    // Each dot is centred on its sample by offsetting it by half the dot size, 2.5 px.
    for (const QPointF& at : line) p.drawPixmap(QPointF(at.x() - half, at.y() - half), dot_);
    p.setPen(Qt::NoPen);
    p.setBrush(kCodePointColour);
    for (const QPointF& point : codePoints_.points()) {
        const QPointF at = toWidget(point);
        // This draws a 3 by 3 square centred on the mapped point.
        p.drawRect(QRectF(at.x() - 1.5, at.y() - 1.5, 3, 3));
    }
}

}  // namespace ts
